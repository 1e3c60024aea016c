#include "pkg/pullverify/pullverify.h"

#include <gtest/gtest.h>

#include <mutex>

#include "pkg/egress/egress.h"
#include "pkg/egress/livetrust/livetrust.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/crypto/key.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/testing/authority.h"
#include "platform/tuf/testing/repository.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::pullverify {
namespace {

using workspaceconfig::Config;
using workspaceconfig::RegistryConfig;

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

const std::string kIssuer = "https://issuer.test";
const std::string kSigner = "dev@example.test";

// A real registry with a fault proxy in front (two hosts for one store), subjects pushed through
// the registry client, and signature bundles attached as referrers.
class PullVerify : public ::testing::Test {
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
    auto a = sigstore::testing::Authority::Make(os::Time{os::WallNow().Unix, 0, 0});
    ASSERT_TRUE(a);
    authority.emplace(std::move(*a));
    auto l = authority->IssueLeaf({.Email = kSigner, .Issuer = kIssuer});
    ASSERT_TRUE(l);
    leaf.emplace(std::move(*l));
    auto k = crypto::GenerateECDSAP256Key();
    ASSERT_TRUE(k);
    key.emplace(std::move(*k));
    auto pem = crypto::MarshalPublicKeyPEM(*key->Public());
    ASSERT_TRUE(pem);
    publicPEM = *pem;
    auto dir = os::MkdirTemp("", "pullverify-*");
    ASSERT_TRUE(dir);
    tmp = *dir;
    rootPath = os::filepath::Join({tmp, "trusted_root.json"});
    ASSERT_FALSE(os::WriteFile(rootPath, authority->RootJSON().value(), 0644));
  }
  void TearDown() override {
    if (!tmp.empty()) (void)os::RemoveAll(tmp);
  }

  // A fresh repository with one subject; its entity as seen through host.
  Entity subject(const std::string& host, const std::string& name) {
    auto repo = oci::NewRemoteRepository(registry->Host() + "/entities/" + name, client());
    EXPECT_TRUE(repo);
    auto digest = oci::Push(os::Background(), **repo, "1.0.0", "application/vnd.vorlane.component.v1beta1+yaml",
                            std::nullopt, bytesOf("kind: Component\nmetadata:\n  name: " + name + "\n"));
    EXPECT_TRUE(digest) << digest.error().Text();
    return Entity{"oci://" + host + "/entities/" + name + ":1.0.0", *digest, host, host + "/entities/" + name, "component"};
  }
  void attach(const Entity& e, const std::string& bundle) {
    auto repo = oci::NewRemoteRepository(registry->Host() + e.Location.substr(e.Location.find("/entities/")),
                                         client());
    ASSERT_TRUE(repo);
    auto d = oci::AttachReferrer(os::Background(), **repo, e.ManifestDigest, signing::kBundleMediaType, bytesOf(bundle));
    ASSERT_TRUE(d) << d.error().Text();
  }
  std::string keyless(const Entity& e, int64_t offset = 0) {
    return sigstore::MarshalBundle(authority->SignMessage(e.ManifestDigest, *leaf, {.IntegratedOffset = offset}).value());
  }
  std::string keyed(const Entity& e) {
    return sigstore::MarshalBundle(sigstore::testing::SignKeyed(e.ManifestDigest, *key).value());
  }
  static std::shared_ptr<http::Client> client() { return *egress::HTTPClient(Config{}); }

  RegistryConfig entry(const std::string& host) {
    RegistryConfig r;
    r.Host = host;
    r.TrustedIdentities = {{kSigner, "", kIssuer}};
    r.TrustedRoot = rootPath;
    return r;
  }
  Options options(Config c) {
    Options o;
    o.Config = std::move(c);
    o.Target = [](const Entity& e) -> vorlane::Result<Target> {
      auto repo = oci::NewRemoteRepository(e.Location, client());
      if (!repo) return std::unexpected(repo.error());
      return Target{*repo, e.ManifestDigest};
    };
    o.Warn = [this](const std::string& line) {
      std::lock_guard lock(mu);
      warnings.push_back(line);
    };
    return o;
  }

  static registrytest::LocalRegistry* registry;
  static registrytest::FaultProxy* proxy;
  std::optional<sigstore::testing::Authority> authority;
  std::optional<sigstore::testing::Leaf> leaf;
  std::optional<crypto::PrivateKey> key;
  std::string publicPEM, tmp, rootPath;
  std::mutex mu;
  std::vector<std::string> warnings;
};
registrytest::LocalRegistry* PullVerify::registry = nullptr;
registrytest::FaultProxy* PullVerify::proxy = nullptr;

