#include "internal/registryindex/marker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/egress/egress.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/remote.h"
#include "platform/crypto/key.h"
#include "platform/crypto/pem.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/fs.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/testing/authority.h"
#include "platform/sigstore/testing/services.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::registryindex {
namespace {

using workspaceconfig::Config;
using workspaceconfig::RegistryConfig;

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(LaterMarkerTest, Order) {
  const os::Time t1{100, 0, 0}, t2{200, 0, 0}, zero{};
  EXPECT_TRUE(LaterMarker(true, t1, "a", false, zero, "z"));   // dated beats undated
  EXPECT_FALSE(LaterMarker(false, zero, "z", true, t1, "a"));
  EXPECT_TRUE(LaterMarker(true, t2, "a", true, t1, "z"));      // later time
  EXPECT_FALSE(LaterMarker(true, t1, "z", true, t2, "a"));
  EXPECT_TRUE(LaterMarker(true, t1, "b", true, t1, "a"));      // equal: greater key
  EXPECT_FALSE(LaterMarker(true, t1, "a", true, t1, "b"));
  EXPECT_TRUE(LaterMarker(false, zero, "2.0.0", false, zero, "1.0.0"));  // version texts as keys
}

// Debian's docker-registry behind a fault proxy, the signing fakes, and a held key.
class Markers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!registrytest::LocalRegistry::Available()) return;
    registry = new registrytest::LocalRegistry();
    proxy = new registrytest::FaultProxy(registry->Host());
  }
  static void TearDownTestSuite() {
    delete proxy;
    delete registry;
    proxy = nullptr;
    registry = nullptr;
  }
  void SetUp() override {
    VORLANE_REQUIRE_PEER(registry != nullptr, "docker-registry", testsupport::FromDebian("docker-registry"));
    ASSERT_FALSE(registry->StartError()) << registry->StartError().Text();
    ASSERT_FALSE(proxy->StartError());
    tmp = os::MkdirTemp("", "markers-*").value();
    auto services = sigstore::testing::FakeSigningServices::Start();
    ASSERT_TRUE(services) << services.error().Text();
    fakes = std::move(*services);
    rootPath = tmp + "/trusted_root.json";
    ASSERT_FALSE(os::WriteFile(rootPath, fakes->TrustedRootJSON().value(), 0644));
    auto k = crypto::GenerateECDSAP256Key();
    ASSERT_TRUE(k);
    auto pem = crypto::MarshalPrivateKeyPEM(*k);
    ASSERT_TRUE(pem);
    auto keyedSigner = signing::LoadKeyedSigner(bytesOf(*pem), nullptr);
    ASSERT_TRUE(keyedSigner) << keyedSigner.error().Text();
    keyed.emplace(std::move(*keyedSigner));
    const Bytes pub = keyed->PublicKeyPEM();
    publicPEM.assign(pub.begin(), pub.end());
    keyless.TokenSource = signing::StaticIdentityToken(fakes->Issuer().Mint({}).value());
    keyless.FulcioURL = fakes->CertificateAuthorityURL();
    keyless.RekorURL = fakes->TransparencyLogURL();
    for (auto* s : {&keyless.Services.CertificateAuthority, &keyless.Services.TransparencyLog}) {
      s->MinRetryWait = std::chrono::milliseconds(1);
      s->MaxRetryWait = std::chrono::milliseconds(2);
    }
  }
  void TearDown() override {
    if (!tmp.empty()) (void)os::RemoveAll(tmp);
  }

  static std::shared_ptr<http::Client> client() { return *egress::HTTPClient(Config{}); }
  // The repository as seen through host (the proxy or the registry itself).
  oci::RemoteRepository repo(const std::string& host, const std::string& name) {
    auto r = oci::NewRemoteRepository(host + "/markers/" + name, client());
    EXPECT_TRUE(r) << r.error().Text();
    return *r;
  }
  std::string publish(const std::string& name, const std::string& tag = "1.0.0") {
    auto digest = oci::Push(os::Background(), *repo(registry->Host(), name), tag,
                            "application/vnd.vorlane.component.v1beta1+yaml", std::nullopt,
                            bytesOf("kind: Component\nmetadata:\n  name: " + name + "\n"));
    EXPECT_TRUE(digest) << digest.error().Text();
    return *digest;
  }
  // An unsigned marker referrer of the subject.
  ocidist::Descriptor marker(const std::string& name, const std::string& subject, deprecation::Marker m) {
    auto bytes = deprecation::Marshal(m).value();
    auto d = oci::AttachReferrer(os::Background(), *repo(registry->Host(), name), subject, deprecation::kMediaType,
                                 bytesOf(bytes));
    EXPECT_TRUE(d) << d.error().Text();
    return *d;
  }
  std::vector<ocidist::Descriptor> listMarkers(const std::string& host, const std::string& name,
                                               const std::string& subject) {
    auto l = oci::ListReferrers(os::Background(), *repo(host, name), subject, deprecation::kMediaType);
    EXPECT_TRUE(l) << l.error().Text();
    return l ? *l : std::vector<ocidist::Descriptor>{};
  }
  RegistryConfig policy() const {
    RegistryConfig p;
    p.Host = registry->Host();
    p.TrustedRoot = rootPath;
    return p;
  }
  Config config() const {
    Config c;
    c.Registries = {policy()};
    return c;
  }

  static registrytest::LocalRegistry* registry;
  static registrytest::FaultProxy* proxy;
  std::string tmp, rootPath, publicPEM;
  std::unique_ptr<sigstore::testing::FakeSigningServices> fakes;
  std::optional<signing::KeyedSigner> keyed;
  signing::KeylessSigner keyless;
};
registrytest::LocalRegistry* Markers::registry = nullptr;
registrytest::FaultProxy* Markers::proxy = nullptr;

