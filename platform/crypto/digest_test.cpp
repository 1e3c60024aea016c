#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

#include "platform/base/hex.h"
#include "platform/crypto/oracle_test.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

std::vector<std::string> inputs() {
  std::string binary;
  for (int i = 0; i < 256; i++) binary += static_cast<char>(i);
  // 5552 bytes is where zlib's Adler-32 reduces its sums; cross it with high bytes.
  std::string large(70000, '\xff');
  for (size_t i = 0; i < large.size(); i += 7) large[i] = static_cast<char>(i);
  return {"", "a", "abc", "The quick brown fox jumps over the lazy dog", "h\xc3\xa9llo \xe2\x82\xac", binary,
          std::string(5552, 'x'), large};
}

TEST(DigestOracleTest, SumsAgreeWithGoByteForByte) {
  std::vector<std::string> requests;
  std::vector<std::string> got;
  for (const std::string& in : inputs()) {
    requests.push_back(HexRequest("sha1sum", {in}));
    got.push_back("ok " + SumHex(Hash::kSHA1, in).value());
    requests.push_back(HexRequest("sha256sum", {in}));
    got.push_back("ok " + SumHex(Hash::kSHA256, in).value());
    requests.push_back(HexRequest("adler32sum", {in}));
    got.push_back("ok " + std::to_string(Adler32(in)));
    for (std::string_view alg : {"sha384", "sha512"}) {
      requests.push_back(HexRequest("sum", {std::string(alg), in}));
      got.push_back("ok " + SumHex(alg == "sha384" ? Hash::kSHA384 : Hash::kSHA512, in).value());
    }
  }
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << requests[i].substr(0, 60);
}

TEST(DigestOracleTest, HMACAgreesWithGo) {
  std::vector<std::string> keys = {"", "key", std::string(64, 'k'), std::string(65, 'k'), std::string(200, '\x01')};
  std::vector<std::string> requests;
  std::vector<std::string> got;
  for (Hash h : {Hash::kSHA1, Hash::kSHA256, Hash::kSHA384, Hash::kSHA512}) {
    for (const std::string& key : keys) {
      for (const std::string& in : inputs()) {
        requests.push_back(HexRequest("hmac", {std::string(HashName(h)), key, in}));
        got.push_back("ok " + hex::EncodeToString(HMAC(h, key, in).value()));
      }
    }
  }
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << requests[i].substr(0, 60);
}

TEST(DigestTest, PiecewiseDigestEqualsTheWholeAndRestarts) {
  for (Hash h : {Hash::kSHA1, Hash::kSHA256, Hash::kSHA384, Hash::kSHA512}) {
    auto d = Digester::New(h);
    ASSERT_TRUE(d);
    std::string whole = "split across three writes";
    ASSERT_FALSE(d->Write(whole.substr(0, 5)));
    ASSERT_FALSE(d->Write(""));
    ASSERT_FALSE(d->Write(whole.substr(5)));
    auto sum = d->Sum();
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, Sum(h, whole).value());
    EXPECT_EQ(sum->size(), HashSize(h));
    // After Sum the digester starts afresh.
    EXPECT_EQ(d->Sum().value(), Sum(h, "").value());
  }
}

}  // namespace
}  // namespace vorlane::crypto
