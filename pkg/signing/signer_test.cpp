#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "pkg/egress/egress.h"
#include "pkg/signing/signing.h"
#include "platform/base/base64.h"
#include "platform/crypto/pem.h"
#include "platform/os/fs.h"
#include "platform/sigstore/testing/services.h"
#include "platform/testsupport/peer.h"

namespace vorlane::signing {
namespace {

using sigstore::testing::Cue;
using sigstore::testing::FakeGitHubActionsEndpoint;
using sigstore::testing::FakeSigningServices;

const std::string kDigest = "sha256:" + std::string(64, 'd');
const std::string kOther = "sha256:" + std::string(64, 'f');

std::span<const uint8_t> bytesOf(const std::string& s) { return crypto::AsBytes(s); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string sec1P256() { return crypto::MarshalPrivateKeyPEM(crypto::GenerateECDSAP256Key().value()).value(); }

// A scratch directory removed with the value.
struct Scratch {
  Scratch() : dir(os::MkdirTemp("", "signing-*").value()) {}
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string write(const std::string& name, std::string_view data) const {
    std::string path = dir + "/" + name;
    EXPECT_FALSE(os::WriteFile(path, data, 0600));
    return path;
  }
  std::string dir;
};

std::string run(const std::string& command) {
  auto out = testsupport::RunWithInput(command + " 2>/dev/null", "");
  return out ? *out : "(failed)";
}

TEST(KeyedSignerTest, OnlyAHeldP256KeyLoads) {
  std::string sec1 = sec1P256();
  auto pkcs8 = testsupport::RunWithInput("openssl pkcs8 -topk8 -nocrypt", sec1);
  auto sealed = testsupport::RunWithInput("openssl pkcs8 -topk8 -v2 aes-256-cbc -passout pass:hunter22", sec1);
  auto p384 = testsupport::RunWithInput("openssl ecparam -name secp384r1 -genkey -noout", "");
  auto rsa = testsupport::RunWithInput("openssl genrsa 2048 2>/dev/null", "");
  ASSERT_TRUE(pkcs8 && sealed && p384 && rsa);
  sigstore::PassFunc pass = [] { return Result<std::string>("hunter22"); };
  for (const std::string* pem : {&sec1, &*pkcs8, &*sealed}) {
    auto s = LoadKeyedSigner(bytesOf(*pem), pass);
    ASSERT_TRUE(s) << s.error().Text();
    EXPECT_TRUE(textOf(s->PublicKeyPEM()).starts_with("-----BEGIN PUBLIC KEY-----"));
  }
  struct Case {
    std::string name, pem;
    sigstore::PassFunc pass;
    std::string error;
    bool unsupported;
  };
  const std::vector<Case> cases = {
      {"rsa", *rsa, nullptr, "signing: unsupported held-key type: held key is an RSA key, want ECDSA P-256", true},
      {"p-384", *p384, nullptr, "signing: unsupported held-key type: held key is an ECDSA key on curve P-384, want ECDSA P-256",
       true},
      {"not a key", "hello", nullptr, "signing: parse private key: PEM decoding failed", false},
      {"a public key", crypto::MarshalPublicKeyPEM(crypto::GenerateECDSAP256Key().value().Public().value()).value(), nullptr,
       "signing: parse private key: unknown private key PEM file type: PUBLIC KEY", false},
      {"encrypted without its pass-phrase", *sealed, nullptr,
       "signing: parse private key: the private key is encrypted and no pass-phrase function was given", false},
  };
  for (const Case& c : cases) {
    auto s = LoadKeyedSigner(bytesOf(c.pem), c.pass);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().Text(), c.error) << c.name;
    EXPECT_EQ(Is(s.error(), ErrUnsupportedKey()), c.unsupported) << c.name;
  }
  // A wrong pass-phrase is refused without being repeated.
  auto wrong = LoadKeyedSigner(bytesOf(*sealed), [] { return Result<std::string>("letmein99"); });
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().Text().starts_with("signing: parse private key: crypto: decrypt private key: "));
  EXPECT_EQ(wrong.error().Text().find("letmein99"), std::string::npos);
}

TEST(KeyedSignerTest, BundlesVerifyAndOpenSSLAgrees) {
  std::string keyPEM = sec1P256();
  KeyedSigner s = LoadKeyedSigner(bytesOf(keyPEM), nullptr).value();
  std::string pub = textOf(s.PublicKeyPEM());
  auto one = s.Sign(os::Background(), kDigest);
  auto two = s.Sign(os::Background(), kDigest);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->MediaType, "application/vnd.dev.sigstore.bundle.v0.3+json");
  // Both verify; ECDSA draws randomness, so they differ.
  EXPECT_FALSE(VerifyKeyedBundle(one->Bundle, pub, kDigest));
  EXPECT_FALSE(VerifyKeyedBundle(two->Bundle, pub, kDigest));
  EXPECT_NE(one->Bundle, two->Bundle);
  EXPECT_FALSE(CarriesLogTime(one->Bundle));
  auto b = LoadBundle(one->Bundle).value();
  EXPECT_TRUE(b.Material.PublicKeyHint);
  EXPECT_TRUE(b.Material.TlogEntries.empty());
  EXPECT_TRUE(b.Material.RFC3161Timestamps.empty());
  EXPECT_EQ(b.Material.PublicKeyHint->size(), 44u);