TEST_F(PullVerify, GlobalSkipWarnsOnceAndAsksNothing) {
  Entity e = subject(proxy->Host(), "global-skip");
  int before = proxy->Count("");
  Config c;
  c.SkipSignatureVerification = true;
  c.Registries = {entry(proxy->Host())};
  c.Registries[0].Signing.Required = true;
  auto got = Verify(os::Background(), {e, e}, options(c));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("signature verification is GLOBALLY DISABLED"));
  EXPECT_EQ(proxy->Count(""), before);
}

TEST_F(PullVerify, RegistrySkipsWarnInEntityOrder) {
  std::string skipped = proxy->Host(), checked = registry->Host();
  Entity a = subject(skipped, "skip-a"), b = subject(checked, "skip-b"), c2 = subject(skipped, "skip-c");
  attach(b, keyless(b));
  Config c;
  c.Registries = {entry(skipped), entry(checked)};
  c.Registries[0].SkipSignatureVerification = true;
  auto got = Verify(os::Background(), {a, b, c2}, options(c));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].URI, b.URI);
  std::string w = "signature verification skipped for registry \"" + skipped + "\" (skip_signature_verification: true)";
  EXPECT_EQ(warnings, (std::vector<std::string>{w, w}));
  // The workspace's own requirement overrides the registry's skip.
  warnings.clear();
  c.Signing.Required = true;
  auto halted = Verify(os::Background(), {a}, options(c));
  ASSERT_FALSE(halted);
  EXPECT_TRUE(Is(halted.error(), signing::ErrNoSignatureFound()));
}

TEST_F(PullVerify, MissingSignaturesHaltWarnOrPassByTheCheck) {
  Entity e = subject(registry->Host(), "unsigned");
  struct Case {
    std::string name;
    bool required, advisory;
    std::string error, warning;
  } cases[] = {
      {"required", true, false, "verifying the signature of " + e.URI + ": ", ""},
      {"advisory", true, true, "", "signature verification failed for " + e.URI + " (advisory; continuing): "},
      {"not required", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.clear();
    Config cfg;
    cfg.Registries = {entry(registry->Host())};
    cfg.Registries[0].Signing.Required = c.required;
    cfg.Registries[0].Advisory = c.advisory;
    auto got = Verify(os::Background(), {e}, options(cfg));
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().Text().starts_with(c.error)) << got.error().Text();
      EXPECT_TRUE(Is(got.error(), signing::ErrNoSignatureFound()));
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_TRUE(got->empty());
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with(c.warning)) << warnings[0];
    }
  }
}

TEST_F(PullVerify, UnansweredReferrerLookupCouldNotRun) {
  Entity e = subject(proxy->Host(), "unanswered");
  proxy->Add({"GET", "/entities/unanswered/", registrytest::Fault::kStatus, 500, -1});
  Config cfg;
  cfg.Registries = {entry(proxy->Host())};
  auto o = options(cfg);
  auto got = Verify(os::Background(), {e}, o);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("signature verification could not run for " + e.URI)) << warnings[0];
}

TEST_F(PullVerify, TheEarliestValidBundleIsReported) {
  Entity e = subject(registry->Host(), "earliest");
  std::string late = keyless(e, -5), early = keyless(e, -50);
  attach(e, late);
  attach(e, early);
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  auto got = Verify(os::Background(), {e}, options(cfg));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 1u);
  const Result& r = (*got)[0];
  EXPECT_EQ(r.Mode, "keyless");
  EXPECT_EQ(r.Identity, kSigner);
  EXPECT_EQ(r.Issuer, kIssuer);
  EXPECT_EQ(r.BundleDigest, blobDigest(bytesOf(early)));
  EXPECT_EQ(r.LoggedAt, (os::Time{authority->Now().Unix - 50, 0, 0}));
  EXPECT_EQ(r.URI, e.URI);
}

TEST_F(PullVerify, EqualLogTimesGoToTheSmallerBundleDigest) {
  Entity e = subject(registry->Host(), "tie");
  std::string one = keyless(e, -20), two = keyless(e, -20);
  attach(e, one);
  attach(e, two);
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  auto got = Verify(os::Background(), {e}, options(cfg));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].BundleDigest, std::min(blobDigest(bytesOf(one)), blobDigest(bytesOf(two))));
}

TEST(PullVerifyPreference, LogTimeThenEarlierThenSmallerDigest) {
  Result none{.BundleDigest = "sha256:00"}, t1{.BundleDigest = "sha256:ff", .LoggedAt = {100, 0, 0}},
      t1b{.BundleDigest = "sha256:aa", .LoggedAt = {100, 0, 0}}, t2{.BundleDigest = "sha256:11", .LoggedAt = {200, 0, 0}};
  EXPECT_TRUE(EarlierSignature(t2, none));
  EXPECT_FALSE(EarlierSignature(none, t2));
  EXPECT_TRUE(EarlierSignature(t1, t2));
  EXPECT_TRUE(EarlierSignature(t1b, t1));
  EXPECT_FALSE(EarlierSignature(t1, t1b));
  Result none2{.BundleDigest = "sha256:01"};
  EXPECT_TRUE(EarlierSignature(none, none2));
}

