#include "pkg/signing/signing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/testsupport/peer.h"
#include "pkg/errors/errors.h"
#include "platform/base/base64.h"
#include "platform/base/hex.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/pem.h"
#include "platform/sigstore/testing/authority.h"

namespace vorlane::signing {
namespace {

using sigstore::testing::Authority;

const std::string kDigestText = "sha256:" + std::string(64, 'a');
const std::string kOtherDigestText = "sha256:" + std::string(64, 'b');

std::span<const uint8_t> signingBytesOf(const std::string& s) { return crypto::AsBytes(s); }

std::string pemOf(const crypto::PrivateKey& k) { return crypto::MarshalPublicKeyPEM(k.Public().value()).value(); }

TEST(ConditionsTest, TheElevenAreRegisteredWithTheirCodesAndMessages) {
  struct Case {
    const errors::Identity& id;
    const char* code;
    const char* shortCode;
  };
  const Case cases[] = {
      {ErrUnsupportedKey(), "unsupported-key", "E0184"},
      {ErrSignatureInvalid(), "signature-invalid", "E0179"},
      {ErrKeylessLive(), "keyless-signing-requires-network", "E0176"},
      {ErrSignatureVerificationFailed(), "signature-verification-failed", "E0180"},
      {ErrUntrustedIdentity(), "untrusted-identity", "E0185"},
      {ErrNoSignatureFound(), "no-signature-found", "E0177"},
      {ErrNoTrustedIdentities(), "no-trusted-identities", "E0178"},
      {ErrTrustRootLoad(), "trust-root-not-loadable", "E0182"},
      {ErrUnsignedPushRefused(), "unsigned-push-refused", "E0183"},
      {ErrSigningPolicyRequiresSignature(), "signing-policy-requires-signature", "E0181"},
      {ErrMixedSigningCredentials(), "mixed-signing-credentials", "E0330"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.id.ErrorCode(), c.code);
    EXPECT_EQ(c.id.ErrorShortCode(), c.shortCode);
    auto byCode = errors::ConditionByShortCode(c.shortCode);
    ASSERT_TRUE(byCode) << c.shortCode;
    EXPECT_EQ(byCode->Message, c.id.Text());
  }
  EXPECT_EQ(ErrSignatureVerificationFailed().Text(), "signing: signature bundle does not verify");
  EXPECT_EQ(ErrNoTrustedIdentities().Text(), "signing: keyless verification requires at least one trusted identity");
}

TEST(KeyProfileTest, OnlyECDSAOnP256IsAccepted) {
  EXPECT_FALSE(requireKeyProfile("held", crypto::GenerateECDSAP256Key().value()));
  struct Case {
    Result<crypto::PrivateKey> key;
    const char* what;
  };
  std::vector<Case> cases;
  cases.push_back({crypto::GenerateRSAKey(2048), "an RSA key"});
  cases.push_back({crypto::GenerateEd25519Key(), "an Ed25519 key"});
  auto p384 = testsupport::RunWithInput("openssl ecparam -name secp384r1 -genkey -noout", "");
  ASSERT_TRUE(p384);
  cases.push_back({crypto::ParsePrivateKeyPEM(*p384), "an ECDSA key on curve P-384"});
  cases.push_back({crypto::GenerateDSAKey(), "a key of an algorithm this signing does not use"});
  for (const Case& c : cases) {
    ASSERT_TRUE(c.key) << c.what << ": " << c.key.error().Text();
    Error e = requireKeyProfile("held", *c.key);
    EXPECT_TRUE(Is(e, ErrUnsupportedKey()));
    EXPECT_EQ(e.Text(), std::string("signing: unsupported held-key type: held key is ") + c.what + ", want ECDSA P-256");
    Error pinned = requireKeyProfile("pinned", c.key->Public().value());
    EXPECT_EQ(pinned.Text(), std::string("signing: unsupported held-key type: pinned key is ") + c.what + ", want ECDSA P-256");
  }
}

TEST(LoadBundleTest, ReadsBundlesAndTellsWhichCarryALogTime) {
  auto key = crypto::GenerateECDSAP256Key().value();
  std::string keyed = sigstore::MarshalBundle(sigstore::testing::SignKeyed(kDigestText, key).value());
  EXPECT_TRUE(LoadBundle(signingBytesOf(keyed)));
  auto bad = LoadBundle(signingBytesOf("{\"mediaType\":1}"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("signing: parse bundle: sigstore: bundle: ")) << bad.error().Text();

  auto a = Authority::Make(os::WallNow()).value();
  auto leaf = a.IssueLeaf({.Email = "dev@example.com"}).value();
  std::string keyless = sigstore::MarshalBundle(a.SignMessage(kDigestText, leaf, {}).value());
  std::string proofOnly = sigstore::MarshalBundle(a.SignMessage(kDigestText, leaf, {.Promise = false}).value());
  EXPECT_FALSE(CarriesLogTime({}));
  EXPECT_FALSE(CarriesLogTime(signingBytesOf("not json")));
  EXPECT_FALSE(CarriesLogTime(signingBytesOf(keyed)));
  EXPECT_TRUE(CarriesLogTime(signingBytesOf(keyless)));
  EXPECT_FALSE(CarriesLogTime(signingBytesOf(proofOnly)));
}

TEST(VerifyKeyedTest, ThePinnedKeyVerifiesWhateverTheHint) {
  auto key = crypto::GenerateECDSAP256Key().value();
  auto b = sigstore::testing::SignKeyed(kDigestText, key).value();
  std::string good = sigstore::MarshalBundle(b);
  EXPECT_FALSE(VerifyKeyedBundle(signingBytesOf(good), pemOf(key), kDigestText));
  b.Material.PublicKeyHint = "another key's hint";
  EXPECT_FALSE(VerifyKeyedBundle(signingBytesOf(sigstore::MarshalBundle(b)), pemOf(key), kDigestText));

  // Signed over another digest text.
  Error e = VerifyKeyedBundle(signingBytesOf(good), pemOf(key), kOtherDigestText);
  EXPECT_TRUE(Is(e, ErrSignatureVerificationFailed())) << e.Text();
  EXPECT_TRUE(e.Text().starts_with("signing: signature bundle does not verify: ")) << e.Text();
  // Another key.
  e = VerifyKeyedBundle(signingBytesOf(good), pemOf(crypto::GenerateECDSAP256Key().value()), kDigestText);
  EXPECT_TRUE(Is(e, ErrSignatureVerificationFailed())) << e.Text();

  // A pinned RSA key, in PKIX and in PKCS #1 form, is refused before the bundle is verified.
  auto rsa = crypto::GenerateRSAKey(2048).value();
  std::string pkix = pemOf(rsa);
  e = VerifyKeyedBundle(signingBytesOf(good), pkix, kDigestText);
  EXPECT_TRUE(Is(e, ErrUnsupportedKey()));
  EXPECT_EQ(e.Text(), "signing: unsupported held-key type: pinned key is an RSA key, want ECDSA P-256");
  auto rsaPub = rsa.Public().value();
  // The PKCS #1 body is the BIT STRING of the PKIX form.
  Bytes spki = rsaPub.MarshalPKIX().value();
  Bytes pkcs1(spki.begin() + 24, spki.end());
  std::string pkcs1PEM = crypto::EncodePEM({"RSA PUBLIC KEY", {}, pkcs1});
  e = VerifyKeyedBundle(signingBytesOf(good), pkcs1PEM, kDigestText);
  EXPECT_TRUE(Is(e, ErrUnsupportedKey())) << e.Text();

  e = VerifyKeyedBundle(signingBytesOf(good), "not pem", kDigestText);
  EXPECT_EQ(e.Text(), "signing: parse pinned public key: PEM decoding failed");
  e = VerifyKeyedBundle(signingBytesOf(good), crypto::EncodePEM({"CERTIFICATE", {}, Bytes{1}}), kDigestText);
  EXPECT_EQ(e.Text(), "signing: parse pinned public key: unknown Public key PEM file type: CERTIFICATE");
  e = VerifyKeyedBundle(signingBytesOf("{}"), pemOf(key), kDigestText);
  EXPECT_TRUE(e.Text().starts_with("signing: parse bundle: ")) << e.Text();
}

TEST(VerifyKeyedTest, TheBundleMustNameTheArtifact) {
  auto key = crypto::GenerateECDSAP256Key().value();
  // Without a message digest the signature holds, but nothing says what it was made for.
  auto b = sigstore::testing::SignKeyed(kDigestText, key).value();
  b.Message->MessageDigest.reset();
  Error e = VerifyKeyedBundle(signingBytesOf(sigstore::MarshalBundle(b)), pemOf(key), kDigestText);
  EXPECT_TRUE(Is(e, ErrSignatureVerificationFailed()));
  EXPECT_EQ(e.Text(),
            "signing: signature bundle does not verify: its cryptographic check holds, but it is in a form from which the "
            "artifact it was made for cannot be read");
  // A digest of another algorithm than the hash of the digest text: the library refuses it first.
  b.Message->MessageDigest = sigstore::HashOutput{sigstore::HashAlgorithm::kSHA2_512,
                                                  crypto::Sum(crypto::Hash::kSHA512, kDigestText).value()};
  EXPECT_FALSE(VerifyKeyedBundle(signingBytesOf(sigstore::MarshalBundle(b)), pemOf(key), kDigestText));
}

class KeylessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto a = Authority::Make(os::Time{os::WallNow().Unix, 0, 0});
    ASSERT_TRUE(a) << a.error().Text();
    a_.emplace(std::move(*a));
    auto l = a_->IssueLeaf({.Email = "dev@example.com"});
    ASSERT_TRUE(l);
    leaf_.emplace(std::move(*l));
    material_ = TrustedMaterial{a_->Root(), nullptr};
  }
  std::string sign(const sigstore::testing::EntryOptions& o = {}) {
    return sigstore::MarshalBundle(a_->SignMessage(kDigestText, *leaf_, o).value());
  }
  Result<KeylessAnswer> verify(const std::string& bundle, std::vector<TrustedIdentity> ids,
                               const std::string& digest = kDigestText) {
    return VerifyKeylessBundle(signingBytesOf(bundle), material_, ids, digest);
  }
  std::optional<Authority> a_;
  std::optional<sigstore::testing::Leaf> leaf_;
  TrustedMaterial material_;
  const std::vector<TrustedIdentity> trusted_{{"dev@example.com", "", "https://issuer.test"}};
};

TEST_F(KeylessTest, AGoodBundleGivesItsSignerAndLogTime) {
  auto r = verify(sign(), trusted_);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Identity, "dev@example.com");
  EXPECT_EQ(r->Issuer, "https://issuer.test");
  EXPECT_EQ(r->LogTime, a_->Now());
  EXPECT_EQ(r->LogTime.OffsetSec, 0);
  // By pattern, unanchored.
  r = verify(sign(), {{"", "example\\.com", "https://issuer.test"}});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Identity, "dev@example.com");
}