  // The copy handed out leaves the signer's own key alone.
  Bytes copy = s.PublicKeyPEM();
  copy[30] ^= 1;
  EXPECT_EQ(textOf(s.PublicKeyPEM()), pub);

  Scratch dir;
  std::string pubPath = dir.write("pub.pem", pub);
  std::string msgPath = dir.write("digest.txt", kDigest);
  std::string sigPath = dir.write("sig.der", textOf(b.Message->Signature));
  EXPECT_EQ(run("openssl dgst -sha256 -verify " + pubPath + " -signature " + sigPath + " " + msgPath), "Verified OK\n");
  auto payloadSig = s.SignPayload(bytesOf("any payload"));
  ASSERT_TRUE(payloadSig);
  std::string payloadPath = dir.write("payload", "any payload");
  std::string payloadSigPath = dir.write("payload.sig", textOf(*payloadSig));
  EXPECT_EQ(run("openssl dgst -sha256 -verify " + pubPath + " -signature " + payloadSigPath + " " + payloadPath),
            "Verified OK\n");
  // The held key is needed offline too: keyed signing asks nothing of the network.
  EXPECT_TRUE(s.Sign(os::Background(), kOther));
}

struct Keyless {
  std::unique_ptr<FakeSigningServices> Services;
  std::string RootPath;
  Scratch Dir;
};

std::unique_ptr<Keyless> startKeyless(sigstore::testing::ServicesOptions o = {}) {
  auto k = std::make_unique<Keyless>();
  auto s = FakeSigningServices::Start(std::move(o));
  if (!s) {
    ADD_FAILURE() << s.error().Text();
    return nullptr;
  }
  k->Services = std::move(*s);
  k->RootPath = k->Dir.write("trusted_root.json", k->Services->TrustedRootJSON().value());
  return k;
}

KeylessServiceSettings fastServices() {
  KeylessServiceSettings s;
  for (sigstore::ServiceSettings* x : {&s.CertificateAuthority, &s.TransparencyLog, &s.TimestampAuthority}) {
    x->Timeout = std::chrono::seconds(10);
    x->MinRetryWait = std::chrono::milliseconds(1);
    x->MaxRetryWait = std::chrono::milliseconds(2);
  }
  return s;
}

KeylessSigner signerFor(const FakeSigningServices& f, bool withTSA) {
  KeylessSigner s;
  s.TokenSource = StaticIdentityToken(f.Issuer().Mint({}).value());
  s.FulcioURL = f.CertificateAuthorityURL();
  s.RekorURL = f.TransparencyLogURL();
  if (withTSA) s.TimestampURL = f.TimestampAuthorityURL();
  s.Services = fastServices();
  return s;
}

