#include "platform/sigstore/verify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/base/base64.h"
#include "platform/base/hex.h"
#include "platform/crypto/digest.h"
#include "platform/sigstore/checkpoint.h"
#include "platform/sigstore/dsse.h"
#include "platform/sigstore/rekor.h"
#include "platform/sigstore/testing/authority.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::sigstore {
namespace {

using testing::Authority;

const std::string kVerifyArtifact = "sha256:" + std::string(64, 'a');

std::span<const uint8_t> bytesOf(const std::string& s) { return crypto::AsBytes(s); }

struct World {
  Authority A;
  testing::Leaf L;
};

World world() {
  auto a = Authority::Make(os::Time{os::WallNow().Unix, 0, 0});
  if (!a) ADD_FAILURE() << a.error().Text();
  auto l = a->IssueLeaf({.Email = "dev@example.com"});
  if (!l) ADD_FAILURE() << l.error().Text();
  return {std::move(*a), std::move(*l)};
}

const VerifierConfig kKeyless{1, 1};

ArtifactPolicy keylessPolicy(const std::string& artifact) {
  return {bytesOf(artifact), false, {{"https://issuer.test", "dev@example.com", std::nullopt}}};
}

TEST(VerifyTest, AKeylessMessageBundleVerifiesAndReportsItsSigner) {
  World w = world();
  auto b = w.A.SignMessage(kVerifyArtifact, w.L, {});
  ASSERT_TRUE(b) << b.error().Text();
  auto r = Verify(*b, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_TRUE(r->Certificate);
  EXPECT_EQ(r->Certificate->SubjectAlternativeName, "dev@example.com");
  EXPECT_EQ(r->Certificate->Issuer, "https://issuer.test");
  ASSERT_EQ(r->Timestamps.size(), 1u);
  EXPECT_EQ(r->Timestamps[0].Type, "Tlog");
  EXPECT_EQ(r->Timestamps[0].Time, w.A.Now());
  EXPECT_EQ(r->MatchedIdentity, 0u);

  // Through the written bundle and the written trusted root, as a caller reads them.
  auto parsed = ParseBundle(MarshalBundle(*b));
  auto root = ParseTrustedRoot(w.A.RootJSON().value());
  ASSERT_TRUE(parsed && root);
  EXPECT_TRUE(Verify(*parsed, {*root, nullptr}, kKeyless, keylessPolicy(kVerifyArtifact)));
}

TEST(VerifyTest, TimeStampsAndLogEntriesCountAsObservers) {
  World w = world();
  // A promise-less entry vouches for no time; a time-stamp then has to.
  auto proofOnly = w.A.SignMessage(kVerifyArtifact, w.L, {.Promise = false});
  ASSERT_TRUE(proofOnly);
  auto r = Verify(*proofOnly, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("0 verified timestamps, at least 1 required"), std::string::npos) << r.error().Text();
  proofOnly->Material.RFC3161Timestamps.push_back(w.A.Timestamp(proofOnly->SignatureBytes(), 30).value());
  r = Verify(*proofOnly, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->Timestamps.size(), 1u);
  EXPECT_EQ(r->Timestamps[0].Type, "TimestampAuthority");
  EXPECT_EQ(r->Timestamps[0].URI, testing::kTSAURI);

  // Both kinds, and the leaf must be valid at each.
  auto both = w.A.SignMessage(kVerifyArtifact, w.L, {});
  both->Material.RFC3161Timestamps.push_back(w.A.Timestamp(both->SignatureBytes(), 30).value());
  r = Verify(*both, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Timestamps.size(), 2u);
  both->Material.RFC3161Timestamps = {w.A.Timestamp(both->SignatureBytes(), 3600).value()};
  r = Verify(*both, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("certificate has expired"), std::string::npos) << r.error().Text();

  // A time-stamp alone: the log entry is still required.
  auto alone = w.A.SignMessage(kVerifyArtifact, w.L, {});
  alone->Material.RFC3161Timestamps.push_back(w.A.Timestamp(alone->SignatureBytes(), 0).value());
  alone->Material.TlogEntries.clear();
  r = Verify(*alone, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("0 transparency log entries, at least 1 required"), std::string::npos) << r.error().Text();
}

// A mutation of a good keyless bundle, and a piece of the reason it must be refused with.
struct Mutation {
  std::string name;
  std::function<void(World&, Bundle&)> apply;
  std::string reason;
};

TransparencyLogEntry& entry(Bundle& b) { return b.Material.TlogEntries[0]; }

// Rewrites the entry's hashedrekord body and seals it again, so only the body check can notice.
void rewriteBody(World& w, Bundle& b, const std::function<void(HashedRekord&)>& change) {
  auto r = ParseHashedRekord(entry(b).CanonicalizedBody).value();
  change(r);
  std::string body = MarshalHashedRekord(r).value();
  entry(b).CanonicalizedBody = Bytes(body.begin(), body.end());
  ASSERT_FALSE(w.A.Reseal(entry(b)));
}

TEST(VerifyTest, EveryMutationOfAKeylessBundleIsRefused) {
  const Mutation mutations[] = {
      {"signature byte", [](World&, Bundle& b) { b.Message->Signature[10] ^= 1; }, "message signature"},
      {"other digest text", [](World&, Bundle& b) { b.Message->MessageDigest->Digest[0] ^= 1; },
       "message digest is not the artifact's digest"},
      {"certificate with another name",
       [](World& w, Bundle& b) {
         auto other = w.A.IssueLeaf({.Email = "eve@example.com"}).value();
         b.Material.Certificate = other.Cert.DER().value();
       },
       "message signature"},
      {"log body digest", [](World& w, Bundle& b) { rewriteBody(w, b, [](HashedRekord& r) { r.HashValue[0] = 'f'; }); },
       "the log entry's digest is not the artifact's"},
      {"log body signature", [](World& w, Bundle& b) { rewriteBody(w, b, [](HashedRekord& r) { r.Signature[5] ^= 1; }); },
       "the log entry's signature is not the bundle's"},
      {"log body key",
       [](World& w, Bundle& b) {
         auto other = w.A.IssueLeaf({.Email = "dev@example.com"}).value();
         std::string pem = other.Cert.PEM().value();
         rewriteBody(w, b, [&](HashedRekord& r) { r.PublicKey = Bytes(pem.begin(), pem.end()); });
       },
       "the log entry's key or certificate is not the bundle's"},
      {"log body changed, not sealed",
       [](World&, Bundle& b) { entry(b).CanonicalizedBody.insert(entry(b).CanonicalizedBody.begin() + 1, ' '); },
       "signed entry timestamp does not verify"},
      {"entry kind", [](World&, Bundle& b) { entry(b).Kind = "intoto"; }, "says intoto 0.0.1, its body hashedrekord 0.0.1"},
      {"integrated time", [](World&, Bundle& b) { entry(b).IntegratedTime += 1; }, "signed entry timestamp does not verify"},
      {"signed entry timestamp", [](World&, Bundle& b) { entry(b).SignedEntryTimestamp->at(8) ^= 1; },
       "signed entry timestamp does not verify"},
      {"proof hash", [](World&, Bundle& b) { entry(b).Proof->Hashes[0][3] ^= 1; }, "inclusion proof"},
      {"proof root hash", [](World&, Bundle& b) { entry(b).Proof->RootHash[3] ^= 1; }, "inclusion proof"},
      {"checkpoint text",
       [](World&, Bundle& b) {
         std::string& cp = entry(b).Proof->Checkpoint;
         cp.replace(0, 3, "LOG");
       },
       "checkpoint: no signature by the log's key verifies"},
      {"checkpoint of another tree",
       [](World& w, Bundle& b) {
         entry(b).Proof->Checkpoint =
             SignCheckpoint({std::string(testing::kLogOrigin), 99, entry(b).Proof->RootHash, {}}, testing::kLogOrigin, w.A.LogKey())
                 .value();
       },
       "checkpoint is of another tree"},
      {"unknown log", [](World&, Bundle& b) { entry(b).LogID[0] ^= 1; }, "which the trusted root does not list"},
      {"leaf expired at log time",
       [](World& w, Bundle& b) {
         entry(b).IntegratedTime += 700;
         ASSERT_FALSE(w.A.Reseal(entry(b)));
       },
       "certificate has expired"},
      {"leaf not yet valid at log time",
       [](World& w, Bundle& b) {
         entry(b).IntegratedTime -= 120;
         ASSERT_FALSE(w.A.Reseal(entry(b)));
       },
       "certificate is not yet valid"},
      {"key hint instead of certificate",
       [](World&, Bundle& b) {
         b.Material.Certificate.reset();
         b.Material.PublicKeyHint = "x";
       },
       "a certificate identity is required"},
      {"foreign time-stamp",
       [](World& w, Bundle& b) { b.Material.RFC3161Timestamps.push_back(w.A.Timestamp(bytesOf("other"), 0).value()); },
       "RFC 3161 timestamp"},
  };
  for (const Mutation& m : mutations) {
    World w = world();
    auto b = w.A.SignMessage(kVerifyArtifact, w.L, {});
    ASSERT_TRUE(b) << b.error().Text();
    m.apply(w, *b);
    auto r = Verify(*b, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
    ASSERT_FALSE(r) << m.name;
    EXPECT_NE(r.error().Text().find(m.reason), std::string::npos) << m.name << ": " << r.error().Text();
    EXPECT_EQ(As<IdentityMismatchError>(r.error()), nullptr) << m.name;
  }
}

TEST(VerifyTest, IdentitiesAreHeldToIssuerNameAndPattern) {
  World w = world();
  auto ci = w.A.IssueLeaf({.URI = "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main",
                           .Issuer = "https://token.actions.githubusercontent.com",
                           .IssuerV1Only = true})
                .value();
  auto b = w.A.SignMessage(kVerifyArtifact, ci, {});
  ASSERT_TRUE(b);
  auto re = [](const char* p) { return regex::Regexp::Compile(p).value(); };
  const std::string issuer = "https://token.actions.githubusercontent.com";
  struct Case {
    const char* name;
    CertificateIdentity id;
    bool admitted;
  };
  const Case cases[] = {
      {"exact name", {issuer, "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main", std::nullopt}, true},
      {"unanchored pattern", {issuer, "", re("acme/app")}, true},
      {"anchored pattern that fails", {issuer, "", re("^acme/app")}, false},
      {"name and pattern both hold", {issuer, "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main", re("refs/heads/main$")}, true},
      {"name holds, pattern not", {issuer, "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main", re("refs/tags/")}, false},
      {"other issuer", {"https://issuer.test", "", re("acme")}, false},
  };
  for (const Case& c : cases) {
    auto r = Verify(*b, {w.A.Root(), nullptr}, kKeyless, {bytesOf(kVerifyArtifact), false, {c.id}});
    EXPECT_EQ(static_cast<bool>(r), c.admitted) << c.name << (r ? "" : ": " + r.error().Text());
    if (!r) {
      const auto* mismatch = As<IdentityMismatchError>(r.error());
      ASSERT_NE(mismatch, nullptr) << c.name;
      EXPECT_EQ(mismatch->Summary.Issuer, issuer);
      EXPECT_EQ(mismatch->Summary.SubjectAlternativeName, "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main");
    }
  }
  // The second identity that admits it is the one reported.
  auto r = Verify(*b, {w.A.Root(), nullptr}, kKeyless,
                  {bytesOf(kVerifyArtifact), false, {cases[5].id, cases[1].id}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MatchedIdentity, 1u);
}

TEST(VerifyTest, DSSEEnvelopesCarryingStatementsVerify) {
  World w = world();
  std::string digest = hex::EncodeToString(crypto::Sum(crypto::Hash::kSHA256, kVerifyArtifact).value());
  std::string other = hex::EncodeToString(crypto::Sum(crypto::Hash::kSHA256, std::string_view("other")).value());
  auto good = w.A.SignStatement(testing::InTotoStatement({{{"sha256", other}}, {{"sha256", digest}}}), w.L, {});
  ASSERT_TRUE(good) << good.error().Text();
  auto r = Verify(*good, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_TRUE(r) << r.error().Text();

  auto foreign = w.A.SignStatement(testing::InTotoStatement({{{"sha256", other}}}), w.L, {});
  r = Verify(*foreign, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("names no subject with the artifact's digest"), std::string::npos) << r.error().Text();

  auto tampered = *good;
  tampered.DSSE->Payload.back() = ' ';
  r = Verify(tampered, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("envelope signature"), std::string::npos) << r.error().Text();

  auto twoSigs = *good;
  twoSigs.DSSE->Signatures.push_back(twoSigs.DSSE->Signatures[0]);
  EXPECT_FALSE(Verify(twoSigs, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact)));
}

TEST(VerifyTest, KeyedBundlesVerifyAgainstTheTrustedKeyAlone) {
  auto key = crypto::GenerateECDSAP256Key().value();
  auto b = testing::SignKeyed(kVerifyArtifact, key);
  ASSERT_TRUE(b);
  TrustedMaterial m{TrustedRoot{}, [&](std::string_view) { return std::optional<TrustedKey>(TrustedKey{key.Public().value(), {}}); }};
  ArtifactPolicy p{bytesOf(kVerifyArtifact), true, {}};
  auto r = Verify(*b, m, {}, p);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_FALSE(r->Certificate);
  EXPECT_TRUE(r->Timestamps.empty());

  b->Material.PublicKeyHint = "not the key's hint";  // not compared by this material
  EXPECT_TRUE(Verify(*b, m, {}, p));
  EXPECT_FALSE(Verify(*b, m, {}, {bytesOf(std::string("sha256:") + std::string(64, 'b')), true, {}}));
  auto other = crypto::GenerateECDSAP256Key().value();
  TrustedMaterial wrong{TrustedRoot{}, [&](std::string_view) { return std::optional<TrustedKey>(TrustedKey{other.Public().value(), {}}); }};
  EXPECT_FALSE(Verify(*b, wrong, {}, p));
  EXPECT_FALSE(Verify(*b, {TrustedRoot{}, nullptr}, {}, p));
  // A keyless bundle offered where a key is required.
  World w = world();
  auto keyless = w.A.SignMessage(kVerifyArtifact, w.L, {});
  auto refused = Verify(*keyless, m, {}, p);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("a public key is required"), std::string::npos);
}

// `openssl dgst -sha256 -verify` over our message signatures.
TEST(VerifyOracleTest, OpenSSLVerifiesOurMessageSignatures) {
  World w = world();
  auto b = w.A.SignMessage(kVerifyArtifact, w.L, {});
  ASSERT_TRUE(b);
  char dir[] = "/tmp/vorlane_sigstore_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  std::ofstream(d + "/artifact", std::ios::binary) << kVerifyArtifact;
  std::ofstream(d + "/key.pem") << crypto::MarshalPublicKeyPEM(w.L.Cert.PublicKey().value()).value();
  std::ofstream(d + "/sig", std::ios::binary)
      .write(reinterpret_cast<const char*>(b->Message->Signature.data()), static_cast<std::streamsize>(b->Message->Signature.size()));
  std::string cmd = "openssl dgst -sha256 -verify " + d + "/key.pem -signature " + d + "/sig " + d + "/artifact >" + d + "/out 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ofstream(d + "/artifact", std::ios::binary) << kVerifyArtifact << "x";
  EXPECT_NE(std::system(cmd.c_str()), 0);

  // `openssl verify -attime` over the fixture's chain: the leaf holds at the log time, not after
  // its ten minutes, and our verifier says the same.
  const TrustedRoot root = w.A.Root();
  const auto& ca = root.CertificateAuthorities[0];
  std::ofstream(d + "/root.pem") << ca.Chain.back().PEM().value();
  std::ofstream(d + "/intermediate.pem") << ca.Chain.front().PEM().value();
  std::ofstream(d + "/leaf.pem") << w.L.Cert.PEM().value();
  for (auto [offset, ok] : {std::pair{int64_t{0}, true}, std::pair{int64_t{900}, false}}) {
    int64_t at = w.A.Now().Unix + offset;
    std::string verify = "openssl verify -attime " + std::to_string(at) + " -CAfile " + d + "/root.pem -untrusted " + d +
                         "/intermediate.pem " + d + "/leaf.pem >" + d + "/out 2>&1";
    EXPECT_EQ(std::system(verify.c_str()) == 0, ok) << offset;
    EXPECT_EQ(!crypto::VerifyCertificateFor(w.L.Cert, {ca.Chain.back()}, {ca.Chain.front()}, os::Time{at, 0, 0},
                                            crypto::ExtKeyUsage::kCodeSigning),
              ok)
        << offset;
  }
  std::system(("rm -rf " + d).c_str());
}

// npm's @sigstore/verify, when the set-up script could install it, over whole fixture bundles.
class NodeVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = std::string(VORLANE_SOURCE_DIR) + "/.node";
    VORLANE_REQUIRE_PEER(std::system(("test -d " + node_ + "/node_modules/@sigstore/verify && command -v node >/dev/null").c_str()) == 0,
                         "@sigstore/verify", testsupport::FromNpm("@sigstore/verify"));
    char dir[] = "/tmp/vorlane_sigstore_node_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  std::string run(const World& w, const Bundle& b, const std::string& artifact, const std::string& san = "",
                  const std::string& issuer = "") {
    std::ofstream(dir_ + "/root.json") << w.A.RootJSON().value();
    std::ofstream(dir_ + "/bundle.json") << MarshalBundle(b);
    std::ofstream(dir_ + "/artifact", std::ios::binary) << artifact;
    std::string cmd = "node " + std::string(VORLANE_SOURCE_DIR) + "/platform/sigstore/testdata/sigstore_verify.js " + node_ +
                      " " + dir_ + "/root.json " + dir_ + "/bundle.json " + dir_ + "/artifact";
    if (!san.empty()) cmd += " '" + san + "' '" + issuer + "'";
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    std::string out;
    char buf[512];
    while (p != nullptr && fgets(buf, sizeof buf, p) != nullptr) out += buf;
    if (p != nullptr) pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string node_, dir_;
};

TEST_F(NodeVerifierTest, AgreesOnGoodAndMutatedBundles) {
  World w = world();
  auto good = w.A.SignMessage(kVerifyArtifact, w.L, {});
  ASSERT_TRUE(good);
  EXPECT_EQ(run(w, *good, kVerifyArtifact, "dev@example.com", "https://issuer.test"), "ok");
  EXPECT_NE(run(w, *good, kVerifyArtifact, "eve@example.com", "https://issuer.test"), "ok");
  EXPECT_NE(run(w, *good, kVerifyArtifact + "x"), "ok");

  auto withTSA = w.A.SignMessage(kVerifyArtifact, w.L, {});
  withTSA->Material.RFC3161Timestamps.push_back(w.A.Timestamp(withTSA->SignatureBytes(), 30).value());
  EXPECT_EQ(run(w, *withTSA, kVerifyArtifact), "ok");
  EXPECT_TRUE(Verify(*withTSA, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact)));

  std::string digest = hex::EncodeToString(crypto::Sum(crypto::Hash::kSHA256, kVerifyArtifact).value());
  auto dsse = w.A.SignStatement(testing::InTotoStatement({{{"sha256", digest}}}), w.L, {});
  ASSERT_TRUE(dsse);
  EXPECT_EQ(run(w, *dsse, kVerifyArtifact), "ok");

  // Each mutation both verifiers refuse.
  const std::pair<std::string, std::function<void(Bundle&)>> mutations[] = {
      {"signature byte", [](Bundle& b) { b.Message->Signature[10] ^= 1; }},
      {"signed entry timestamp", [](Bundle& b) { b.Material.TlogEntries[0].SignedEntryTimestamp->at(8) ^= 1; }},
      {"proof hash", [](Bundle& b) { b.Material.TlogEntries[0].Proof->Hashes[0][3] ^= 1; }},
      {"checkpoint", [](Bundle& b) { b.Material.TlogEntries[0].Proof->Checkpoint.replace(0, 3, "LOG"); }},
      {"log id", [](Bundle& b) { b.Material.TlogEntries[0].LogID[0] ^= 1; }},
  };
  for (const auto& [name, mutate] : mutations) {
    auto b = w.A.SignMessage(kVerifyArtifact, w.L, {});
    mutate(*b);
    EXPECT_NE(run(w, *b, kVerifyArtifact), "ok") << name;
    EXPECT_FALSE(Verify(*b, {w.A.Root(), nullptr}, kKeyless, keylessPolicy(kVerifyArtifact))) << name;
  }
  auto expired = w.A.SignMessage(kVerifyArtifact, w.L, {.IntegratedOffset = 900});
  EXPECT_NE(run(w, *expired, kVerifyArtifact), "ok");
}

}  // namespace
}  // namespace vorlane::sigstore