TEST_F(KeylessTest, IdentityRefusals) {
  std::string b = sign();
  auto r = verify(b, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Error(ErrNoTrustedIdentities()));  // the identity itself, unwrapped
  // The bundle is parsed first.
  r = verify("{}", {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("signing: parse bundle: "));

  const std::pair<TrustedIdentity, std::string> bad[] = {
      {{"dev@example.com", "", ""}, "signing: build identity policy for \"dev@example.com\"/\"\": an issuer is required"},
      {{"", "", "https://issuer.test"},
       "signing: build identity policy for \"\"/\"https://issuer.test\": an identity or an identity pattern is required"},
      {{"", "(", "https://issuer.test"},
       "signing: build identity policy for \"\"/\"https://issuer.test\": error parsing regexp: missing closing ): `(`"},
  };
  for (const auto& [id, text] : bad) {
    r = verify(b, {trusted_[0], id});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), text);
  }

  // Both fields: the name must equal and match.
  EXPECT_FALSE(verify(b, {{"dev@example.com", "^eve", "https://issuer.test"}}));
  EXPECT_TRUE(verify(b, {{"dev@example.com", "^dev", "https://issuer.test"}}));

  // A trusted issuer with an untrusted name.
  r = verify(b, {{"eve@example.com", "", "https://issuer.test"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrUntrustedIdentity()));
  EXPECT_FALSE(Is(r.error(), ErrSignatureVerificationFailed()));
  EXPECT_EQ(r.error().Text(),
            "signing: signature identity is not trusted for this registry: no trusted certificate identity admits issuer "
            "\"https://issuer.test\" with name \"dev@example.com\"; signer presented issuer \"https://issuer.test\" with "
            "identity \"dev@example.com\", but no trusted identity permits that issuer");
}