TEST(KeylessSignerTest, BundlesFromTheServicesVerify) {
  for (bool withTSA : {false, true}) {
    auto k = startKeyless();
    ASSERT_TRUE(k);
    const FakeSigningServices& f = *k->Services;
    auto signed_ = signerFor(f, withTSA).Sign(os::Background(), kDigest);
    ASSERT_TRUE(signed_) << signed_.error().Text();
    EXPECT_EQ(signed_->MediaType, kBundleMediaType);
    EXPECT_TRUE(CarriesLogTime(signed_->Bundle));
    auto b = LoadBundle(signed_->Bundle).value();
    ASSERT_EQ(b.Material.TlogEntries.size(), 1u);
    EXPECT_TRUE(b.Material.TlogEntries[0].Proof);
    EXPECT_EQ(b.Material.RFC3161Timestamps.size(), withTSA ? 1u : 0u);

    auto material = TrustedMaterialFromRootPath(k->RootPath);
    ASSERT_TRUE(material) << material.error().Text();
    auto answer = VerifyKeylessBundle(signed_->Bundle, *material, {{"dev@example.com", "", f.Issuer().Issuer()}}, kDigest);
    ASSERT_TRUE(answer) << answer.error().Text();
    EXPECT_EQ(answer->Identity, "dev@example.com");
    EXPECT_EQ(answer->Issuer, f.Issuer().Issuer());
    EXPECT_EQ(answer->LogTime.Unix, b.Material.TlogEntries[0].IntegratedTime);
    // Held to the artifact it was made for.
    EXPECT_TRUE(Is(VerifyKeylessBundle(signed_->Bundle, *material, {{"dev@example.com", "", f.Issuer().Issuer()}},
                                       kOther)
                       .error(),
                   ErrSignatureVerificationFailed()));
  }
  // A URI identity (a CI workflow) works the same way.
  auto k = startKeyless({"", "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main"});
  ASSERT_TRUE(k);
  auto signed_ = signerFor(*k->Services, true).Sign(os::Background(), kDigest);
  ASSERT_TRUE(signed_) << signed_.error().Text();
  auto answer = VerifyKeylessBundle(signed_->Bundle, TrustedMaterialFromRootPath(k->RootPath).value(),
                                    {{"", "^https://github.com/acme/", k->Services->Issuer().Issuer()}}, kDigest);
  ASSERT_TRUE(answer) << answer.error().Text();
  EXPECT_EQ(answer->Identity, "https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main");
}

TEST(KeylessSignerTest, OpenSSLAgreesWithTheTimestampAndTheChain) {
  auto k = startKeyless();
  ASSERT_TRUE(k);
  const FakeSigningServices& f = *k->Services;
  auto signed_ = signerFor(f, true).Sign(os::Background(), kDigest);
  ASSERT_TRUE(signed_) << signed_.error().Text();
  auto b = LoadBundle(signed_->Bundle).value();
  ASSERT_EQ(b.Material.RFC3161Timestamps.size(), 1u);
  const Scratch& dir = k->Dir;

  std::string respPath = dir.write("ts.der", textOf(b.Material.RFC3161Timestamps[0]));
  std::string sigPath = dir.write("sig.bin", textOf(b.Message->Signature));
  std::string tsaRoot = dir.write("tsa-root.pem", f.TSARoot().PEM().value());
  EXPECT_EQ(run("openssl ts -verify -in " + respPath + " -data " + sigPath + " -CAfile " + tsaRoot), "Verification: OK\n");

  auto leaf = crypto::ParseCertificate(*b.Material.Certificate).value();
  std::vector<crypto::Certificate> chain = f.CAChain();
  std::string leafPath = dir.write("leaf.pem", leaf.PEM().value());
  std::string interPath = dir.write("intermediate.pem", chain[0].PEM().value());
  std::string rootPath = dir.write("root.pem", chain[1].PEM().value());
  std::string logTime = std::to_string(b.Material.TlogEntries[0].IntegratedTime);
  EXPECT_EQ(run("openssl verify -attime " + logTime + " -CAfile " + rootPath + " -untrusted " + interPath +
                " " + leafPath),
            leafPath + ": OK\n");
  // A leaf lives ten minutes: an hour after the log time it no longer verifies.
  std::string later = std::to_string(b.Material.TlogEntries[0].IntegratedTime + 3600);
  EXPECT_NE(run("openssl verify -attime " + later + " -CAfile " + rootPath + " -untrusted " + interPath + " " + leafPath),
            leafPath + ": OK\n");
  EXPECT_EQ(leaf.NotAfter().Unix - leaf.NotBefore().Unix, 600);
}

