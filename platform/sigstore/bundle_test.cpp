#include "platform/sigstore/bundle.h"

#include <gtest/gtest.h>

#include "platform/base/base64.h"
#include "platform/crypto/key.h"
#include "platform/sigstore/testing/authority.h"

namespace vorlane::sigstore {
namespace {

const char* kKeyedCanonical =
    R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","verificationMaterial":{"publicKey":{"hint":"aGludA=="}},)"
    R"("messageSignature":{"messageDigest":{"algorithm":"SHA2_256","digest":"AAEC"},"signature":"MEUC"}})";

TEST(BundleTest, TheWriterGivesTheCanonicalFormAndTheReaderReadsItBack) {
  Bundle b;
  b.MediaType = std::string(kBundleMediaType);
  b.Material.PublicKeyHint = "aGludA==";
  b.Message = MessageSignature{HashOutput{HashAlgorithm::kSHA2_256, Bytes{0, 1, 2}}, Bytes{0x30, 0x45, 0x02}};
  EXPECT_EQ(MarshalBundle(b), kKeyedCanonical);
  auto back = ParseBundle(kKeyedCanonical);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(*back, b);

  // A whole keyless bundle, with entry, proof, promise and time-stamp, survives the round trip.
  auto a = testing::Authority::Make(os::WallNow());
  ASSERT_TRUE(a);
  auto leaf = a->IssueLeaf({.Email = "dev@example.com"});
  ASSERT_TRUE(leaf);
  auto keyless = a->SignMessage("sha256:abc", *leaf, {});
  ASSERT_TRUE(keyless) << keyless.error().Text();
  keyless->Material.RFC3161Timestamps.push_back(a->Timestamp(keyless->SignatureBytes(), 0).value());
  std::string text = MarshalBundle(*keyless);
  EXPECT_NE(text.find(R"("logIndex":"3")"), std::string::npos) << text;  // 64-bit integers as text
  auto parsed = ParseBundle(text);
  ASSERT_TRUE(parsed) << parsed.error().Text();
  EXPECT_EQ(*parsed, *keyless);
  EXPECT_EQ(MarshalBundle(*parsed), text);
}

TEST(BundleTest, TheReaderFollowsProtoJSONRules) {
  struct Case {
    const char* name;
    const char* json;
  };
  const Case cases[] = {
      {"snake case names",
       R"({"media_type":"application/vnd.dev.sigstore.bundle.v0.3+json","verification_material":{"public_key":{"hint":"aGludA=="}},)"
       R"("message_signature":{"message_digest":{"algorithm":"SHA2_256","digest":"AAEC"},"signature":"MEUC"}})"},
      {"enum by number, null members",
       R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","verificationMaterial":{"publicKey":{"hint":"aGludA=="},"tlogEntries":null},)"
       R"("messageSignature":{"messageDigest":{"algorithm":1,"digest":"AAEC"},"signature":"MEUC"},"dsseEnvelope":null})"},
      {"url-safe and unpadded base64",
       R"({"mediaType":"application/vnd.dev.sigstore.bundle+json;version=0.3","verificationMaterial":{"publicKey":{"hint":"aGludA=="}},)"
       R"("messageSignature":{"messageDigest":{"algorithm":"SHA2_256","digest":"AAEC"},"signature":"MEUC"}})"},
  };
  for (const Case& c : cases) {
    auto b = ParseBundle(c.json);
    ASSERT_TRUE(b) << c.name << ": " << b.error().Text();
    EXPECT_EQ(b->Message->MessageDigest->Algorithm, HashAlgorithm::kSHA2_256) << c.name;
    EXPECT_EQ(b->Message->Signature, (Bytes{0x30, 0x45, 0x02})) << c.name;
  }
  auto unpadded = ParseBundle(
      R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","verificationMaterial":{"publicKey":{}},)"
      R"("messageSignature":{"signature":"-_8"}})");
  ASSERT_TRUE(unpadded) << unpadded.error().Text();
  EXPECT_EQ(unpadded->Message->Signature, (Bytes{0xfb, 0xff}));
  // Integers as numbers or as text.
  for (const char* index : {"7", "\"7\""}) {
    std::string entry = std::string(R"({"logIndex":)") + index +
                        R"(,"logId":{"keyId":"AQ=="},"kindVersion":{"kind":"hashedrekord","version":"0.0.1"},"integratedTime":"5",)"
                        R"("inclusionPromise":{"signedEntryTimestamp":"AQ=="},"canonicalizedBody":"e30="})";
    auto b = ParseBundle(R"({"mediaType":"application/vnd.dev.sigstore.bundle+json;version=0.1","verificationMaterial":{"publicKey":{},"tlogEntries":[)" +
                         entry + R"(]},"messageSignature":{"signature":"AQ=="}})");
    ASSERT_TRUE(b) << b.error().Text();
    EXPECT_EQ(b->Material.TlogEntries[0].LogIndex, 7);
    EXPECT_EQ(b->Material.TlogEntries[0].IntegratedTime, 5);
  }
}

std::string keyedWith(std::string_view material, std::string_view content) {
  return std::string(R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","verificationMaterial":)") +
         std::string(material) + std::string(content) + "}";
}

std::string repeat(std::string_view item, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++) out += (i ? "," : "") + std::string(item);
  return out;
}

TEST(BundleTest, TheReaderRefusesWhatABundleMustNotBe) {
  const std::string sig = R"(,"messageSignature":{"signature":"AQ=="})";
  const std::string env = R"(,"dsseEnvelope":{"payload":"e30=","payloadType":"x","signatures":[]})";
  const std::string cert = R"({"rawBytes":"AQ=="})";
  const std::string entryV3 =
      R"({"logIndex":"1","logId":{"keyId":"AQ=="},"kindVersion":{"kind":"hashedrekord","version":"0.0.1"},"canonicalizedBody":"e30="})";
  struct Case {
    std::string name, json, reason;
  };
  const Case cases[] = {
      {"not an object", "[]", "not a JSON object"},
      {"unknown member", keyedWith(R"({"publicKey":{"hint":"x"},"extra":1})", sig), "unknown field \"extra\""},
      {"unknown member deep", keyedWith(R"({"publicKey":{"hint":"x","keyid":"y"}})", sig), "unknown field \"keyid\""},
      {"both names", keyedWith(R"({"publicKey":{"hint":"x"},"tlogEntries":[],"tlog_entries":[]})", sig), "given twice"},
      {"both contents", keyedWith(R"({"publicKey":{"hint":"x"}})", sig + env), "both a message signature and a DSSE envelope"},
      {"no content", keyedWith(R"({"publicKey":{"hint":"x"}})", ""), "neither a message signature nor a DSSE envelope"},
      {"no material", keyedWith(R"({})", sig), "no public key, certificate or certificate chain"},
      {"two materials", keyedWith(R"({"publicKey":{},"certificate":)" + cert + "}", sig), "more than one of"},
      {"unknown media type", R"({"mediaType":"application/json","verificationMaterial":{"publicKey":{}})" + sig + "}",
       "unsupported bundle media type"},
      {"unknown enum name", keyedWith(R"({"publicKey":{}})", R"(,"messageSignature":{"messageDigest":{"algorithm":"MD5"}})"),
       "unknown value \"MD5\""},
      {"fractional integer", keyedWith(R"({"publicKey":{},"tlogEntries":[{"logIndex":1.5}]})", sig), "not a 64-bit integer"},
      {"bad base64", keyedWith(R"({"publicKey":{}})", R"(,"messageSignature":{"signature":"A!=="})"), "illegal base64"},
      {"entry without proof in 0.3", keyedWith(R"({"publicKey":{},"tlogEntries":[)" + entryV3 + "]}", sig), "needs an inclusion proof"},
      {"chain over the cap", keyedWith(R"({"x509CertificateChain":{"certificates":[)" + repeat(cert, 11) + "]}}", sig),
       "11 elements, more than the cap of 10"},
      {"entries over the cap", keyedWith(R"({"publicKey":{},"tlogEntries":[)" + repeat("{}", 17) + "]}", sig),
       "17 elements, more than the cap of 16"},
      {"proof hashes over the cap",
       keyedWith(R"({"publicKey":{},"tlogEntries":[{"inclusionProof":{"hashes":[)" + repeat(R"("AQ==")", 65) + "]}}]}", sig),
       "65 elements, more than the cap of 64"},
      {"too deep", keyedWith(R"({"publicKey":{}})", sig.substr(0, sig.size() - 1) + R"(,"x":)" + std::string(40, '[') + std::string(40, ']') + "}"),
       "nesting deeper than 32 levels"},
  };
  for (const Case& c : cases) {
    auto b = ParseBundle(c.json);
    ASSERT_FALSE(b) << c.name;
    EXPECT_NE(b.error().Text().find(c.reason), std::string::npos) << c.name << ": " << b.error().Text();
    EXPECT_TRUE(b.error().Text().starts_with("sigstore: bundle")) << c.name << ": " << b.error().Text();
  }
  std::string huge(kMaxBundleBytes + 1, ' ');
  auto b = ParseBundle(huge);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().Text().find("over the cap of 8388608 bytes"), std::string::npos) << b.error().Text();
}

}  // namespace
}  // namespace vorlane::sigstore
