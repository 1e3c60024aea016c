#include "platform/crypto/kdf.h"

#include <gtest/gtest.h>

#include "platform/base/hex.h"
#include "platform/crypto/oracle_test.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

TEST(DerivePasswordOracleTest, EveryTemplateAgreesWithSprig) {
  struct Case {
    uint32_t counter;
    std::string type, password, user, site;
  };
  const std::vector<Case> cases = {
      {1, "maximum", "secret", "user", "example.com"},
      {2, "long", "secret", "user", "example.com"},
      {4294967295u, "medium", "secret", "user", "example.com"},
      {1, "short", "", "", ""},
      {1, "basic", "p\xc3\xa4ss", "\xe2\x82\xac", "site"},
      {7, "pin", "secret", "a-much-longer-user-name-than-usual", "example.org"},
  };
  std::vector<std::string> requests;
  for (const Case& c : cases) {
    requests.push_back(HexRequest("derivePassword", {std::to_string(c.counter), c.type, c.password, c.user, c.site}));
  }
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    auto got = DerivePassword(c.counter, c.type, c.password, c.user, c.site);
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ("ok " + *got, want[i]) << c.type << " " << c.counter;
  }
}

TEST(DerivePasswordTest, UnknownTemplateFailsWithTheReferenceText) {
  auto got = DerivePassword(1, "huge", "a", "b", "c");
  ASSERT_FALSE(got);
  // sprig returns this text as the password; here it is the failure's text.
  EXPECT_EQ("ok " + got.error().Text(), testing::AskGoOne("derivePassword", {"1", "huge", "a", "b", "c"}));
}

TEST(ScryptTest, RFC7914Vector) {
  std::string pw = "password", salt = "NaCl";
  auto key = Scrypt(std::span(reinterpret_cast<const uint8_t*>(pw.data()), pw.size()),
                    std::span(reinterpret_cast<const uint8_t*>(salt.data()), salt.size()), 1024, 8, 16, 64);
  ASSERT_TRUE(key) << key.error().Text();
  EXPECT_EQ(hex::EncodeToString(*key),
            "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
  EXPECT_EQ(Scrypt({}, {}, 1000, 8, 1, 16).error().Text(), "scrypt: N must be > 1 and a power of 2");
  EXPECT_FALSE(Scrypt({}, {}, 1024, 1 << 20, 1 << 10, 16));
}

}  // namespace
}  // namespace vorlane::crypto