TEST(KeylessSignerTest, RefusalsComeBeforeAnyoneIsAsked) {
  auto k = startKeyless();
  ASSERT_TRUE(k);
  const FakeSigningServices& f = *k->Services;
  std::atomic<int> asked{0};
  auto counting = [&asked](std::string token) -> IdentityTokenSource {
    return [&asked, token](const os::Context&) -> Result<std::string> {
      asked++;
      return token;
    };
  };
  workspaceconfig::Config offline;
  offline.Offline = true;

  struct Case {
    std::string name;
    std::function<void(KeylessSigner&)> change;
    std::string error;
    bool live;  // keyless-signing-requires-network
    bool offline;
    int asked;
  };
  const std::vector<Case> cases = {
      {"no source", [](KeylessSigner& s) { s.TokenSource = nullptr; },
       "signing: keyless signing requires a live identity provider, Fulcio, and Rekor: an identity token source is required",
       true, false, 0},
      {"no source, offline", [&](KeylessSigner& s) { s.TokenSource = nullptr; s.Config = offline; },
       "signing: keyless signing requires a live identity provider, Fulcio, and Rekor: an identity token source is required",
       true, false, 0},
      {"offline", [&](KeylessSigner& s) { s.Config = offline; }, "signing: keyless: " + egress::ErrOfflineEgress().Text(),
       false, true, 0},
      {"no certificate authority address", [](KeylessSigner& s) { s.FulcioURL.clear(); },
       "signing: keyless: no certificate authority address is set; set fulcio_url in the signing settings", false, false, 0},
      {"no log address", [](KeylessSigner& s) { s.RekorURL.clear(); },
       "signing: keyless: no transparency log address is set; set rekor_url in the signing settings", false, false, 0},
      {"empty token", [&](KeylessSigner& s) { s.TokenSource = counting(""); },
       "signing: keyless signing requires a live identity provider, Fulcio, and Rekor: an identity token is required",
       true, false, 1},
      {"failing source",
       [](KeylessSigner& s) {
         s.TokenSource = [](const os::Context&) -> Result<std::string> { return std::unexpected(New("no browser")); };
       },
       "signing: identity token: no browser", false, false, 0},
      {"log address not http", [](KeylessSigner& s) { s.RekorURL = "ftp://log.example.com"; },
       "signing: transparency log client: \"ftp://log.example.com\" is not an http or https address", false, false, 1},
  };
  for (const Case& c : cases) {
    asked = 0;
    KeylessSigner s = signerFor(f, true);
    s.TokenSource = counting(f.Issuer().Mint({}).value());
    c.change(s);
    auto r = s.Sign(os::Background(), kDigest);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Text(), c.error) << c.name;
    EXPECT_EQ(Is(r.error(), ErrKeylessLive()), c.live) << c.name;
    EXPECT_EQ(Is(r.error(), egress::ErrOfflineEgress()), c.offline) << c.name;
    EXPECT_EQ(asked.load(), c.asked) << c.name;
  }
  EXPECT_EQ(f.CertificateAuthorityRequests(), 0);
  EXPECT_EQ(f.TransparencyLogRequests(), 0);
}

TEST(KeylessSignerTest, ServiceFailuresAreClearAndNeverQuoteTheToken) {
  auto k = startKeyless();
  ASSERT_TRUE(k);
  FakeSigningServices& f = *k->Services;
  std::string token = f.Issuer().Mint({}).value();
  KeylessSigner s = signerFor(f, true);
  s.TokenSource = StaticIdentityToken(token);

  // Retried through two failures, then signed.
  f.CueCertificateAuthority({503, "unavailable", 2});
  EXPECT_TRUE(s.Sign(os::Background(), kDigest));
  EXPECT_EQ(f.CertificateAuthorityRequests(), 3);

  struct Case {
    std::string name;
    std::function<void()> cue;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"ca refuses", [&] { f.CueCertificateAuthority({401, R"({"message":"bad token"})", 1}); },
       "signing: keyless bundle: sigstore: certificate authority: answered status 401: "},
      {"ca echoes the token", [&] { f.CueCertificateAuthority({400, "bad request: " + token, 1}); },
       "signing: keyless bundle: sigstore: certificate authority: answered status 400: \"bad request: [redacted]\""},
      {"ca down", [&] { f.CueCertificateAuthority({500, "down", 3}); },
       "signing: keyless bundle: sigstore: certificate authority: answered status 500: \"down\""},
      {"log malformed", [&] { f.CueTransparencyLog({201, "{", 1}); },
       "signing: keyless bundle: sigstore: transparency log: the answer is not JSON: "},
      {"tsa not granted", [&] { f.SetTimestampFault(sigstore::testing::TimestampFault::kRejected); },
       "signing: keyless bundle: sigstore: timestamp authority: crypto: timestamp response: status 2"},
  };
  for (const Case& c : cases) {
    c.cue();
    auto r = s.Sign(os::Background(), kDigest);
    f.SetTimestampFault(sigstore::testing::TimestampFault::kNone);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().Text().starts_with(c.prefix)) << c.name << ": " << r.error().Text();
    EXPECT_EQ(r.error().Text().find(token), std::string::npos) << c.name;
  }

  // Nothing listens: a clear error naming the address.
  s.FulcioURL = "http://127.0.0.1:1";
  auto r = s.Sign(os::Background(), kDigest);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with(
      "signing: keyless bundle: sigstore: certificate authority: Post \"http://127.0.0.1:1/api/v2/signingCert\": "))
      << r.error().Text();
  EXPECT_EQ(r.error().Text().find(token), std::string::npos);
}