TEST_F(Markers, AttachSignedMarkerKeyedAndKeyless) {
  for (bool withKey : {true, false}) {
    SCOPED_TRACE(withKey ? "keyed" : "keyless");
    const std::string name = withKey ? "attach-keyed" : "attach-keyless";
    const std::string digest = publish(name);
    std::string out;
    os::StringWriter w(out);
    deprecation::Marker m{"retracted", "", "broken build", "", "2026-01-02T03:04:05Z"};
    const signing::Signer& signer = withKey ? static_cast<const signing::Signer&>(*keyed) : keyless;
    auto attached = AttachSignedMarker(os::Background(), &w, *repo(registry->Host(), name), "1.0.0",
                                       {"reg/markers/" + name + ":1.0.0"}, m, signer);
    ASSERT_TRUE(attached) << attached.error().Text();
    EXPECT_EQ(out, "Deprecation attached: reg/markers/" + name + ":1.0.0 (retracted, " + *attached +
                       ")\n  issued: 2026-01-02T03:04:05Z\n");
    auto markers = listMarkers(registry->Host(), name, digest);
    ASSERT_EQ(markers.size(), 1u);
    auto latest = LatestMarkerFully(os::Background(), *repo(registry->Host(), name), markers);
    ASSERT_TRUE(latest) << latest.error().Text();
    EXPECT_EQ(latest->Marker, m);
    EXPECT_EQ(latest->Descriptor.Digest, *attached);

    RegistryConfig p = policy();
    if (withKey) {
      p.PublicKey = publicPEM;
    } else {
      p.TrustedDeprecationIdentities = {{"dev@example.com", "", fakes->Issuer().Issuer()}};
    }
    auto signer_ = VerifyMarkerSignature(os::Background(), *repo(registry->Host(), name), *attached, nullptr,
                                         config(), p);
    ASSERT_TRUE(signer_) << signer_.error().Text();
    EXPECT_EQ(signer_->Mode, withKey ? "keyed" : "keyless");
    if (!withKey) {
      EXPECT_EQ(signer_->Identity, "dev@example.com");
    }
  }

  // A tag that is not published attaches nothing.
  publish("attach-none");
  std::string out;
  os::StringWriter w(out);
  auto none = AttachSignedMarker(os::Background(), &w, *repo(registry->Host(), "attach-none"), "9.9.9",
                                 {"reg/markers/attach-none:9.9.9"}, {"warning", "", "old", "", ""}, *keyed);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "reg/markers/attach-none:9.9.9 is not published; nothing to deprecate");
  EXPECT_EQ(out, "");
}