TEST_F(PullVerify, OneBadAndOneGoodBundle) {
  Entity e = subject(registry->Host(), "bad-and-good");
  Entity other = e;
  other.ManifestDigest = "sha256:" + std::string(64, '0');
  std::string good = keyless(e);
  attach(e, keyless(other));  // made for another artifact
  attach(e, good);
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].Signing.Required = true;
  auto got = Verify(os::Background(), {e}, options(cfg));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].BundleDigest, blobDigest(bytesOf(good)));
}

TEST_F(PullVerify, APublicKeyWinsOverIdentities) {
  Entity e = subject(registry->Host(), "keyed");
  attach(e, keyed(e));
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].PublicKey = publicPEM;
  auto got = Verify(os::Background(), {e}, options(cfg));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Mode, "keyed");
  EXPECT_EQ((*got)[0].Identity, "keyed:sha256:" + sha256::HexOf(publicPEM));
  EXPECT_EQ((*got)[0].Issuer, "");
  EXPECT_EQ((*got)[0].LoggedAt, os::Time{});
}

TEST_F(PullVerify, OfflineKeylessWithoutAPinnedRootIsRefused) {
  Entity e = subject(registry->Host(), "offline");
  attach(e, keyless(e));
  Config cfg;
  cfg.Offline = true;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].TrustedRoot.clear();
  cfg.Registries[0].Signing.Required = true;
  auto got = Verify(os::Background(), {e}, options(cfg));
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), egress::ErrOfflineEgress())) << got.error().Text();
  EXPECT_TRUE(got.error().Text().starts_with("verifying the signature of " + e.URI));
}

TEST_F(PullVerify, KeylessThroughTheLiveRootFetchesItOnce) {
  tuf::testing::Server tufServer;
  ASSERT_FALSE(tufServer.StartError());
  auto fx = tuf::testing::Fixture::Make();
  ASSERT_TRUE(fx);
  fx->TargetFiles["trusted_root.json"] = authority->RootJSON().value();
  ASSERT_FALSE(fx->PublishRoot(tufServer));
  ASSERT_FALSE(fx->PublishTopLevel(tufServer));
  auto initial = fx->RootJSON().value();
  // The run's holder fetches from the loopback repository.
  const os::Context run =
      livetrust::WithSharedRoot(os::Background(), {tufServer.URL(), Bytes(initial.begin(), initial.end()), tmp + "/tuf", nullptr});
  std::vector<Entity> entities;
  for (int i = 0; i < 3; ++i) {
    entities.push_back(subject(registry->Host(), "live-" + std::to_string(i)));
    attach(entities.back(), keyless(entities.back()));
  }
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].TrustedRoot.clear();
  auto got = Verify(run, entities, options(cfg));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->size(), 3u);
  EXPECT_EQ(tufServer.Hits("/timestamp.json"), 1);
}

TEST_F(PullVerify, KindlessArtifactNamesReferenceAtDigest) {
  Entity e = subject(registry->Host(), "kindless");
  attach(e, keyless(e));
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  auto repo = oci::NewRemoteRepository(e.Location, client());
  ASSERT_TRUE(repo);
  auto got = VerifyKindlessArtifact(os::Background(), e.Location, e.ManifestDigest, *repo, nullptr, cfg);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->URI, e.Location + "@" + e.ManifestDigest);
}

// Verdicts already stored are found by this text: its members, their order and spelling stay.
TEST_F(PullVerify, StoredVerdictKeyIsWrittenAsItWasStored) {
  Entity e = subject(registry->Host(), "stored");
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].PublicKey = "pem";
  const std::vector<Bytes> bundles = {Bytes{'a'}};
  const workspaceconfig::SignatureCheck c = cfg.SignatureCheckFor(registry->Host(), e.Kind);
  auto [key, ok] = StoredVerdictKey(os::Background(), bundles, nullptr, cfg, e);
  ASSERT_TRUE(ok);
  const std::string want = Sprintf(
      R"({"Check":{"Host":"%s","Kind":"%s","Policy":{"Host":"%s","Name":"%s","TrustedIdentities":[{"Identity":"%s",)"
      R"("IdentityRegexp":"","Issuer":"%s"}],"PublicKey":"%s","TrustedRoot":"%s","Advisory":%t,)"
      R"("SkipSignatureVerification":false},"Configured":%t,"Skip":%d,"RequiredByWorkspace":%t,)"
      R"("RequiredByRegistry":%t,"Advisory":%t},"Offline":false,"TrustedRoot":"%s","Entity":{"URI":"%s",)"
      R"("ManifestDigest":"%s","Host":"%s","Location":"%s","Kind":"%s"},"Bundles":["%s"]})",
      c.Host, c.Kind, c.Policy.Host, c.Policy.Name, std::string(kSigner), std::string(kIssuer),
      keyedSignerIdentity("pem"), rootPath, c.Policy.Advisory, c.Configured, static_cast<int>(c.Skip),
      c.RequiredByWorkspace, c.RequiredByRegistry, c.Advisory, blobDigest(*os::ReadFile(rootPath)), e.URI,
      e.ManifestDigest, e.Host, e.Location, e.Kind, blobDigest(bundles[0]));
  EXPECT_EQ(key, want);
}