TEST_F(KeylessTest, BrokenOrForeignBundlesFailVerification) {
  auto mutated = [&](const std::function<void(sigstore::Bundle&)>& f, sigstore::testing::EntryOptions o = {}) {
    auto b = a_->SignMessage(kDigestText, *leaf_, o).value();
    f(b);
    return sigstore::MarshalBundle(b);
  };
  std::string digest = hex::EncodeToString(crypto::Sum(crypto::Hash::kSHA256, kDigestText).value());
  std::string other = hex::EncodeToString(crypto::Sum(crypto::Hash::kSHA256, kOtherDigestText).value());
  const std::pair<std::string, std::string> cases[] = {
      {"another artifact", ""},
      {"signature byte", mutated([](sigstore::Bundle& b) { b.Message->Signature[12] ^= 1; })},
      {"proof hash", mutated([](sigstore::Bundle& b) { b.Material.TlogEntries[0].Proof->Hashes[1][0] ^= 1; })},
      {"signed entry timestamp", mutated([](sigstore::Bundle& b) { b.Material.TlogEntries[0].SignedEntryTimestamp->at(9) ^= 1; })},
      {"leaf expired at the log time", mutated([](sigstore::Bundle&) {}, {.IntegratedOffset = 900})},
      {"time-stamp as the only observer",
       mutated([&](sigstore::Bundle& b) {
         b.Material.RFC3161Timestamps.push_back(a_->Timestamp(b.SignatureBytes(), 0).value());
         b.Material.TlogEntries.clear();
       })},
      {"statement of another subject",
       sigstore::MarshalBundle(a_->SignStatement(sigstore::testing::InTotoStatement({{{"sha256", other}}}), *leaf_, {}).value())},
  };
  for (const auto& [name, bundle] : cases) {
    auto r = name == "another artifact" ? verify(sign(), trusted_, kOtherDigestText) : verify(bundle, trusted_);
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(Is(r.error(), ErrSignatureVerificationFailed())) << name << ": " << r.error().Text();
  }
  // The envelope that names the artifact verifies, and its log time is reported.
  auto env = a_->SignStatement(sigstore::testing::InTotoStatement({{{"sha512", "00"}}, {{"sha256", digest}}}), *leaf_, {});
  auto r = verify(sigstore::MarshalBundle(env.value()), trusted_);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->LogTime, a_->Now());
}

