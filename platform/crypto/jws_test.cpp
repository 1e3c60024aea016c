#include "platform/crypto/jws.h"

#include <gtest/gtest.h>

#include "platform/base/base64.h"

namespace vorlane::crypto {
namespace {

TEST(CryptoJWS, SignAndVerifyBothAlgorithms) {
  auto ec = GenerateECDSAP256Key();
  auto rsa = GenerateRSAKey(2048);
  ASSERT_TRUE(ec && rsa);
  const struct {
    const PrivateKey* key;
    std::string alg;
    size_t sigBytes;
  } cases[] = {{&*ec, "ES256", 64}, {&*rsa, "RS256", 256}};
  for (const auto& c : cases) {
    const std::string header = R"({"alg":")" + c.alg + R"(","typ":"JWT"})";
    auto token = SignJWS(*c.key, c.alg, header, R"({"sub":"x"})");
    ASSERT_TRUE(token) << token.error().Text();
    auto parsed = ParseJWS(*token);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Header, header);
    EXPECT_EQ(parsed->Payload, R"({"sub":"x"})");
    EXPECT_EQ(parsed->Signature.size(), c.sigBytes) << c.alg;
    auto pub = c.key->Public();
    ASSERT_TRUE(pub);
    EXPECT_FALSE(VerifyJWS(*pub, c.alg, *token)) << c.alg;

    // Another payload under the same signature fails.
    std::string tampered = *token;
    size_t dot = tampered.find('.');
    size_t dot2 = tampered.find('.', dot + 1);
    tampered.replace(dot + 1, dot2 - dot - 1, base64::RawURLEncoding.EncodeToString(std::string(R"({"sub":"y"})")));
    EXPECT_TRUE(VerifyJWS(*pub, c.alg, tampered)) << c.alg;
  }
  EXPECT_FALSE(SignJWS(*rsa, "ES256", "{}", "{}"));
  EXPECT_FALSE(SignJWS(*ec, "RS256", "{}", "{}"));
  EXPECT_FALSE(SignJWS(*ec, "HS256", "{}", "{}"));
  EXPECT_FALSE(ParseJWS("a.b"));
  EXPECT_FALSE(ParseJWS("a.b.c!"));
  auto pub = ec->Public();
  EXPECT_TRUE(VerifyJWS(*pub, "ES256", "e30.e30.AAAA"));  // a signature of the wrong length
}

}  // namespace
}  // namespace vorlane::crypto
