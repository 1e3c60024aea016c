#include "platform/crypto/key.h"

#include <gtest/gtest.h>

#include "platform/crypto/certgen.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/oracle_test.h"
#include "platform/crypto/pem.h"
#include "platform/testsupport/peer.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

struct Generated {
  std::string name;       // as the oracle names the key type
  std::string blockType;  // of its PEM
  PrivateKey key;
};

std::vector<Generated> generateAll() {
  return {{"rsa 2048", "RSA PRIVATE KEY", GenerateRSAKey(2048).value()},
          {"ecdsa P-256", "EC PRIVATE KEY", GenerateECDSAP256Key().value()},
          {"ed25519", "PRIVATE KEY", GenerateEd25519Key().value()}};
}

TEST(KeyOracleTest, OurKeysAndSignaturesReadInGo) {
  std::string message = "signed message";
  std::vector<std::string> requests;
  auto keys = generateAll();
  for (const Generated& g : keys) {
    auto pemText = MarshalPrivateKeyPEM(g.key);
    ASSERT_TRUE(pemText);
    EXPECT_EQ(DecodePEM(*pemText).Block->Type, g.blockType);
    requests.push_back(HexRequest("parseKey", {*pemText}));
    auto pub = g.key.Public();
    ASSERT_TRUE(pub);
    auto sig = Sign(g.key, AsBytes(message));
    ASSERT_TRUE(sig);
    EXPECT_FALSE(Verify(*pub, AsBytes(message), *sig));
    EXPECT_TRUE(Verify(*pub, AsBytes(message + "!"), *sig));
    std::string sigText(sig->begin(), sig->end());
    std::string pubPEM = MarshalPublicKeyPEM(*pub).value();
    requests.push_back(HexRequest("verifySig", {pubPEM, message, sigText}));
    requests.push_back(HexRequest("verifySig", {pubPEM, message + "!", sigText}));
  }
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t i = 0; i < keys.size(); i++) {
    EXPECT_EQ(want[3 * i], "ok " + keys[i].name);
    EXPECT_EQ(want[3 * i + 1], "ok " + keys[i].name);
    EXPECT_TRUE(want[3 * i + 2].starts_with("error: ")) << want[3 * i + 2];
  }
}

TEST(KeyTest, PEMRoundTripsKeepTheKey) {
  for (const Generated& g : generateAll()) {
    std::string text = MarshalPrivateKeyPEM(g.key).value();
    auto back = ParsePrivateKeyPEM("leading text\n" + text);
    ASSERT_TRUE(back) << back.error().Text();
    EXPECT_EQ(back->Type(), g.key.Type());
    EXPECT_EQ(back->Public().value(), g.key.Public().value());
    auto pub = ParsePublicKeyPEM(MarshalPublicKeyPEM(g.key.Public().value()).value());
    ASSERT_TRUE(pub);
    EXPECT_EQ(*pub, g.key.Public().value());
  }
}

TEST(KeyTest, GoKeysReadHere) {
  // The key of a sprig certificate authority: RSA in PKCS #1.
  std::string answer = testing::OkPart(testing::AskGoOne("genCA", {"ca", "1"}));
  ASSERT_FALSE(answer.empty());
  std::string keyHex = answer.substr(answer.find(' ') + 1);
  std::string keyPEM;
  for (size_t i = 0; i + 1 < keyHex.size(); i += 2) keyPEM += static_cast<char>(std::stoi(keyHex.substr(i, 2), nullptr, 16));
  auto key = ParsePrivateKeyPEM(keyPEM);
  ASSERT_TRUE(key) << key.error().Text();
  EXPECT_EQ(key->Type(), KeyType::kRSA);
}

TEST(KeyTest, BadPEMIsWordedAsTheTemplateLibraryWordsIt) {
  struct Case {
    std::string text, error;
  };
  const std::vector<Case> cases = {
      {"", "no PEM data in input"},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
       "no private key data in PEM block of type CERTIFICATE"},
      {"-----BEGIN DH PRIVATE KEY-----\nAAAA\n-----END DH PRIVATE KEY-----\n", "invalid private key type DH PRIVATE KEY"},
  };
  for (const Case& c : cases) {
    auto key = ParsePrivateKeyPEM(c.text);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().Text(), c.error);
  }
  for (std::string_view type : {"RSA PRIVATE KEY", "EC PRIVATE KEY", "DSA PRIVATE KEY", "PRIVATE KEY"}) {
    std::string text = EncodePEM(PEMBlock{std::string(type), {}, Bytes{0x30, 0x03, 0x02, 0x01, 0x00}});
    auto key = ParsePrivateKeyPEM(text);
    ASSERT_FALSE(key) << type;
    std::string prefix = type == "PRIVATE KEY" ? "decoding PEM as PKCS#8: " : "parsing ";
    EXPECT_TRUE(key.error().Text().starts_with(prefix)) << key.error().Text();
  }
  EXPECT_EQ(GeneratePrivateKey("dsa2").error().Text(), "Unknown type dsa2");
  EXPECT_EQ(GeneratePrivateKey("ecdsa").value().Type(), KeyType::kECDSA);
}

