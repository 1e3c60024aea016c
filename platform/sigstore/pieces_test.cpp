// The small pieces the verifier stands on: canonical JSON, Merkle proofs, checkpoints, DSSE and
// the trusted root.

#include <gtest/gtest.h>

#include "platform/base/base64.h"
#include "platform/crypto/digest.h"
#include "platform/sigstore/canonicaljson.h"
#include "platform/sigstore/checkpoint.h"
#include "platform/sigstore/dsse.h"
#include "platform/sigstore/merkle.h"
#include "platform/sigstore/testing/authority.h"
#include "platform/sigstore/trustedroot.h"

namespace vorlane::sigstore {
namespace {

TEST(CanonicalJSONTest, SortsByUTF16AndWritesNumbersAsECMAScript) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"b":1,"a":[true,null,"x"]})", R"({"a":[true,null,"x"],"b":1})"},
      // U+1F600 sorts below U+FFFD in UTF-16 (a surrogate), above it in code points.
      {"{\"\xef\xbf\xbd\":1,\"\xf0\x9f\x98\x80\":2}", "{\"\xf0\x9f\x98\x80\":2,\"\xef\xbf\xbd\":1}"},
      {R"([1.0, 1e21, 1e20, 0.000001, 1e-7, -0, 123.456e2, 4.50])", R"([1,1e+21,100000000000000000000,0.000001,1e-7,0,12345.6,4.5])"},
      {R"(["\u000f\u001f","\"\\\/","\u00e9"])", "[\"\\u000f\\u001f\",\"\\\"\\\\/\",\"\xc3\xa9\"]"},
      {R"({ "integratedTime" : 1700000000 , "body":"e30=" })", R"({"body":"e30=","integratedTime":1700000000})"},
  };
  for (const Case& c : cases) {
    auto out = CanonicalJSON(std::string_view(c.in));
    ASSERT_TRUE(out) << c.in << ": " << out.error().Text();
    EXPECT_EQ(*out, c.out) << c.in;
  }
  EXPECT_FALSE(CanonicalJSON(std::string_view("1e400")));
  EXPECT_FALSE(CanonicalJSON(std::string_view("{")));
}

TEST(MerkleTest, EveryLeafOfEveryTreeSizeProvesItsInclusion) {
  MerkleTree tree;
  for (int n = 1; n <= 17; n++) {
    tree.Append(crypto::AsBytes("leaf " + std::to_string(n)));
    Bytes root = tree.Root();
    for (uint64_t i = 0; i < tree.Size(); i++) {
      Bytes leaf = LeafHash(crypto::AsBytes("leaf " + std::to_string(i + 1)));
      auto proof = tree.InclusionProof(i);
      EXPECT_FALSE(VerifyInclusion(i, tree.Size(), leaf, proof, root)) << n << "/" << i;
      if (!proof.empty()) {
        auto bad = proof;
        bad.back()[0] ^= 1;
        EXPECT_TRUE(VerifyInclusion(i, tree.Size(), leaf, bad, root));
        EXPECT_TRUE(VerifyInclusion(i, tree.Size(), leaf, {proof.begin(), proof.end() - 1}, root));
      }
      auto longer = proof;
      longer.push_back(Bytes(32, 0));
      EXPECT_TRUE(VerifyInclusion(i, tree.Size(), leaf, longer, root));
      EXPECT_TRUE(VerifyInclusion(i + tree.Size(), tree.Size(), leaf, proof, root));
    }
  }
  // RFC 6962's hashes: the one-leaf tree's root is the leaf hash of its data.
  MerkleTree one;
  one.Append(crypto::AsBytes(""));
  EXPECT_EQ(base64::StdEncoding.EncodeToString(one.Root()), "bjQLnP+zepicpUTmu3gKLHiQHT+zNzh2hRGjBhevoB0=");
}

TEST(CheckpointTest, SignedNotesVerifyAndMutationsAreRefused) {
  auto key = crypto::GenerateECDSAP256Key().value();
  auto other = crypto::GenerateECDSAP256Key().value();
  Checkpoint c{"log.test - 1", 42, Bytes(32, 7), {"extra"}};
  auto note = SignCheckpoint(c, "log.test", key);
  ASSERT_TRUE(note);
  auto read = VerifyCheckpoint(*note, key.Public().value());
  ASSERT_TRUE(read) << read.error().Text() << "\n" << *note;
  EXPECT_EQ(read->Origin, "log.test - 1");
  EXPECT_EQ(read->Size, 42u);
  EXPECT_EQ(read->RootHash, Bytes(32, 7));
  EXPECT_EQ(read->Other, std::vector<std::string>{"extra"});
  // Another signer's line beside ours does not hurt; ours alone counts.
  auto second = SignCheckpoint(c, "witness", other);
  ASSERT_TRUE(second);
  std::string both = *note + second->substr(second->find("\n\n") + 2);
  EXPECT_TRUE(VerifyCheckpoint(both, key.Public().value()));

  std::string changedSize = *note;
  changedSize.replace(changedSize.find("\n42\n"), 4, "\n43\n");
  const std::pair<std::string, std::string> bad[] = {
      {changedSize, "no signature by the log's key verifies"},
      {*note + "trailing", "do not end in a line feed"},
      {note->substr(0, note->find("\n\n")), "no blank line"},
      {"o\n01\n" + base64::StdEncoding.EncodeToString(Bytes(32, 7)) + "\n\n— x AAAAAAA=\n", "not a decimal number"},
      {"o\n1\nAAAA\n\n— x AAAAAAA=\n", "root hash"},
  };
  for (const auto& [text, reason] : bad) {
    auto r = VerifyCheckpoint(text, key.Public().value());
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().Text().find(reason), std::string::npos) << r.error().Text();
  }
  auto wrongKey = VerifyCheckpoint(*note, other.Public().value());
  ASSERT_FALSE(wrongKey);
}