TEST_F(Markers, LatestOfSeveralWhateverTheListingOrder) {
  const std::string subject = publish("latest");
  auto undated = marker("latest", subject, {"warning", "", "undated", "", ""});
  auto dated = marker("latest", subject, {"error", "", "dated", "", "2026-01-01T00:00:00Z"});
  auto same1 = marker("latest", subject, {"retracted", "", "same-a", "", "2026-02-01T00:00:00Z"});
  auto same2 = marker("latest", subject, {"retracted", "", "same-b", "", "2026-02-01T00:00:00+00:00"});
  const std::string greater = std::max(same1.Digest, same2.Digest);
  auto r = repo(registry->Host(), "latest");
  for (auto list : std::vector<std::vector<ocidist::Descriptor>>{{undated, dated}, {dated, undated}}) {
    auto got = LatestMarker(os::Background(), *r, list);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Marker.Reason, "dated");
  }
  for (auto list : std::vector<std::vector<ocidist::Descriptor>>{{undated, dated, same1, same2},
                                                                  {same2, same1, dated, undated}}) {
    auto got = LatestMarker(os::Background(), *r, list);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Descriptor.Digest, greater);
  }
  auto none = LatestMarker(os::Background(), *r, {});
  ASSERT_FALSE(none);
  EXPECT_TRUE(IsNoMarker(none.error()));
}

TEST_F(Markers, OnePayloadFailing) {
  for (int status : {500, 404}) {
    SCOPED_TRACE(status);
    const std::string name = "faulty-" + std::to_string(status);
    const std::string subject = publish(name);
    auto a = marker(name, subject, {"warning", "", "a", "", "2026-01-01T00:00:00Z"});
    auto b = marker(name, subject, {"warning", "", "b", "", "2026-01-02T00:00:00Z"});
    auto c = marker(name, subject, {"warning", "", "c", "", "2026-01-03T00:00:00Z"});
    proxy->Add({"GET", "/markers/" + name + "/manifests/" + c.Digest, registrytest::Fault::kStatus, status, -1});
    auto r = repo(proxy->Host(), name);
    auto loose = LatestMarker(os::Background(), *r, {a, c, b});
    ASSERT_TRUE(loose) << loose.error().Text();
    EXPECT_EQ(loose->Marker.Reason, "b");
    auto fully = LatestMarkerFully(os::Background(), *r, {a, c, b});
    if (status == 500) {
      ASSERT_FALSE(fully);
      EXPECT_TRUE(IsUnread(fully.error())) << fully.error().Text();
    } else {
      ASSERT_TRUE(fully) << fully.error().Text();
      EXPECT_EQ(fully->Marker.Reason, "b");
    }
    // The failing marker alone: nothing found, unread only when the registry failed.
    auto alone = LatestMarkerFully(os::Background(), *r, {c});
    ASSERT_FALSE(alone);
    EXPECT_EQ(IsUnread(alone.error()), status == 500) << alone.error().Text();
    EXPECT_FALSE(LatestMarker(os::Background(), *r, {c}));
  }
}

TEST_F(Markers, PublisherMayDeprecateOthersDoNotVerify) {
  const std::string subject = publish("publisher");
  deprecation::Marker m{"retracted", "", "withdrawn", "", ""};
  auto digest = AttachSignedMarker(os::Background(), nullptr, *repo(registry->Host(), "publisher"), "1.0.0",
                                   {"publisher:1.0.0"}, m, keyless);
  ASSERT_TRUE(digest) << digest.error().Text();
  auto r = repo(registry->Host(), "publisher");

  pullverify::Result version;
  version.Mode = "keyless";
  version.Identity = "dev@example.com";
  version.Issuer = fakes->Issuer().Issuer();
  RegistryConfig p = policy();  // no deprecation identities
  p.TrustedIdentities = {{"release@example.com", "", "https://elsewhere"}};
  auto honoured = VerifyMarkerSignature(os::Background(), *r, *digest, &version, config(), p);
  ASSERT_TRUE(honoured) << honoured.error().Text();
  EXPECT_EQ(honoured->Identity, "dev@example.com");

  version.Identity = "someone-else@example.com";
  auto refused = VerifyMarkerSignature(os::Background(), *r, *digest, &version, config(), p);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(IsUnread(refused.error())) << refused.error().Text();
  EXPECT_TRUE(Is(refused.error(), signing::ErrUntrustedIdentity()) ||
              Is(refused.error(), signing::ErrSignatureVerificationFailed()))
      << refused.error().Text();

  // A public-key policy verifies with its key only: the publisher's keyless marker is refused.
  RegistryConfig keyedPolicy = policy();
  keyedPolicy.PublicKey = publicPEM;
  keyedPolicy.TrustedDeprecationIdentities = {{"dev@example.com", "", fakes->Issuer().Issuer()}};
  version.Identity = "dev@example.com";
  auto byKey = VerifyMarkerSignature(os::Background(), *r, *digest, &version, config(), keyedPolicy);
  ASSERT_FALSE(byKey);
  EXPECT_FALSE(IsUnread(byKey.error())) << byKey.error().Text();

  // A marker without a signature.
  auto bare = marker("publisher", subject, {"retracted", "", "never signed", "", ""});
  auto unsigned_ = VerifyMarkerSignature(os::Background(), *r, bare.Digest, &version, config(), p);
  ASSERT_FALSE(unsigned_);
  EXPECT_TRUE(Is(unsigned_.error(), signing::ErrNoSignatureFound()));
}

