#include "platform/sigstore/sign.h"

#include <gtest/gtest.h>

#include "platform/base/base64.h"
#include "platform/base/hex.h"
#include "platform/sigstore/rekor.h"
#include "platform/crypto/pem.h"
#include "platform/http/client.h"
#include "platform/sigstore/services.h"
#include "platform/sigstore/testing/services.h"
#include "platform/sigstore/trustedroot.h"
#include "platform/sigstore/verify.h"
#include "platform/testsupport/peer.h"

namespace vorlane::sigstore {
namespace {

using testing::Cue;
using testing::FakeSigningServices;
using testing::TimestampFault;

const std::string kArtifact = "sha256:" + std::string(64, 'c');

// An ECDSA P-256 key pair as the builder wants one.
class TestKeypair final : public Keypair {
 public:
  explicit TestKeypair(crypto::PrivateKey k) : key_(std::move(k)), pub_(key_.Public().value()) {}
  HashAlgorithm GetHashAlgorithm() const override { return HashAlgorithm::kSHA2_256; }
  std::string GetHint() const override {
    return base64::StdEncoding.EncodeToString(crypto::Sum(crypto::Hash::kSHA256, pub_.MarshalPKIX().value()).value());
  }
  std::string GetKeyAlgorithm() const override { return "ECDSA"; }
  crypto::PublicKey GetPublicKey() const override { return pub_; }
  Result<std::string> GetPublicKeyPem() const override { return crypto::MarshalPublicKeyPEM(pub_); }
  std::string GetSigningAlgorithm() const override { return "PKIX_ECDSA_P256_SHA_256"; }
  Result<SignedData> SignData(const os::Context&, std::span<const uint8_t> data) const override {
    auto digest = crypto::Sum(crypto::Hash::kSHA256, data);
    if (!digest) return std::unexpected(digest.error());
    auto sig = crypto::SignDigest(key_, crypto::Hash::kSHA256, *digest);
    if (!sig) return std::unexpected(sig.error());
    return SignedData{*sig, *digest};
  }

