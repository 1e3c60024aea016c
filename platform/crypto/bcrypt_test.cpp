#include "platform/crypto/bcrypt.h"

#include <gtest/gtest.h>

#include "platform/crypto/oracle_test.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

const std::vector<std::string> kBcryptPasswords = {"", "password", "p\xc3\xa4ss\xff", std::string(72, 'a'),
                                             std::string(72, 'a') + "ignored past 72 bytes"};

TEST(BcryptOracleTest, OurHashesCheckInGoAndGoHashesCheckHere) {
  std::vector<std::string> requests;
  std::vector<std::string> ours;
  for (const std::string& pw : kBcryptPasswords) {
    auto h = BcryptHash(pw, kBcryptMinCost);
    ASSERT_TRUE(h) << h.error().Text();
    EXPECT_EQ(h->size(), 60u);
    EXPECT_TRUE(h->starts_with("$2a$04$")) << *h;
    ours.push_back(*h);
    requests.push_back(HexRequest("bcryptCheck", {*h, pw}));
    requests.push_back(HexRequest("bcryptCheck", {*h, pw + "x"}));
    requests.push_back(HexRequest("htpasswd", {"user", pw}));
  }
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t i = 0; i < kBcryptPasswords.size(); i++) {
    const std::string& pw = kBcryptPasswords[i];
    EXPECT_EQ(want[3 * i], "ok match") << pw;
    // Past 72 bytes nothing counts, so appending keeps the match there.
    EXPECT_EQ(want[3 * i + 1] == "ok match", pw.size() >= 72) << pw;
    std::string line = testing::OkPart(want[3 * i + 2]);
    ASSERT_TRUE(line.starts_with("user:$2a$10$")) << line;
    EXPECT_FALSE(BcryptCompare(line.substr(5), pw)) << pw;
    EXPECT_EQ(BcryptCompare(line.substr(5), pw + "x") ? "mismatch" : "match", pw.size() >= 72 ? "match" : "mismatch");
    EXPECT_FALSE(BcryptCompare(ours[i], pw));
  }
}

TEST(BcryptTest, MalformedHashesFailAsGoWordsThem) {
  std::string good = BcryptHash("pw", kBcryptMinCost).value();
  struct Case {
    std::string hash;
  };
  const std::vector<std::string> hashes = {"", "$2a$04$short", "x" + good.substr(1), "$3" + good.substr(2),
                                           "$2a$03" + good.substr(6), "$2a$32" + good.substr(6)};
  std::vector<std::string> requests;
  for (const auto& h : hashes) requests.push_back(HexRequest("bcryptCheck", {h, "pw"}));
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), hashes.size());
  for (size_t i = 0; i < hashes.size(); i++) {
    Error e = BcryptCompare(hashes[i], "pw");
    ASSERT_TRUE(e) << hashes[i];
    EXPECT_EQ("error: " + e.Text(), want[i]) << hashes[i];
  }
  EXPECT_TRUE(Is(BcryptCompare(good, "other"), ErrMismatchedHashAndPassword()));
  // The minor version does not change the computation.
  EXPECT_FALSE(BcryptCompare("$2b$" + good.substr(4), "pw"));
  EXPECT_FALSE(BcryptCompare("$2y$" + good.substr(4), "pw"));
}

TEST(BcryptTest, CostsAndUserNames) {
  EXPECT_TRUE(BcryptHash("pw", 0).value().starts_with("$2a$10$"));
  EXPECT_EQ(BcryptHash("pw", 32).error().Text(), "crypto/bcrypt: cost 32 is outside allowed range (4,31)");
  EXPECT_EQ(Htpasswd("a:b", "pw").error().Text(), "invalid username: a:b");
  EXPECT_EQ(testing::AskGoOne("htpasswd", {"a:b", "pw"}), "ok invalid username: a:b");
  // Known departure: a NUL byte cannot reach the C bcrypt; Go hashes the bytes after it too.
  EXPECT_FALSE(BcryptHash(std::string("a\0b", 3), kBcryptMinCost));
}

}  // namespace
}  // namespace vorlane::crypto