// An environment the test gives.
EnvironmentLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(IdentityTokenTest, TheFirstSourceThatYieldsWins) {
  const std::string url = "http://127.0.0.1:1/token";
  struct Case {
    std::string name;
    std::string explicitToken;
    std::map<std::string, std::string> env;
    std::string token;  // empty: the ambient source is chosen
  };
  const std::vector<Case> cases = {
      {"explicit over everything", "explicit",
       {{"VORLANE_IDENTITY_TOKEN", "v"}, {"SIGSTORE_ID_TOKEN", "s"}, {"ACTIONS_ID_TOKEN_REQUEST_URL", url},
        {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "r"}},
       "explicit"},
      {"VORLANE_IDENTITY_TOKEN over GitHub Actions", "",
       {{"VORLANE_IDENTITY_TOKEN", "v"}, {"SIGSTORE_ID_TOKEN", "s"}, {"ACTIONS_ID_TOKEN_REQUEST_URL", url},
        {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "r"}},
       "v"},
      {"GitHub Actions over SIGSTORE_ID_TOKEN", "",
       {{"SIGSTORE_ID_TOKEN", "s"}, {"ACTIONS_ID_TOKEN_REQUEST_URL", url}, {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "r"}},
       ""},
      {"only the request address: not ambient", "", {{"SIGSTORE_ID_TOKEN", "s"}, {"ACTIONS_ID_TOKEN_REQUEST_URL", url}}, "s"},
  };
  int acquirerCalls = 0;
  InteractiveIdentityTokenAcquirer acquirer = [&]() -> Result<AcquiredIdentityToken> {
    acquirerCalls++;
    return AcquiredIdentityToken{"interactive", true};
  };
  for (const Case& c : cases) {
    auto r = ResolveIdentityToken(c.explicitToken, envOf(c.env), nullptr, nullptr, acquirer, {});
    ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
    EXPECT_EQ(r->Token, c.token) << c.name;
    EXPECT_EQ(static_cast<bool>(r->Source), c.token.empty()) << c.name;
  }
  EXPECT_EQ(acquirerCalls, 0);

  // Then the acquirer: its token, its error unchanged, or on to the refusal.
  auto r = ResolveIdentityToken("", envOf({}), nullptr, nullptr, acquirer, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Token, "interactive");
  Error browser = New("the browser flow was cancelled");
  r = ResolveIdentityToken("", envOf({}), nullptr, nullptr, [&]() -> Result<AcquiredIdentityToken> {
    return std::unexpected(browser);
  }, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), browser);
  r = ResolveIdentityToken("", envOf({}), nullptr, nullptr,
                           []() -> Result<AcquiredIdentityToken> { return AcquiredIdentityToken{"", false}; },
                           {.SharedInputsNotConsulted = true});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "keyless signing needs an identity token: nothing supplied one");
  EXPECT_FALSE(Is(r.error(), ErrKeylessLive()));
  // No environment lookup at all reads as an empty environment.
  EXPECT_EQ(ResolveIdentityToken("t", nullptr, nullptr, nullptr, nullptr, {}).value().Token, "t");
}