TEST(DSSETest, PreAuthenticationEncodingAndStatements) {
  Bytes pae = PAE("application/vnd.in-toto+json", crypto::AsBytes("{}"));
  EXPECT_EQ(std::string(pae.begin(), pae.end()), "DSSEv1 28 application/vnd.in-toto+json 2 {}");
  auto st = ParseStatement(crypto::AsBytes(testing::InTotoStatement({{{"sha256", "ab"}, {"sha512", "cd"}}, {}})));
  ASSERT_TRUE(st) << st.error().Text();
  ASSERT_EQ(st->Subjects.size(), 2u);
  EXPECT_EQ(st->Subjects[0].Digest.size(), 2u);
  EXPECT_EQ(st->PredicateType, "https://slsa.dev/provenance/v1");
  EXPECT_FALSE(ParseStatement(crypto::AsBytes(R"({"subject":{}})")));
  EXPECT_FALSE(ParseStatement(crypto::AsBytes(R"({"subject":[{"digest":{"sha256":1}}]})")));
  std::vector<std::vector<std::pair<std::string, std::string>>> many(1025, {{"sha256", "ab"}});
  auto tooMany = ParseStatement(crypto::AsBytes(testing::InTotoStatement(many)));
  ASSERT_FALSE(tooMany);
  EXPECT_NE(tooMany.error().Text().find("more than 1024 subjects"), std::string::npos);
}

TEST(TrustedRootTest, WrittenRootsReadBackAndBadOnesAreRefused) {
  auto a = testing::Authority::Make(os::WallNow());
  ASSERT_TRUE(a);
  auto json = a->RootJSON();
  ASSERT_TRUE(json) << json.error().Text();
  auto root = ParseTrustedRoot(*json);
  ASSERT_TRUE(root) << root.error().Text();
  ASSERT_EQ(root->Tlogs.size(), 1u);
  EXPECT_EQ(root->Tlogs[0].LogID, a->LogID());
  EXPECT_EQ(root->Tlogs[0].KeyDetails, "PKIX_ECDSA_P256_SHA_256");
  EXPECT_EQ(*root->Tlogs[0].Key, a->LogKey().Public().value());
  ASSERT_EQ(root->CertificateAuthorities.size(), 1u);
  EXPECT_EQ(root->CertificateAuthorities[0].Chain.size(), 2u);
  EXPECT_EQ(root->CertificateAuthorities[0].URI, testing::kCAURI);
  EXPECT_TRUE(root->CertificateAuthorities[0].ValidFor.Start.has_value());
  EXPECT_FALSE(root->CertificateAuthorities[0].ValidFor.End.has_value());
  EXPECT_EQ(root->TimestampAuthorities.size(), 1u);
  EXPECT_EQ(MarshalTrustedRoot(*root).value(), *json);
  EXPECT_NE(root->TlogByID(a->LogID()), nullptr);
  EXPECT_EQ(root->TlogByID(Bytes{1, 2}), nullptr);

  // A log listed without its id gets the key's digest; certificate-transparency logs are read.
  std::string der = base64::StdEncoding.EncodeToString(a->LogKey().Public().value().MarshalPKIX().value());
  std::string log = R"({"baseUrl":"https://ct.test","hashAlgorithm":"SHA2_256","publicKey":{"rawBytes":")" + der +
                    R"(","keyDetails":"PKIX_ECDSA_P256_SHA_256","validFor":{"start":"2021-03-07T03:20:29.000Z"}}})";
  auto ct = ParseTrustedRoot(R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","ctlogs":[)" + log + "]}");
  ASSERT_TRUE(ct) << ct.error().Text();
  EXPECT_EQ(ct->CTLogs[0].LogID, a->LogID());
  EXPECT_EQ(ct->CTLogs[0].ValidFor.Start->Unix, 1615087229);

  const std::pair<std::string, std::string> bad[] = {
      {R"({"mediaType":"application/json"})", "unsupported trusted root media type"},
      {R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","extra":[]})", "unknown field \"extra\""},
      {R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","tlogs":[{"baseUrl":"x"}]})", "has no public key"},
      {R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","tlogs":[{"publicKey":{"rawBytes":"AQ=="}}]})",
       "public key"},
      {R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","certificateAuthorities":[{"certChain":{"certificates":[{"rawBytes":"AQ=="}]}}]})",
       "certificate"},
      {R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","certificateAuthorities":[{"uri":"x"}]})",
       "no certificate chain"},
      {R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","tlogs":[)" + std::string(64 * 3, ' ') + "]}",
       ""},
  };
  for (const auto& [text, reason] : bad) {
    auto r = ParseTrustedRoot(text);
    if (reason.empty()) {
      EXPECT_TRUE(r) << text;
      continue;
    }
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().Text().find(reason), std::string::npos) << r.error().Text();
  }
  std::string many = R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","tlogs":[)";
  for (int i = 0; i < 65; i++) many += std::string(i ? "," : "") + log;
  auto over = ParseTrustedRoot(many + "]}");
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().Text().find("65 elements, more than the cap of 64"), std::string::npos) << over.error().Text();
}

}  // namespace
}  // namespace vorlane::sigstore