TEST_F(PullVerify, StoredBundlesWithAHeldRootAndTheirVerdictKey) {
  Entity e = subject(registry->Host(), "stored");
  std::vector<Bytes> held;
  std::string b = keyless(e);
  held.emplace_back(b.begin(), b.end());
  Config cfg;
  cfg.Offline = true;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].TrustedRoot.clear();
  HeldRoot root = [this](const os::Context&) -> vorlane::Result<std::string> { return rootPath; };
  auto got = VerifyStored(os::Background(), held, root, nullptr, cfg, e);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->Identity, kSigner);
  // Without the held root, offline keyless has nothing to verify against.
  cfg.Registries[0].Signing.Required = true;
  auto none = VerifyStored(os::Background(), held, nullptr, nullptr, cfg, e);
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), egress::ErrOfflineEgress()));

  auto [k1, ok1] = StoredVerdictKey(os::Background(), held, root, cfg, e);
  ASSERT_TRUE(ok1);
  EXPECT_EQ(StoredVerdictKey(os::Background(), held, root, cfg, e).first, k1);
  std::vector<Bytes> other = held;
  other[0].push_back(' ');
  EXPECT_NE(StoredVerdictKey(os::Background(), other, root, cfg, e).first, k1);
  std::string contents = authority->RootJSON().value();
  ASSERT_FALSE(os::WriteFile(rootPath, contents + "\n", 0644));
  EXPECT_NE(StoredVerdictKey(os::Background(), held, root, cfg, e).first, k1);
  ASSERT_FALSE(os::Remove(rootPath));
  EXPECT_FALSE(StoredVerdictKey(os::Background(), held, root, cfg, e).second);
  HeldRoot failing = [](const os::Context&) -> vorlane::Result<std::string> { return std::unexpected(New("no root")); };
  EXPECT_FALSE(StoredVerdictKey(os::Background(), held, failing, cfg, e).second);
  // The caller's context reaches the lookup of the held root, which may fetch the live one.
  auto stopped = os::WithCancel(os::Background());
  stopped.cancel();
  HeldRoot underContext = [](const os::Context& c) -> vorlane::Result<std::string> {
    if (Error err = c.Err()) return std::unexpected(err);
    return std::string();
  };
  EXPECT_FALSE(StoredVerdictKey(stopped.ctx, held, underContext, cfg, e).second);
  EXPECT_TRUE(StoredVerdictKey(os::Background(), held, underContext, cfg, e).second);
  auto halted = VerifyStored(stopped.ctx, held, underContext, nullptr, cfg, e);
  ASSERT_FALSE(halted);
  EXPECT_TRUE(Is(halted.error(), os::Canceled())) << halted.error().Text();
}

TEST_F(PullVerify, PullverifyConcurrencyEightAtOnce) {
  std::vector<Entity> entities;
  for (int i = 0; i < 12; ++i) {
    entities.push_back(subject(registry->Host(), "many-" + std::to_string(i)));
    if (i % 3 != 0) attach(entities.back(), keyless(entities.back(), -i));
  }
  Config cfg;
  cfg.Registries = {entry(registry->Host())};
  cfg.Registries[0].Signing.Required = true;
  cfg.Registries[0].Advisory = true;
  auto got = Verify(os::Background(), entities, options(cfg));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 8u);
  for (size_t i = 0, j = 0; i < entities.size(); ++i) {
    if (i % 3 != 0) {
      EXPECT_EQ((*got)[j++].URI, entities[i].URI);
    }
  }
  // The advisory warnings come in entity order.
  ASSERT_EQ(warnings.size(), 4u);
  for (size_t w = 0; w < 4; ++w) EXPECT_NE(warnings[w].find(entities[w * 3].URI), std::string::npos) << warnings[w];
}

}  // namespace
}  // namespace vorlane::pullverify