 private:
  crypto::PrivateKey key_;
  crypto::PublicKey pub_;
};

TestKeypair freshKeypair() { return TestKeypair(crypto::GenerateECDSAP256Key().value()); }

ServiceSettings fast(std::string url) {
  ServiceSettings s;
  s.BaseURL = std::move(url);
  s.Timeout = std::chrono::seconds(10);
  s.MinRetryWait = std::chrono::milliseconds(1);
  s.MaxRetryWait = std::chrono::milliseconds(4);
  return s;
}

struct Clients {
  CertificateAuthorityClient CA;
  TransparencyLogClient Log;
  TimestampAuthorityClient TSA;
};

Clients clientsFor(const FakeSigningServices& f) {
  auto client = std::make_shared<http::Client>();
  return {CertificateAuthorityClient(fast(f.CertificateAuthorityURL()), client),
          TransparencyLogClient(fast(f.TransparencyLogURL()), client),
          TimestampAuthorityClient(fast(f.TimestampAuthorityURL()), client)};
}

std::unique_ptr<FakeSigningServices> startServices(testing::ServicesOptions o = {}) {
  auto f = FakeSigningServices::Start(std::move(o));
  if (!f) {
    ADD_FAILURE() << f.error().Text();
    return nullptr;
  }
  return std::move(*f);
}

std::string tokenOf(const FakeSigningServices& f) { return f.Issuer().Mint({}).value(); }

Result<Bundle> keyless(Clients& c, const FakeSigningServices& f, const Keypair& kp, bool withTSA) {
  BundleOptions o;
  o.CertificateAuthority = &c.CA;
  o.IdentityToken = tokenOf(f);
  o.TransparencyLogs = {&c.Log};
  if (withTSA) o.TimestampAuthorities = {&c.TSA};
  return BuildBundle(os::Background(), crypto::AsBytes(kArtifact), kp, o);
}

TEST(SignTest, KeylessBundlesFromTheServicesVerify) {
  for (bool withTSA : {false, true}) {
    for (testing::ServicesOptions names : {testing::ServicesOptions{"dev@example.com", ""},
                                           testing::ServicesOptions{"", "https://ci.example.com/workflow"}}) {
      auto f = startServices(names);
      ASSERT_TRUE(f);
      Clients c = clientsFor(*f);
      TestKeypair kp = freshKeypair();
      auto b = keyless(c, *f, kp, withTSA);
      ASSERT_TRUE(b) << b.error().Text();
      EXPECT_EQ(b->MediaType, kBundleMediaType);
      ASSERT_TRUE(b->Material.Certificate);
      EXPECT_FALSE(b->Material.PublicKeyHint);
      ASSERT_EQ(b->Material.TlogEntries.size(), 1u);
      EXPECT_TRUE(b->Material.TlogEntries[0].Proof);
      EXPECT_TRUE(b->Material.TlogEntries[0].SignedEntryTimestamp);
      EXPECT_EQ(b->Material.RFC3161Timestamps.size(), withTSA ? 1u : 0u);

      // What is written reads back the same, and verifies for the identity the authority certified.
      auto back = ParseBundle(MarshalBundle(*b));
      ASSERT_TRUE(back) << back.error().Text();
      EXPECT_EQ(*back, *b);
      auto root = ParseTrustedRoot(f->TrustedRootJSON().value());
      ASSERT_TRUE(root) << root.error().Text();
      std::string san = names.Email.empty() ? names.URI : names.Email;
      ArtifactPolicy policy{crypto::AsBytes(kArtifact), false, {{f->Issuer().Issuer(), san, std::nullopt}}};
      auto r = Verify(*back, {*root, nullptr}, {1, 1}, policy);
      ASSERT_TRUE(r) << r.error().Text();
      EXPECT_EQ(r->Certificate->SubjectAlternativeName, san);
      EXPECT_EQ(r->Timestamps.size(), withTSA ? 2u : 1u);
    }
  }
}

TEST(SignTest, AKeyedBundleNamesTheKeyAndAsksNoService) {
  TestKeypair kp = freshKeypair();
  auto b = BuildBundle(os::Background(), crypto::AsBytes(kArtifact), kp, {});
  ASSERT_TRUE(b) << b.error().Text();
  EXPECT_EQ(b->Material.PublicKeyHint, kp.GetHint());
  EXPECT_EQ(kp.GetHint().size(), 44u);
  EXPECT_TRUE(b->Material.TlogEntries.empty());
  EXPECT_FALSE(b->Material.Certificate);
  TrustedMaterial m{{}, [&](std::string_view hint) -> std::optional<TrustedKey> {
                      if (hint != kp.GetHint()) return std::nullopt;
                      return TrustedKey{kp.GetPublicKey(), {}};
                    }};
  auto r = Verify(*b, m, {0, 0}, {crypto::AsBytes(kArtifact), true, {}});
  EXPECT_TRUE(r) << r.error().Text();
}

TEST(SignTest, ServerFailuresAreRetriedAndThenReported) {
  auto f = startServices();
  ASSERT_TRUE(f);
  Clients c = clientsFor(*f);
  TestKeypair kp = freshKeypair();

  // Two failures and then the answer: three requests, a bundle.
  f->CueCertificateAuthority({503, "busy", 2});
  auto b = keyless(c, *f, kp, false);
  ASSERT_TRUE(b) << b.error().Text();
  EXPECT_EQ(f->CertificateAuthorityRequests(), 3);

  // Three failures: the retries are spent, the last answer is the error.
  f->CueCertificateAuthority({502, "bad gateway", 3});
  b = keyless(c, *f, kp, false);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Text(), "sigstore: certificate authority: answered status 502: \"bad gateway\"");
  EXPECT_EQ(f->CertificateAuthorityRequests(), 6);

  // A refusal is not retried.
  int logRequests = f->TransparencyLogRequests();
  f->CueTransparencyLog({400, "{\"message\":\"no\"}", 1});
  b = keyless(c, *f, kp, false);
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Text().starts_with("sigstore: transparency log: answered status 400: ")) << b.error().Text();
  EXPECT_EQ(f->TransparencyLogRequests(), logRequests + 1);
  f->CueTimestampAuthority({429, "slow down", 1});
  EXPECT_TRUE(keyless(c, *f, kp, true));
  EXPECT_EQ(f->TimestampAuthorityRequests(), 2);
}

TEST(SignTest, AServiceThatCannotBeReachedFailsClearly) {
  auto client = std::make_shared<http::Client>();
  // Nothing listens on port 1 of the loopback address.
  CertificateAuthorityClient ca(fast("http://127.0.0.1:1"), client);
  auto f = startServices();
  ASSERT_TRUE(f);
  TestKeypair kp = freshKeypair();
  BundleOptions o;
  o.CertificateAuthority = &ca;
  o.IdentityToken = tokenOf(*f);
  auto b = BuildBundle(os::Background(), crypto::AsBytes(kArtifact), kp, o);
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Text().starts_with("sigstore: certificate authority: Post \"http://127.0.0.1:1/api/v2/signingCert\": "))
      << b.error().Text();
  EXPECT_TRUE(b.error().Text().ends_with("(after 3 attempts)")) << b.error().Text();
  EXPECT_EQ(b.error().Text().find(o.IdentityToken), std::string::npos);
}