TEST(KeyTest, EncryptedPKCS8KeysNeedTheirPassword) {
  PrivateKey key = GenerateECDSAP256Key().value();
  std::string plain = MarshalPrivateKeyPEM(key).value();
  for (std::string_view scheme : {"-v2 aes-256-cbc", "-v2 aes-128-cbc -v2prf hmacWithSHA256", "-v1 PBE-SHA1-3DES"}) {
    auto sealed = testsupport::RunWithInput("openssl pkcs8 -topk8 " + std::string(scheme) + " -passout pass:s3cret", plain);
    ASSERT_TRUE(sealed) << scheme;
    auto block = DecodePEM(*sealed).Block;
    ASSERT_TRUE(block) << scheme;
    EXPECT_EQ(block->Type, "ENCRYPTED PRIVATE KEY");
    auto opened = ParseEncryptedPKCS8PrivateKey(block->Data, "s3cret");
    ASSERT_TRUE(opened) << scheme << ": " << opened.error().Text();
    EXPECT_EQ(opened->Public().value(), key.Public().value());
    auto wrong = ParseEncryptedPKCS8PrivateKey(block->Data, "guess");
    ASSERT_FALSE(wrong) << scheme;
    EXPECT_TRUE(wrong.error().Text().starts_with("crypto: decrypt private key: ")) << wrong.error().Text();
    EXPECT_EQ(wrong.error().Text().find("guess"), std::string::npos);
  }
  auto junk = ParseEncryptedPKCS8PrivateKey(Bytes{0x30, 0x03, 0x02, 0x01, 0x00}, "x");
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().Text().starts_with("crypto: parse encrypted private key: ")) << junk.error().Text();
}

TEST(KeyTest, DigestSignaturesAreTheMessageSignaturesOfTheDigest) {
  const std::string message = "the message";
  for (const Generated& g : generateAll()) {
    if (g.key.Type() == KeyType::kEd25519) continue;  // signs messages only
    Bytes digest = Sum(Hash::kSHA256, message).value();
    auto sig = SignDigest(g.key, Hash::kSHA256, digest);
    ASSERT_TRUE(sig) << g.name << ": " << sig.error().Text();
    PublicKey pub = g.key.Public().value();
    EXPECT_FALSE(Verify(pub, AsBytes(message), *sig)) << g.name;
    Bytes bySign = Sign(g.key, AsBytes(message)).value();
    EXPECT_FALSE(VerifyDigest(pub, Hash::kSHA256, digest, bySign)) << g.name;
    Bytes other = Sum(Hash::kSHA256, std::string_view("another")).value();
    EXPECT_EQ(VerifyDigest(pub, Hash::kSHA256, other, *sig).Text(), "crypto: verification error") << g.name;
  }
}

TEST(KeyOracleTest, DSAKeysReadInSprigButMakeNoCertificate) {
  auto key = GeneratePrivateKey("dsa");
  ASSERT_TRUE(key) << key.error().Text();
  EXPECT_EQ(key->Type(), KeyType::kDSA);
  std::string text = MarshalPrivateKeyPEM(*key).value();
  EXPECT_TRUE(text.starts_with("-----BEGIN DSA PRIVATE KEY-----\n"));
  auto back = ParsePrivateKeyPEM(text);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(MarshalPrivateKeyPEM(*back).value(), text);
  auto pub = back->Public().value();
  auto sig = Sign(*back, AsBytes("m")).value();
  EXPECT_FALSE(Verify(pub, AsBytes("m"), sig));
  // sprig reads the key (or it would say "parsing private key") and then cannot sign with it.
  EXPECT_EQ(testing::AskGoOne("genSelfSignedCertWithKey", {"dsa", "1", text}),
            "error: error creating certificate: x509: certificate private key does not implement crypto.Signer");
  CertificateRequest req;
  req.CommonName = "dsa";
  req.DaysValid = 1;
  req.Key = *back;
  EXPECT_EQ(GenerateSelfSignedCertificate(req).error().Text(),
            "error creating certificate: x509: certificate private key does not implement crypto.Signer");
}

}  // namespace
}  // namespace vorlane::crypto