TEST_F(KeylessTest, TrustedRootFiles) {
  char dir[] = "/tmp/vorlane_signing_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string good = std::string(dir) + "/trusted_root.json";
  std::ofstream(good) << a_->RootJSON().value();
  auto m = TrustedMaterialFromRootPath(good);
  ASSERT_TRUE(m) << m.error().Text();
  EXPECT_TRUE(VerifyKeylessBundle(signingBytesOf(sign()), *m, trusted_, kDigestText));

  std::string bad = std::string(dir) + "/bad.json";
  std::ofstream(bad) << R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1","tlogs":{}})";
  std::string missing = std::string(dir) + "/missing.json";
  for (const std::string& path : {bad, missing}) {
    auto r = TrustedMaterialFromRootPath(path);
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(Is(r.error(), ErrTrustRootLoad()));
    EXPECT_TRUE(r.error().Text().starts_with("signing: cannot load pinned trust root: " + path + ": ")) << r.error().Text();
  }
  std::system((std::string("rm -rf ") + dir).c_str());
}

// Part of the bundle text that the tolerant reader reads: a message signature or an envelope.
std::string withMessageDigest(const std::string& algorithm, const std::string& digest) {
  return R"({"messageSignature":{"message_digest":{"algorithm":)" + algorithm + R"(,"digest":)" + digest + R"(}}})";
}

std::string withStatement(const std::string& statement, bool urlSafe = false) {
  std::string payload = (urlSafe ? base64::RawURLEncoding : base64::StdEncoding).EncodeToString(statement);
  return R"({"dsse_envelope":{"payloadType":"application/vnd.in-toto+json","payload":")" + payload + R"("}})";
}

