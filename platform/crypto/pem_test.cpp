#include "platform/crypto/pem.h"

#include <gtest/gtest.h>

#include "platform/base/hex.h"
#include "platform/crypto/ip.h"
#include "platform/crypto/oracle_test.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

TEST(PEMOracleTest, DecodingAgreesWithGo) {
  std::string body = EncodePEM(PEMBlock{"TEST", {}, Bytes(100, 0xab)});
  const std::vector<std::string> texts = {
      body,
      "junk before\n" + body + "junk after",
      "-----BEGIN TEST-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: x\n\nq80=\n-----END TEST-----\n",
      "-----BEGIN TEST-----\n-----END TEST-----\n",
      "-----BEGIN TEST-----\nq80=\n-----END OTHER-----\n" + body,
      "-----BEGIN TEST-----\nq8 0=\r\n-----END TEST-----  \r\nrest",
      "-----BEGIN TEST-----\n!!!!\n-----END TEST-----\n",
      "-----BEGIN TEST----- \nq80=\n-----END TEST-----\n",
      "-----BEGIN TEST-----\nA: 1\nB: 2\nA: 3\n\nq80=\n-----END TEST-----\n",
      "-----BEGIN A:B-----\n-----END A:B-----\n",
      "-----BEGIN TEST-----\nA: 1",
      "-----BEGIN TEST-----\nq80=\n-----END TEST-----x\n-----BEGIN TEST-----\nq80=\n-----END TEST-----\n",
      "-----BEGIN TEST-----\nq80=\n-----END TESTS-----\n",
      "no block at all",
      "",
  };
  std::vector<std::string> requests;
  for (const auto& t : texts) requests.push_back(HexRequest("pemDecode", {t}));
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    DecodedPEM d = DecodePEM(texts[i]);
    std::string got = d.Block ? "ok " + hex::EncodeToString(d.Block->Type) + " " + std::to_string(d.Block->Headers.size()) +
                                    " " + hex::EncodeToString(d.Block->Data) + " " + hex::EncodeToString(d.Rest)
                              : "ok none " + hex::EncodeToString(d.Rest);
    EXPECT_EQ(got, want[i]) << texts[i];
  }
}

TEST(IPOracleTest, ParsingAgreesWithGo) {
  const std::vector<std::string> texts = {
      "1.2.3.4", "255.255.255.255", "256.1.1.1", "01.2.3.4", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", "::", "::1",
      "1::", "2001:db8::8a2e:370:7334", "2001:0db8:0000:0000:0000:ff00:0042:8329", "::ffff:10.0.0.1",
      "::10.0.0.1", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7::", "1::2::3", "12345::", ":1",
      "1:", "fe80::1%eth0", "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4", "0:0:0:0:0:0:0:1", "1:0:0:2:0:0:0:3",
      "", "localhost",
  };
  std::vector<std::string> requests;
  for (const auto& t : texts) requests.push_back(HexRequest("parseIP", {t}));
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    auto ip = ParseIP(texts[i]);
    std::string got = ip ? "ok " + hex::EncodeToString(IPTo4(*ip)) + " " + FormatIP(*ip) : "ok nil";
    EXPECT_EQ(got, want[i]) << texts[i];
  }
}

}  // namespace
}  // namespace vorlane::crypto