TEST(IdentityTokenTest, TheRefusalSaysWhatWasAbsent) {
  struct Case {
    IdentityTokenSupply supply;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"no --identity-token was passed", "", "pass --identity-token", false},
       "keyless signing needs an identity token: no --identity-token was passed, no VORLANE_IDENTITY_TOKEN or "
       "SIGSTORE_ID_TOKEN is exported, and no ambient GitHub Actions OIDC endpoint is available; on GitHub Actions the "
       "workflow OIDC token is used automatically, otherwise export one of those variables (for example a CI workflow "
       "OIDC token) or pass --identity-token"},
      {{"", "", "", false},
       "keyless signing needs an identity token: no VORLANE_IDENTITY_TOKEN or SIGSTORE_ID_TOKEN is exported, and no "
       "ambient GitHub Actions OIDC endpoint is available; on GitHub Actions the workflow OIDC token is used "
       "automatically, otherwise export one of those variables (for example a CI workflow OIDC token)"},
      {{"", "", "", true}, "keyless signing needs an identity token: nothing supplied one"},
      {{"no 'identity_token' was sent", "the server cannot open a browser", "send one", true},
       "keyless signing needs an identity token: no 'identity_token' was sent, and the server cannot open a browser; send "
       "one"},
  };
  for (const Case& c : cases) EXPECT_EQ(noIdentityTokenRefusal(c.supply).Text(), c.text);
  EXPECT_EQ(joinWithFinalAnd({}), "");
  EXPECT_EQ(joinWithFinalAnd({"a"}), "a");
  EXPECT_EQ(joinWithFinalAnd({"a", "b"}), "a, and b");
  EXPECT_EQ(joinWithFinalAnd({"a", "b", "c"}), "a, b, and c");
}

TEST(IdentityTokenTest, TheAmbientEndpointIsAskedForSigstore) {
  FakeGitHubActionsEndpoint endpoint("request-token", "the-id-token");
  ASSERT_FALSE(endpoint.StartError());
  auto client = egress::HTTPClient(workspaceconfig::Config{}).value();
  auto env = envOf({{"ACTIONS_ID_TOKEN_REQUEST_URL", endpoint.RequestURL()}, {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "request-token"}});
  std::vector<std::string> checked;
  IdentityTokenCheck check = [&](std::string_view t) -> Error {
    checked.emplace_back(t);
    return nullptr;
  };
  auto resolved = ResolveIdentityToken("", env, check, client, nullptr, {});
  ASSERT_TRUE(resolved);
  ASSERT_TRUE(resolved->Source);
  EXPECT_EQ(endpoint.Requests(), 0);  // asked only when the signer asks
  auto token = resolved->Source(os::Background());
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_EQ(*token, "the-id-token");
  EXPECT_EQ(endpoint.LastQuery(), "api-version=2.0&audience=sigstore");
  EXPECT_EQ(checked, std::vector<std::string>{"the-id-token"});
  // Asked again each time.
  EXPECT_TRUE(resolved->Source(os::Background()));
  EXPECT_EQ(endpoint.Requests(), 2);

  Error refusedToken = New("the token is for another repository");
  auto failing = AmbientGitHubActionsSource(client, env, [&](std::string_view) { return refusedToken; });
  EXPECT_EQ(failing(os::Background()).error(), refusedToken);

  const std::string kPrefix = "github actions ambient identity token: ";
  endpoint.CueAnswer({403, std::string(3000, 'x'), 1, "text/plain"});
  auto forbidden = AmbientGitHubActionsSource(client, env, nullptr)(os::Background());
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(forbidden.error().Text(), kPrefix + "endpoint returned status 403: " + std::string(2048, 'x'));
  endpoint.CueAnswer({200, R"({"value":""})", 1});
  EXPECT_EQ(AmbientGitHubActionsSource(client, env, nullptr)(os::Background()).error().Text(),
            kPrefix + "endpoint returned an empty token value");
  endpoint.CueAnswer({200, R"({"count":0})", 1});
  EXPECT_EQ(AmbientGitHubActionsSource(client, env, nullptr)(os::Background()).error().Text(),
            kPrefix + "endpoint returned an empty token value");
  endpoint.CueAnswer({200, "not json", 1});
  EXPECT_TRUE(AmbientGitHubActionsSource(client, env, nullptr)(os::Background())
                  .error()
                  .Text()
                  .starts_with(kPrefix + "decode response: "));
  auto wrongBearer = envOf({{"ACTIONS_ID_TOKEN_REQUEST_URL", endpoint.RequestURL()}, {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "guess"}});
  EXPECT_TRUE(AmbientGitHubActionsSource(client, wrongBearer, nullptr)(os::Background())
                  .error()
                  .Text()
                  .starts_with(kPrefix + "endpoint returned status 401: "));

  // Offline (no client), a variable gone, an address that does not parse.
  auto offline = AmbientGitHubActionsSource(nullptr, env, nullptr)(os::Background());
  ASSERT_FALSE(offline);
  EXPECT_TRUE(Is(offline.error(), egress::ErrOfflineEgress()));
  EXPECT_TRUE(offline.error().Text().starts_with(kPrefix + "egress: network access refused"));
  EXPECT_EQ(AmbientGitHubActionsSource(client, envOf({{"ACTIONS_ID_TOKEN_REQUEST_URL", endpoint.RequestURL()}}), nullptr)(
                os::Background())
                .error()
                .Text(),
            kPrefix + "both ACTIONS_ID_TOKEN_REQUEST_URL and ACTIONS_ID_TOKEN_REQUEST_TOKEN must be set");
  auto badURL = envOf({{"ACTIONS_ID_TOKEN_REQUEST_URL", "http://[::1"}, {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "r"}});
  EXPECT_TRUE(AmbientGitHubActionsSource(client, badURL, nullptr)(os::Background())
                  .error()
                  .Text()
                  .starts_with(kPrefix + "parse ACTIONS_ID_TOKEN_REQUEST_URL: "));
}