TEST(SignTest, AnswersThatFailTheirChecksGiveNoBundle) {
  auto f = startServices();
  ASSERT_TRUE(f);
  auto other = testing::Authority::Make(os::WallNow()).value();
  std::string strangerPEM = other.IssueLeaf({.Email = "x@example.com"}).value().Cert.PEM().value();
  auto chainAnswer = [](std::string certs) {
    return R"({"signedCertificateEmbeddedSct":{"chain":{"certificates":[)" + certs + "]}}}";
  };
  auto jsonString = [](std::string s) {
    std::string out = "\"";
    for (char ch : s) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return out + "\"";
  };
  struct Case {
    std::string name;
    std::function<void(FakeSigningServices&)> cue;
    std::string error;  // the start of the error text
  };
  const std::vector<Case> cases = {
      {"ca malformed", [](auto& s) { s.CueCertificateAuthority({200, "{not json", 1}); },
       "sigstore: certificate authority: the answer is not JSON: "},
      {"ca oversized", [](auto& s) { s.CueCertificateAuthority({200, std::string(300 << 10, ' '), 1}); },
       "sigstore: certificate authority: the answer is larger than the cap of 262144 bytes"},
      {"ca chain does not parse", [&](auto& s) { s.CueCertificateAuthority({200, chainAnswer("\"garbage\""), 1}); },
       "sigstore: certificate authority: certificate 0 of the chain does not parse: "},
      {"ca empty chain", [&](auto& s) { s.CueCertificateAuthority({200, chainAnswer(""), 1}); },
       "sigstore: certificate authority: the answer's chain is empty"},
      {"ca no certificate", [](auto& s) { s.CueCertificateAuthority({200, "{}", 1}); },
       "sigstore: certificate authority: the answer carries no signed certificate"},
      {"ca another key", [&](auto& s) { s.CueCertificateAuthority({200, chainAnswer(jsonString(strangerPEM)), 1}); },
       "sigstore: certificate authority: the certificate it issued is not for the key it was asked to certify"},
      {"log malformed", [](auto& s) { s.CueTransparencyLog({201, "[1,2", 1}); },
       "sigstore: transparency log: the answer is not JSON: "},
      {"log two entries", [](auto& s) { s.CueTransparencyLog({201, R"({"a":{},"b":{}})", 1}); },
       "sigstore: transparency log: the answer holds 2 entries, not one"},
      {"log no body", [](auto& s) { s.CueTransparencyLog({201, R"({"a":{"integratedTime":1}})", 1}); },
       "sigstore: transparency log: body is not a string"},
      {"log oversized", [](auto& s) { s.CueTransparencyLog({201, std::string((1 << 20) + 1, ' '), 1}); },
       "sigstore: transparency log: the answer is larger than the cap of 1048576 bytes"},
      {"tsa rejects", [](auto& s) { s.SetTimestampFault(TimestampFault::kRejected); },
       "sigstore: timestamp authority: crypto: timestamp response: status 2"},
      {"tsa wrong nonce", [](auto& s) { s.SetTimestampFault(TimestampFault::kWrongNonce); },
       "sigstore: timestamp authority: the answer's nonce is not the request's"},
      {"tsa wrong imprint", [](auto& s) { s.SetTimestampFault(TimestampFault::kWrongImprint); },
       "sigstore: timestamp authority: the answer stamps another digest than the signature's"},
      {"tsa garbage", [](auto& s) { s.CueTimestampAuthority({200, "not DER", 1, "application/timestamp-reply"}); },
       "sigstore: timestamp authority: crypto: timestamp response: "},
  };
  Clients c = clientsFor(*f);
  for (const Case& tc : cases) {
    tc.cue(*f);
    auto b = keyless(c, *f, freshKeypair(), true);
    f->SetTimestampFault(TimestampFault::kNone);
    ASSERT_FALSE(b) << tc.name;
    EXPECT_TRUE(b.error().Text().starts_with(tc.error)) << tc.name << ": " << b.error().Text();
  }
  // After all that, the services still sign.
  EXPECT_TRUE(keyless(c, *f, freshKeypair(), true));
}