TEST_F(Markers, FindVerifiedSigner) {
  auto authority = sigstore::testing::Authority::Make(os::Time{os::WallNow().Unix, 0, 0}).value();
  auto leaf = authority.IssueLeaf({.Email = "dev@example.test", .Issuer = "https://issuer.test"}).value();
  const std::string root2 = tmp + "/authority_root.json";
  ASSERT_FALSE(os::WriteFile(root2, authority.RootJSON().value(), 0644));
  RegistryConfig p;
  p.Host = registry->Host();
  p.TrustedRoot = root2;
  p.TrustedIdentities = {{"dev@example.test", "", "https://issuer.test"}};

  const std::string subject = publish("signers");
  auto r = repo(registry->Host(), "signers");
  auto attach = [&](const std::string& bundle) {
    ASSERT_TRUE(oci::AttachReferrer(os::Background(), *r, subject, signing::kBundleMediaType, bytesOf(bundle)));
  };
  auto none = FindVerifiedSigner(os::Background(), *r, subject, subject, config(), p);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  attach("garbage, not a bundle");
  auto garbage = FindVerifiedSigner(os::Background(), *r, subject, subject, config(), p);
  ASSERT_TRUE(garbage) << garbage.error().Text();
  EXPECT_FALSE(*garbage);

  attach(sigstore::MarshalBundle(authority.SignMessage(subject, leaf, {.IntegratedOffset = -30}).value()));
  attach(sigstore::MarshalBundle(authority.SignMessage(subject, leaf, {.IntegratedOffset = -60}).value()));
  auto two = FindVerifiedSigner(os::Background(), *r, subject, subject, config(), p);
  ASSERT_TRUE(two) << two.error().Text();
  ASSERT_TRUE(*two);
  EXPECT_LT((*two)->LoggedAt.Unix, os::WallNow().Unix - 45);  // the earlier of the two
  auto viaTag = ReadArtifactSigner(os::Background(), *r, "1.0.0", config(), p);
  ASSERT_TRUE(viaTag) << viaTag.error().Text();
  ASSERT_TRUE(*viaTag);
  EXPECT_EQ((*viaTag)->LoggedAt, (*two)->LoggedAt);
  auto unpublished = ReadArtifactSigner(os::Background(), *r, "7.7.7", config(), p);
  ASSERT_TRUE(unpublished);
  EXPECT_FALSE(*unpublished);
}

TEST_F(Markers, ReadPublicationDateLogTimeOutranksThePublisher) {
  const std::string subject = publish("published");
  auto r = repo(registry->Host(), "published");
  auto none = ReadPublicationDate(os::Background(), *r, subject, nullptr);
  EXPECT_FALSE(none.second);
  EXPECT_EQ(none.first.At, "");
  EXPECT_EQ(none.first.Source, "");

  ASSERT_TRUE(oci::AttachPublishedAt(os::Background(), *r, subject, os::Time{1767225600, 0, 0}));
  auto publisher = ReadPublicationDate(os::Background(), *r, subject, nullptr);
  ASSERT_FALSE(publisher.second) << publisher.second.Text();
  EXPECT_EQ(publisher.first.At, "2026-01-01T00:00:00Z");
  EXPECT_EQ(publisher.first.Source, "publisher");

  pullverify::Result logged;
  logged.LoggedAt = os::Time{1767312000, 500, 3600};
  auto log = ReadPublicationDate(os::Background(), *r, subject, &logged);
  EXPECT_FALSE(log.second);
  EXPECT_EQ(log.first.At, "2026-01-02T00:00:00Z");
  EXPECT_EQ(log.first.Source, "transparency-log");

  // A signature without a log time leaves the publisher's claim.
  pullverify::Result unlogged;
  EXPECT_EQ(ReadPublicationDate(os::Background(), *r, subject, &unlogged).first.Source, "publisher");
}

}  // namespace
}  // namespace vorlane::registryindex