TEST(IdentityTokenTest, AmbientTokensSignKeyless) {
  auto k = startKeyless();
  ASSERT_TRUE(k);
  FakeGitHubActionsEndpoint endpoint("request-token", k->Services->Issuer().Mint({}).value());
  ASSERT_FALSE(endpoint.StartError());
  auto env = envOf({{"ACTIONS_ID_TOKEN_REQUEST_URL", endpoint.RequestURL()}, {"ACTIONS_ID_TOKEN_REQUEST_TOKEN", "request-token"}});
  auto resolved = ResolveIdentityToken("", env, nullptr, egress::HTTPClient(workspaceconfig::Config{}).value(), nullptr, {});
  ASSERT_TRUE(resolved && resolved->Source);
  KeylessSigner s = signerFor(*k->Services, false);
  s.TokenSource = resolved->Source;
  auto signed_ = s.Sign(os::Background(), kDigest);
  ASSERT_TRUE(signed_) << signed_.error().Text();
  EXPECT_TRUE(VerifyKeylessBundle(signed_->Bundle, TrustedMaterialFromRootPath(k->RootPath).value(),
                                  {{"dev@example.com", "", k->Services->Issuer().Issuer()}}, kDigest));
}

TEST(SigningConcurrency, SignOnSeveralThreadsAtOnce) {
  auto k = startKeyless();
  ASSERT_TRUE(k);
  KeyedSigner keyed = LoadKeyedSigner(bytesOf(sec1P256()), nullptr).value();
  KeylessSigner keyless = signerFor(*k->Services, true);
  TrustedMaterial material = TrustedMaterialFromRootPath(k->RootPath).value();
  std::string pub = textOf(keyed.PublicKeyPEM());
  constexpr int kThreads = 4;
  std::vector<std::string> failures(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([&, t] {
        std::string digest = "sha256:" + std::string(63, 'e') + std::to_string(t);
        for (int i = 0; i < 2; i++) {
          auto a = keyed.Sign(os::Background(), digest);
          if (!a || VerifyKeyedBundle(a->Bundle, pub, digest)) failures[t] += "keyed; ";
          auto b = keyless.Sign(os::Background(), digest);
          if (!b) {
            failures[t] += b.error().Text() + "; ";
            continue;
          }
          auto v = VerifyKeylessBundle(b->Bundle, material, {{"dev@example.com", "", k->Services->Issuer().Issuer()}}, digest);
          if (!v) failures[t] += v.error().Text() + "; ";
        }
      });
    }
  }
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
}  // namespace vorlane::signing