TEST(SignTest, ALogThatRecordsSomethingElseIsRefused) {
  auto f = startServices();
  ASSERT_TRUE(f);
  Clients c = clientsFor(*f);
  // An honest answer for one signature, replayed for the proposal of another.
  BundleOptions o;
  o.TransparencyLogs = {&c.Log};
  TestKeypair kp = freshKeypair();
  auto client = std::make_shared<http::Client>();
  auto req = http::NewRequest(os::Background(), "POST", f->TransparencyLogURL() + "/api/v1/log/entries").value();
  auto sig = kp.SignData(os::Background(), crypto::AsBytes(kArtifact)).value();
  std::string pem = kp.GetPublicKeyPem().value();
  std::string proposal =
      MarshalHashedRekord({"sha256", hex::EncodeToString(sig.Digest), sig.Signature, Bytes(pem.begin(), pem.end())}).value();
  http::SetBytesBody(req, proposal);
  auto resp = client->Do(std::move(req));
  ASSERT_TRUE(resp);
  std::string answer = http::ReadAll(*resp->Body, 1 << 20).value();
  resp->Body->Close();
  f->CueTransparencyLog({201, answer, 1});
  auto b = BuildBundle(os::Background(), crypto::AsBytes(kArtifact), freshKeypair(), o);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Text(),
            "sigstore: transparency log: the entry records another signature, digest or verifier than the one proposed");
}

TEST(SignTest, TheTokenSubjectIsReadWithoutVerifying) {
  auto f = startServices();
  ASSERT_TRUE(f);
  EXPECT_EQ(IdentityTokenSubject(f->Issuer().Mint({.Subject = "12345"}).value()).value(), "12345");
  std::string noSub = base64::RawURLEncoding.EncodeToString(crypto::AsBytes(R"({"iss":"x"})"));
  std::string notJSON = base64::RawURLEncoding.EncodeToString(crypto::AsBytes("[1]"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"secret-token", "the identity token is not a JWS in compact form"},
      {"a.b.c.d", "the identity token is not a JWS in compact form"},
      {"a.!!.c", "the identity token's payload is not base64url"},
      {"a." + notJSON + ".c", "the identity token's payload is not a JSON object"},
      {"a." + noSub + ".c", "the identity token names no subject"},
  };
  for (const auto& [token, error] : cases) {
    auto s = IdentityTokenSubject(token);
    ASSERT_FALSE(s) << token;
    EXPECT_EQ(s.error().Text(), error);
  }
  // The certificate authority is not asked when the token has no subject.
  auto client = std::make_shared<http::Client>();
  CertificateAuthorityClient ca(fast(f->CertificateAuthorityURL()), client);
  auto chain = ca.GetCertificate(os::Background(), freshKeypair(), "secret-token");
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.error().Text(), "sigstore: certificate authority: the identity token is not a JWS in compact form");
  EXPECT_EQ(f->CertificateAuthorityRequests(), 0);
}

TEST(SignTest, KeyFilesReadInEveryFormTheSignerTakes) {
  crypto::PrivateKey key = crypto::GenerateECDSAP256Key().value();
  std::string sec1 = crypto::MarshalPrivateKeyPEM(key).value();
  auto pkcs8 = testsupport::RunWithInput("openssl pkcs8 -topk8 -nocrypt", sec1);
  auto sealed = testsupport::RunWithInput("openssl pkcs8 -topk8 -v2 aes-256-cbc -passout pass:open-sesame", sec1);
  ASSERT_TRUE(pkcs8 && sealed);
  PassFunc right = [] { return Result<std::string>("open-sesame"); };
  PassFunc wrong = [] { return Result<std::string>("open-barley"); };
  PassFunc failing = [] { return Result<std::string>(std::unexpected(New("no terminal"))); };
  for (const std::string& pem : {sec1, *pkcs8}) {
    auto k = UnmarshalPEMToPrivateKey(pem, nullptr);
    ASSERT_TRUE(k) << k.error().Text();
    EXPECT_EQ(k->Public().value(), key.Public().value());
  }
  auto k = UnmarshalPEMToPrivateKey(*sealed, right);
  ASSERT_TRUE(k) << k.error().Text();
  EXPECT_EQ(k->Public().value(), key.Public().value());
  EXPECT_EQ(UnmarshalPEMToPrivateKey(*sealed, nullptr).error().Text(),
            "the private key is encrypted and no pass-phrase function was given");
  auto bad = UnmarshalPEMToPrivateKey(*sealed, wrong);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("crypto: decrypt private key: ")) << bad.error().Text();
  EXPECT_EQ(bad.error().Text().find("open-barley"), std::string::npos);
  EXPECT_EQ(UnmarshalPEMToPrivateKey(*sealed, failing).error().Text(), "reading the pass-phrase: no terminal");
  EXPECT_EQ(UnmarshalPEMToPrivateKey("not a key", nullptr).error().Text(), "PEM decoding failed");
  EXPECT_EQ(UnmarshalPEMToPrivateKey(crypto::MarshalPublicKeyPEM(key.Public().value()).value(), nullptr).error().Text(),
            "unknown private key PEM file type: PUBLIC KEY");
}

}  // namespace
}  // namespace vorlane::sigstore