TEST(SignedArtifactTest, ReadsWhatABundleWasMadeFor) {
  Bytes sum = crypto::Sum(crypto::Hash::kSHA256, kDigestText).value();
  std::string b64 = "\"" + base64::StdEncoding.EncodeToString(sum) + "\"";
  std::string hexSum = hex::EncodeToString(sum);
  std::string hex512 = hex::EncodeToString(crypto::Sum(crypto::Hash::kSHA512, kDigestText).value());
  struct Case {
    std::string name, bundle;
    bool told, madeFor;
  };
  const Case cases[] = {
      {"name", withMessageDigest("\"SHA2_256\"", b64), true, true},
      {"number", withMessageDigest("1", b64), true, true},
      {"whole number written with a fraction", withMessageDigest("1.0", b64), true, true},
      {"fractional number", withMessageDigest("1.5", b64), false, false},
      {"number 4", withMessageDigest("4", b64), false, false},
      {"lower-case name", withMessageDigest("\"sha256\"", b64), false, false},
      {"empty digest", withMessageDigest("\"SHA2_256\"", "\"\""), false, false},
      {"unpadded digest", withMessageDigest("\"SHA2_256\"", b64.substr(0, b64.size() - 2) + "\""), true, true},
      {"both forms", R"({"messageSignature":{},"dsseEnvelope":{}})", false, false},
      {"neither form", R"({"mediaType":"x"})", false, false},
      {"null envelope beside a message", R"({"dsseEnvelope":null,"messageSignature":)" +
                                             withMessageDigest("1", b64).substr(20), true, true},
      {"not an object", "[]", false, false},
      {"trailing bytes", withMessageDigest("1", b64) + "x", false, false},
      {"other payload type", R"({"dsseEnvelope":{"payloadType":"text/plain","payload":"e30="}})", false, false},
      {"statement without subjects", withStatement("{}"), true, false},
      {"subject naming the artifact", withStatement(sigstore::testing::InTotoStatement({{{"sha256", hexSum}}})), true, true},
      {"url-safe unpadded payload",
       withStatement(sigstore::testing::InTotoStatement({{{"sha256", hexSum}}}) + "  ", true), true, true},
      {"subject not an object", withStatement(R"({"subject":[1]})"), false, false},
      {"digest value not text", withStatement(R"({"subject":[{"digest":{"sha256":1}}]})"), false, false},
      {"non-hex value skipped",
       withStatement(sigstore::testing::InTotoStatement({{{"sha256", "zz"}}, {{"sha256", hexSum}}})), true, true},
      // The second subject offers SHA2_256, already chosen: its sha512 is not compared.
      {"chosen algorithm kept",
       withStatement(sigstore::testing::InTotoStatement({{{"sha256", "00"}}, {{"sha256", "11"}, {"sha512", hex512}}})), true,
       false},
      {"strongest first", withStatement(sigstore::testing::InTotoStatement({{{"sha512", hex512}}, {{"sha256", "00"}}})), true,
       true},
  };
  for (const Case& c : cases) {
    auto [artifact, told] = SignedArtifactOf(signingBytesOf(c.bundle));
    EXPECT_EQ(told, c.told) << c.name;
    EXPECT_EQ(artifact.MadeFor(kDigestText), c.madeFor) << c.name;
    EXPECT_FALSE(artifact.MadeFor(kOtherDigestText)) << c.name;
  }

  // [{sha256}, {sha256, sha512}] chooses SHA2_256 only; [{sha512}, {sha256}] chooses both.
  auto [one, t1] = SignedArtifactOf(signingBytesOf(withStatement(
      sigstore::testing::InTotoStatement({{{"sha256", "00"}}, {{"sha256", "11"}, {"sha512", "22"}}}))));
  ASSERT_TRUE(t1);
  EXPECT_EQ(one.Digests, (std::vector<SignedDigest>{{"SHA2_256", {0x00}}, {"SHA2_256", {0x11}}}));
  auto [two, t2] = SignedArtifactOf(signingBytesOf(withStatement(sigstore::testing::InTotoStatement({{{"sha512", "22"}}, {{"sha256", "00"}}}))));
  ASSERT_TRUE(t2);
  EXPECT_EQ(two.Digests, (std::vector<SignedDigest>{{"SHA2_512", {0x22}}, {"SHA2_256", {0x00}}}));

  // The subject limits.
  std::vector<std::vector<std::pair<std::string, std::string>>> many(1025, {{"sha256", hexSum}});
  auto [tooMany, t3] = SignedArtifactOf(signingBytesOf(withStatement(sigstore::testing::InTotoStatement(many))));
  EXPECT_TRUE(t3);
  EXPECT_TRUE(tooMany.Digests.empty());
  many.resize(1024);
  EXPECT_TRUE(SignedArtifactOf(signingBytesOf(withStatement(sigstore::testing::InTotoStatement(many)))).first.MadeFor(kDigestText));
  std::vector<std::pair<std::string, std::string>> wide{{"sha256", hexSum}};
  for (int i = 0; i < 32; i++) wide.emplace_back("x" + std::to_string(i), "00");
  auto [tooWide, t4] = SignedArtifactOf(signingBytesOf(withStatement(sigstore::testing::InTotoStatement({wide}))));
  EXPECT_TRUE(t4);
  EXPECT_TRUE(tooWide.Digests.empty());
  wide.pop_back();
  EXPECT_TRUE(SignedArtifactOf(signingBytesOf(withStatement(sigstore::testing::InTotoStatement({wide})))).first.MadeFor(kDigestText));
}

}  // namespace
}  // namespace vorlane::signing
