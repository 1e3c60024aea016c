// The index refresh against Debian's docker-registry behind the fault proxy, through the whole
// network stack the command uses (the retrying read client, the back-pressure gate, the sign-in
// client), with repositories, signatures, publication dates and markers the tests push.

#include "internal/registryops/update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "internal/registryindex/marker.h"
#include "internal/registryops/workspace_test.h"
#include "pkg/deprecation/deprecation.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/registry_busy.h"
#include "pkg/oci/remote.h"
#include "pkg/signing/signing.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"
#include "platform/record/json.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/testing/authority.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::registryops {
namespace {

using namespace std::chrono_literals;
using registrytest::Cue;
using registrytest::Fault;
using registrytest::PathKind;

constexpr std::string_view kUpdateRegistryCache = ".vorlane/cache";
const std::string kIssuer = "https://issuer.test";
const std::string kSigner = "dev@example.test";

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The network source with its repository listing replaceable by scripted pages, and a hook run
// after each tag listing.
class hookedSource final : public IndexSource, public ReferrerRevalidator {
 public:
  explicit hookedSource(std::shared_ptr<IndexSource> inner) : inner_(std::move(inner)) {}
  Error Repositories(const os::Context& ctx, std::string_view last, const PageFunc& page) override {
    if (!pages) return inner_->Repositories(ctx, last, page);
    for (const auto& p : *pages) {
      if (Error err = page(p)) return err;
    }
    return after;
  }
  Result<oci::ConditionalTags> ConditionalTags(const os::Context& ctx, std::string_view repository,
                                               std::string_view validator) override {
    auto got = inner_->ConditionalTags(ctx, repository, validator);
    if (afterTags) afterTags(std::string(repository));
    return got;
  }
  Result<std::shared_ptr<ocidist::ReadOnlyTarget>> Repository(std::string_view repository) override {
    return inner_->Repository(repository);
  }
  Result<oci::ConditionalReferrers> ConditionalReferrers(const os::Context& ctx, std::string_view repository,
                                                         std::string_view digest, std::string_view validator) override {
    return dynamic_cast<ReferrerRevalidator&>(*inner_).ConditionalReferrers(ctx, repository, digest, validator);
  }
  std::optional<std::vector<std::vector<std::string>>> pages;
  Error after;
  std::function<void(const std::string&)> afterTags;

 private:
  std::shared_ptr<IndexSource> inner_;
};

class RegistryWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
    registry = std::make_unique<registrytest::LocalRegistry>();
    ASSERT_FALSE(registry->StartError()) << registry->StartError().Text();
    proxy = std::make_unique<registrytest::FaultProxy>(registry->Host());
    ASSERT_FALSE(proxy->StartError());
    proxy->Set({.TagValidators = true, .Referrers = true});
    host = proxy->Host();
    tmp = os::MkdirTemp("", "regwalk-*").value();
    root = tmp + "/ws";
    ASSERT_FALSE(os::MkdirAll(root, 0755));
    ASSERT_FALSE(os::MkdirAll(tmp + "/docker", 0700));
    savedDockerConfig = os::LookupEnv("DOCKER_CONFIG");
    (void)os::Setenv("DOCKER_CONFIG", tmp + "/docker");
    prepared = true;

    auto a = sigstore::testing::Authority::Make(os::Time{os::WallNow().Unix, 0, 0});
    ASSERT_TRUE(a) << a.error().Text();
    authority.emplace(std::move(*a));
    auto l = authority->IssueLeaf({.Email = kSigner, .Issuer = kIssuer});
    ASSERT_TRUE(l) << l.error().Text();
    leaf.emplace(std::move(*l));
    const std::string rootPath = tmp + "/trusted_root.json";
    ASSERT_FALSE(os::WriteFile(rootPath, authority->RootJSON().value(), 0644));
    workspaceconfig::RegistryConfig entry;
    entry.Host = host;
    entry.TrustedIdentities = {{kSigner, "", kIssuer}};
    entry.TrustedRoot = rootPath;
    config.Registries = {entry};
  }
  void TearDown() override {
    if (!prepared) return;
    if (savedDockerConfig) {
      (void)os::Setenv("DOCKER_CONFIG", *savedDockerConfig);
    } else {
      (void)os::Unsetenv("DOCKER_CONFIG");
    }
    proxy.reset();
    registry.reset();
    (void)os::RemoveAll(tmp);
  }

  static std::shared_ptr<http::Client> client() { return *egress::HTTPClient(workspaceconfig::Config{}); }
  // The repository in the registry itself, so that publishing is not counted at the proxy.
  oci::RemoteRepository direct(const std::string& repo) const {
    return oci::NewRemoteRepository(registry->Host() + "/" + repo, client()).value();
  }
  std::string push(const std::string& repo, const std::string& tag,
                   std::map<std::string, std::string> annotations = {{"dev.vorlane.kind", "Component"}}) {
    const std::string body = "kind: Component\nmetadata:\n  name: " + repo + "\n  version: " + tag + "\n";
    auto d = oci::Push(os::Background(), *direct(repo), tag, "application/vnd.vorlane.component.v1beta1+yaml",
                       annotations, bytesOf(body));
    EXPECT_TRUE(d) << d.error().Text();
    return d ? *d : std::string();
  }
  // A keyless signature of the digest, logged offset seconds after the authority's now.
  std::string bundleFor(const std::string& digest, int64_t offset) {
    return sigstore::MarshalBundle(authority->SignMessage(digest, *leaf, {.IntegratedOffset = offset}).value());
  }
  void sign(const std::string& repo, const std::string& digest, int64_t offset) {
    auto d = oci::AttachReferrer(os::Background(), *direct(repo), digest, signing::kBundleMediaType,
                                 bytesOf(bundleFor(digest, offset)));
    EXPECT_TRUE(d) << d.error().Text();
  }
  void mark(const std::string& repo, const std::string& tag, const std::string& severity, bool signedMarker) {
    auto bytes = deprecation::Marshal({severity, "", "superseded", "", ""});
    ASSERT_TRUE(bytes) << bytes.error().Text();
    auto d = oci::AttachReferrer(os::Background(), *direct(repo), tag, deprecation::kMediaType, bytesOf(*bytes));
    ASSERT_TRUE(d) << d.error().Text();
    if (!signedMarker) return;
    auto sig = oci::AttachReferrerToDescriptor(os::Background(), *direct(repo), signing::kBundleMediaType,
                                               bytesOf(bundleFor(d->Digest, 30)), *d);
    ASSERT_TRUE(sig) << sig.error().Text();
  }
  void dated(const std::string& repo, const std::string& tag, const std::string& at) {
    auto d = oci::AttachPublishedAt(os::Background(), *direct(repo), tag, os::ParseRFC3339(at).value());
    ASSERT_TRUE(d) << d.error().Text();
  }
  // The registry tests share: two signed versions with facets and a signed warning, a pre-release
  // with a date its publisher states, a tag that is no version; a retracted version; a version
  // whose marker is unsigned; a repository of pre-releases only.
  void publishCatalog() {
    signed100 = push("team/signed", "1.0.0");
    sign("team/signed", signed100, 10);
    signed110 = push("team/signed", "1.1.0",
                     {{"dev.vorlane.kind", "Component"},
                      {"org.opencontainers.image.description", "The app"},
                      {"dev.vorlane.category", "web"},
                      {"dev.vorlane.labels", R"({"tier":"gold","team":"core"})"},
                      {"dev.vorlane.capabilities", "a,b"}});
    sign("team/signed", signed110, 20);
    push("team/signed", "1.2.0-rc.1");
    dated("team/signed", "1.2.0-rc.1", "2026-03-04T05:06:07Z");
    push("team/signed", "latest");
    mark("team/signed", "1.1.0", "warning", true);
    sign("team/retired", push("team/retired", "2.0.0"), 40);
    mark("team/retired", "2.0.0", "retracted", true);
    sign("team/unhonored", push("team/unhonored", "3.0.0"), 50);
    mark("team/unhonored", "3.0.0", "error", false);
    push("team/prerelease-only", "0.1.0-alpha.1");
    push("team/prerelease-only", "main");
  }

  workspaceconfig::ResolvedWorkspace ws() const { return workspacetest::Workspace(root, config); }
  // Each host is walked through a hookedSource over the network source, set up by fill.
  void walkThrough(std::function<void(hookedSource&)> fill) {
    target = [fill, network = DefaultIndexTarget(fast)](std::string_view h,
                                                        const workspaceconfig::Config& c) -> Result<std::shared_ptr<IndexSource>> {
      auto inner = network(h, c);
      if (!inner) return std::unexpected(inner.error());
      auto s = std::make_shared<hookedSource>(*inner);
      fill(*s);
      return std::shared_ptr<IndexSource>(s);
    };
  }
  std::pair<UpdateReport, Error> run(std::string* text = nullptr, UpdateSettings settings = {}) {
    std::string out;
    os::StringWriter w(out);
    settings.Target = target;
    auto got = Update(os::Background(), ws(), &w, std::move(settings));
    if (text != nullptr) *text = out;
    return got;
  }
  std::string hostDir() const { return oci::IndexBasePath(root, kUpdateRegistryCache, host); }
  std::string read(const std::string& path) const {
    auto b = os::ReadFile(path);
    return b ? std::string(b->begin(), b->end()) : "";
  }
  // Every record file of the host, named, in directory order.
  std::string recordFiles() const {
    std::string all;
    auto files = os::ReadDir(hostDir());
    if (!files) return "";
    for (const auto& f : *files) all += f.Name + "\n" + read(hostDir() + "/" + f.Name);
    return all;
  }
  std::string stamp() const { return read(hostDir() + ".updated"); }
  registryindex::Loaded loaded() const {
    auto l = registryindex::LoadHost(root, kUpdateRegistryCache, host);
    EXPECT_TRUE(l) << l.error().Text();
    return l ? *l : registryindex::Loaded{};
  }
  static const registryindex::Record* find(const registryindex::Loaded& l, std::string_view name) {
    for (const auto& r : l.Records) {
      if (r.Name == name) return &r;
    }
    return nullptr;
  }
  static std::vector<std::string> names(const registryindex::Loaded& l) {
    std::vector<std::string> out;
    for (const auto& r : l.Records) out.push_back(r.Name);
    return out;
  }
  // Requests of the method on the repository's paths of a kind ("manifests", "blobs", ...).
  int asked(std::string_view method, std::string_view repo, std::string_view kind) const {
    return proxy->Count(Sprintf("%s /v2/%s/%s", method, repo, kind));
  }

  std::unique_ptr<registrytest::LocalRegistry> registry;
  std::unique_ptr<registrytest::FaultProxy> proxy;
  std::string host, tmp, root;
  workspaceconfig::Config config;
  std::optional<sigstore::testing::Authority> authority;
  std::optional<sigstore::testing::Leaf> leaf;
  std::string signed100, signed110;
  // Fast pacing for the walk's reads: short retry pauses and a short busy pause and limit.
  const NetworkTiming fast{.RetryPause = 10ms, .Busy = {.limit = 2s, .wait = 20ms, .spread = 1ms}};
  IndexTargetFunc target = DefaultIndexTarget(fast);  // the network source at first

 private:
  bool prepared = false;
  std::optional<std::string> savedDockerConfig;
};

TEST_F(RegistryWalk, RecordsSignersDatesAndMarkers) {
  publishCatalog();
  std::string text;
  auto [report, err] = run(&text);
  ASSERT_FALSE(err) << err.Text() << "\n" << text;
  EXPECT_NE(text.find("  deprecation: team/retired:2.0.0: marker present and honored; recorded as retracted\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  deprecation: team/signed:1.1.0: marker present and honored; recorded as deprecated (warning)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  deprecation: team/unhonored:3.0.0: marker present but not honored ("), std::string::npos) << text;
  EXPECT_NE(text.find("Recorded 2 deprecation markers from " + host + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Indexed 3 entities from " + host + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("prerelease-only"), std::string::npos) << text;

  ASSERT_EQ(report.Hosts.size(), 1u);
  const HostUpdate& hu = report.Hosts[0];
  EXPECT_EQ(hu.Indexed, 3);
  EXPECT_TRUE(hu.DeprecationsExamined);
  EXPECT_EQ(hu.DeprecationsRecorded, 2);
  EXPECT_TRUE(hu.Skipped.empty());
  EXPECT_EQ(hu.ReadsRetried, 0);
  ASSERT_EQ(hu.Deprecations.size(), 3u);
  EXPECT_EQ(hu.Deprecations[0], (DeprecationNote{"team/retired", "2.0.0", true, "retracted", ""}));
  EXPECT_EQ(hu.Deprecations[1], (DeprecationNote{"team/signed", "1.1.0", true, "deprecated (warning)", ""}));
  EXPECT_EQ(hu.Deprecations[2].Repo, "team/unhonored");
  EXPECT_FALSE(hu.Deprecations[2].Recorded);
  EXPECT_FALSE(hu.Deprecations[2].Reason.empty());

  auto l = loaded();
  EXPECT_EQ(names(l), (std::vector<std::string>{"team/retired", "team/signed", "team/unhonored"}));
  const auto* rec = find(l, "team/signed");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->URI, "oci://" + host + "/team/signed");
  EXPECT_EQ(rec->Version, "1.1.0");
  EXPECT_EQ(rec->Versions, (std::vector<std::string>{"1.0.0", "1.1.0", "1.2.0-rc.1"}));
  EXPECT_EQ(rec->ManifestDigest, signed110);
  EXPECT_TRUE(rec->ListingDigest.starts_with("\"sha256:")) << rec->ListingDigest;
  EXPECT_EQ(rec->Kind, "Component");
  EXPECT_EQ(rec->Description, "The app");
  EXPECT_EQ(rec->Category, "web");
  EXPECT_EQ(rec->Capabilities, (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(rec->Labels, nullptr);
  EXPECT_EQ(record::MarshalJSON(*rec->Labels).value_or(""), R"({"tier":"gold","team":"core"})");
  ASSERT_EQ(rec->Published.size(), 3u);
  const auto& first = rec->Published[0];
  EXPECT_EQ(first.ManifestDigest, signed100);
  ASSERT_NE(first.Signer, nullptr);
  EXPECT_EQ(first.Signer->Mode, "keyless");
  EXPECT_EQ(first.Signer->Identity, kSigner);
  EXPECT_EQ(first.Signer->Issuer, kIssuer);
  EXPECT_EQ(first.PublishedAtSource, registryindex::kSourceTransparencyLog);
  EXPECT_EQ(first.PublishedAt, oci::FormatPublishedAt(os::Time{authority->Now().Unix + 10, 0, 0}));
  const auto& rc = rec->Published[2];
  EXPECT_EQ(rc.Version, "1.2.0-rc.1");
  EXPECT_EQ(rc.Signer, nullptr);
  EXPECT_EQ(rc.PublishedAt, "2026-03-04T05:06:07Z");
  EXPECT_EQ(rc.PublishedAtSource, registryindex::kSourcePublisher);
  ASSERT_EQ(rec->Deprecations.size(), 1u);
  EXPECT_EQ(rec->Deprecations[0].Version, "1.1.0");
  EXPECT_EQ(rec->Deprecations[0].Marker.Severity, "warning");
  ASSERT_NE(rec->Deprecations[0].Signer, nullptr);
  EXPECT_EQ(rec->Deprecations[0].Signer->Identity, kSigner);

  const auto* retired = find(l, "team/retired");
  ASSERT_NE(retired, nullptr);
  ASSERT_EQ(retired->Deprecations.size(), 1u);
  EXPECT_EQ(retired->Deprecations[0].Marker.Severity, "retracted");
  const auto* unhonored = find(l, "team/unhonored");
  ASSERT_NE(unhonored, nullptr);
  EXPECT_TRUE(unhonored->Deprecations.empty());
  ASSERT_EQ(unhonored->Published.size(), 1u);
  EXPECT_NE(unhonored->Published[0].Signer, nullptr);
}

// An unchanged registry costs conditional requests and tag resolutions only, and writes the
// same bytes; another trust policy reads and verifies everything again.
TEST_F(RegistryWalk, UnchangedRefreshAsksOnlyConditionally) {
  publishCatalog();
  std::vector<std::string> bulk;
  for (int i = 0; i < 20; i++) {
    bulk.push_back(Sprintf("bulk/r%02d", i));
    push(bulk.back(), "1.0.0");
  }
  ASSERT_FALSE(run().second);
  const std::string before = recordFiles();
  const auto first = loaded();
  ASSERT_EQ(first.Records.size(), 23u);

  proxy->ResetCounts();
  auto [report, err] = run();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(recordFiles(), before);
  EXPECT_EQ(report.Hosts[0].ReadsRetried, 0);
  EXPECT_EQ(proxy->Count("GET", PathKind::kTagList), 24);
  std::vector<std::string> kept = bulk;
  kept.insert(kept.end(), {"team/signed", "team/retired"});
  for (const auto& repo : kept) {
    SCOPED_TRACE(repo);
    EXPECT_EQ(asked("GET", repo, "manifests/"), 0);
    EXPECT_EQ(asked("", repo, "blobs/"), 0);
  }
  EXPECT_EQ(asked("HEAD", "team/signed", "manifests/"), 3);
  // One referrers request per version and one per judged marker.
  EXPECT_EQ(asked("GET", "team/signed", "referrers/"), 4);
  // A marker that was not honoured is judged again on every refresh.
  EXPECT_GT(asked("", "team/unhonored", "blobs/"), 0);

  // Another trust policy: nothing of the prior index is reused, the facts come out the same.
  config.Registries[0].TrustedIdentities.push_back({"other@example.test", "", kIssuer});
  proxy->ResetCounts();
  ASSERT_FALSE(run().second);
  EXPECT_GT(asked("GET", "team/signed", "manifests/1.1.0"), 0);
  EXPECT_GT(asked("", "team/signed", "blobs/"), 0);
  EXPECT_GT(asked("GET", "bulk/r07", "manifests/1.0.0"), 0);
  const auto second = loaded();
  EXPECT_EQ(record::MarshalJSON(second.Records).value_or("a"), record::MarshalJSON(first.Records).value_or("b"));
  const std::string uri = "oci://" + host + "/team/signed";
  EXPECT_NE(second.Revalidations->at(uri).TrustPolicy, first.Revalidations->at(uri).TrustPolicy);
}

TEST_F(RegistryWalk, ReferrersAnswered404ReadEveryVersionAgain) {
  proxy->Set({.TagValidators = true, .Referrers = false});
  publishCatalog();
  ASSERT_FALSE(run().second);
  const std::string before = recordFiles();
  const auto l = loaded();
  const auto* rec = find(l, "team/signed");
  ASSERT_NE(rec, nullptr);
  // The facts are read through the registry's fallback index all the same.
  EXPECT_EQ(rec->Deprecations.size(), 1u);
  ASSERT_EQ(rec->Published.size(), 3u);
  EXPECT_NE(rec->Published[0].Signer, nullptr);
  for (const auto& v : l.Revalidations->at(rec->URI).Versions) {
    EXPECT_EQ(v, (registryindex::VersionRevalidation{v.Version, "", "", ""}));
  }

  proxy->ResetCounts();
  ASSERT_FALSE(run().second);
  EXPECT_EQ(recordFiles(), before);
  EXPECT_GE(asked("GET", "team/signed", "referrers/"), 3);
  EXPECT_GT(asked("GET", "team/signed", "manifests/sha256-"), 0);
  EXPECT_GT(asked("", "team/signed", "blobs/"), 0);
  // The tag listing still revalidates, and the latest manifest is not fetched again.
  EXPECT_EQ(asked("GET", "team/signed", "manifests/1.1.0"), 0);
}

// The read retries and the back-pressure gate under the walk: what the registry fails in passing
// is asked again and counted once; what it keeps failing leaves the earlier record.
TEST_F(RegistryWalk, RepositoryFailuresThroughTheRetries) {
  push("t/a", "1.0.0");
  push("t/b", "1.0.0");
  ASSERT_FALSE(run().second);
  enum Outcome { kIndexed, kKept, kSkipped };
  const std::string tags = "/v2/t/a/tags/list";
  struct Case {
    std::string name;
    Cue cue;
    int listings;  // tag listings of t/a the proxy saw
    int64_t retried;
    Outcome outcome;
    std::string line;
  };
  std::vector<Case> cases = {
      {"502, 502, 200 is one read asked again", {"GET", tags, Fault::kStatus, 502, 2}, 3, 1, kIndexed, ""},
      {"500 three times keeps the earlier record", {"GET", tags, Fault::kStatus, 500, 3}, 3, 1, kKept,
       "  could not read t/a: the registry answered 500 Internal Server Error: "},
      {"404 skips without the earlier record", {"GET", tags, Fault::kStatus, 404, 1}, 1, 0, kSkipped,
       "  skipped t/a: "},
      {"429 waits for the gate", {"GET", tags, Fault::kStatus, 429, 1, "0"}, 2, 1, kIndexed, ""},
      {"503 with Retry-After waits for the gate", {"GET", tags, Fault::kStatus, 503, 1, "0"}, 2, 1, kIndexed, ""},
      {"503 without Retry-After is retried", {"GET", tags, Fault::kStatus, 503, 1}, 2, 1, kIndexed, ""},
      // Redirected to the peer that cuts, asked again there and sent back.
      {"a body cut short is retried", {"GET", tags, Fault::kCutOnce, 0, 1}, 2, 1, kIndexed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proxy->ResetCounts();
    proxy->Add(c.cue);
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    auto [report, err] = run(&text);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(err) << err.Text() << "\n" << text;
    const HostUpdate& hu = report.Hosts[0];
    EXPECT_EQ(hu.ReadsRetried, c.retried);
    EXPECT_EQ(proxy->Count("GET " + tags), c.listings);
    const auto l = loaded();
    EXPECT_EQ(find(l, "t/a") != nullptr, c.outcome != kSkipped);
    EXPECT_NE(find(l, "t/b"), nullptr);
    EXPECT_EQ(hu.Skipped.size(), c.outcome == kIndexed ? 0u : 1u);
    if (!c.line.empty()) {
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    if (c.outcome == kKept) {
      EXPECT_NE(text.find("; its earlier record is kept\n"), std::string::npos) << text;
      EXPECT_GE(took, 30ms);  // both waits: 10 ms, then 20 ms
    }
    // A clean run between cases.
    ASSERT_FALSE(run().second);
  }
}

TEST_F(RegistryWalk, VersionDeletedBetweenListingAndResolution) {
  const std::string old100 = push("t/old", "1.0.0");
  push("t/old", "1.1.0");
  push("t/latest", "2.0.0");
  const std::string latest210 = push("t/latest", "2.1.0");
  auto remove = [this](const std::string& repo, const std::string& digest) {
    auto req = http::NewRequest(os::Background(), "DELETE",
                                "http://" + registry->Host() + "/v2/" + repo + "/manifests/" + digest);
    ASSERT_TRUE(req);
    auto resp = client()->Do(std::move(*req));
    ASSERT_TRUE(resp) << resp.error().Text();
    resp->Body->Close();
    EXPECT_EQ(resp->StatusCode, 202);
  };
  walkThrough([&](hookedSource& s) {
    s.afterTags = [&](const std::string& repo) {
      if (repo == "t/old") remove(repo, old100);
      if (repo == "t/latest") remove(repo, latest210);
    };
  });
  std::string text;
  auto [report, err] = run(&text);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(report.Hosts[0].Skipped,
            (std::vector<SkippedRepo>{{"t/latest", "selected version 2.1.0 no longer resolves"},
                                      {"t/old", "version 1.0.0 no longer resolves"}}));
  EXPECT_NE(text.find("  skipped t/old: version 1.0.0 no longer resolves\n"), std::string::npos) << text;
  EXPECT_EQ(report.Hosts[0].Indexed, 0);
}

// The repository listing comes from a scripted lister; everything else from the registry.
TEST_F(RegistryWalk, ListingsThatGoRoundOrBreakOff) {
  for (const char* r : {"p/a", "p/b", "p/c"}) push(r, "1.0.0");
  ASSERT_FALSE(run().second);
  const std::string files = recordFiles(), stamped = stamp();
  ASSERT_EQ(loaded().Records.size(), 3u);
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> pages;
    Error after;
    std::string fails;
    std::vector<std::string> indexed;
  };
  std::vector<Case> cases = {
      {"a name named again", {{"p/a", "p/b"}, {"p/b"}}, {}, "it named p/b a second time", {}},
      {"two empty pages", {{"p/a"}, {}, {}}, {}, "two pages in a row named no repository", {}},
      {"a third page that fails", {{"p/a"}, {"p/b"}}, New("connection reset by peer"), "", {"p/a", "p/b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    walkThrough([&](hookedSource& s) {
      s.pages = c.pages;
      s.after = c.after;
    });
    UpdateSettings settings;
    settings.Now = [] { return os::ParseRFC3339("2031-01-01T00:00:00Z").value(); };
    auto [report, err] = run(nullptr, settings);
    if (!c.fails.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), "vorlane registry update: 1 of 1 registries failed to update");
      ASSERT_EQ(report.Hosts.size(), 1u);
      EXPECT_NE(report.Hosts[0].Err.find(c.fails), std::string::npos) << report.Hosts[0].Err;
      EXPECT_EQ(recordFiles(), files);
      EXPECT_EQ(stamp(), stamped);
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(names(loaded()), c.indexed);
    EXPECT_EQ(stamp(), "2031-01-01T00:00:00Z\n");
  }
}

TEST_F(RegistryWalk, TooBusyStopsTheWalkAndKeepsTheIndex) {
  for (int i = 0; i < 8; i++) push(Sprintf("busy/r%02d", i), "1.0.0");
  ASSERT_FALSE(run().second);
  const std::string files = recordFiles(), stamped = stamp();
  target = DefaultIndexTarget({.RetryPause = fast.RetryPause, .Busy = {.limit = 300ms, .wait = 20ms, .spread = 1ms}});
  proxy->Add({"GET", "/v2/busy/r03/tags/list", Fault::kStatus, 429, -1, "0"});
  UpdateSettings settings;
  settings.Concurrency = 4;
  settings.Now = [] { return os::ParseRFC3339("2031-01-01T00:00:00Z").value(); };
  std::string text;
  auto [report, err] = run(&text, settings);
  ASSERT_TRUE(err);
  EXPECT_EQ(report.Failed, std::vector<std::string>{host});
  ASSERT_EQ(report.Hosts.size(), 1u);
  EXPECT_NE(report.Hosts[0].Err.find(host + " kept asking to slow down: its last answer was 429 Too Many Requests"),
            std::string::npos)
      << report.Hosts[0].Err;
  EXPECT_NE(text.find("registry " + host + ": "), std::string::npos) << text;
  // The requests sent again while the registry asked to slow down are reported on the failed host.
  EXPECT_GT(report.Hosts[0].ReadsRetried, 0);
  EXPECT_FALSE(report.Hosts[0].Unreachable);
  EXPECT_EQ(recordFiles(), files);
  EXPECT_EQ(stamp(), stamped);
}

TEST_F(RegistryWalk, InterruptedDuringAWaitKeepsTheIndex) {
  push("i/a", "1.0.0");
  push("i/b", "1.0.0");
  ASSERT_FALSE(run().second);
  const std::string files = recordFiles(), stamped = stamp();
  target = DefaultIndexTarget({.RetryPause = 5s, .Busy = fast.Busy});
  proxy->ResetCounts();
  proxy->Add({"GET", "/v2/i/b/tags/list", Fault::kStatus, 500, -1});
  auto c = os::WithCancel(os::Background());
  std::thread canceller([&] {
    for (int i = 0; i < 500 && proxy->Count("GET /v2/i/b/tags/list") == 0; i++) std::this_thread::sleep_for(10ms);
    // The first wait is 5 s, so 50 ms after the 500 the read is surely inside it.
    std::this_thread::sleep_for(50ms);
    c.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto [report, err] = Update(c.ctx, ws(), nullptr, {.Target = target});
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("stopped before the operation finished"), std::string::npos) << err.Text();
  EXPECT_EQ(proxy->Count("GET /v2/i/b/tags/list"), 1);
  EXPECT_EQ(recordFiles(), files);
  EXPECT_EQ(stamp(), stamped);
}

TEST_F(RegistryWalk, HostsThatFailOrAreNotConfigured) {
  sign("h/a", push("h/a", "1.0.0"), 10);
  registrytest::RefusingPort refusing;
  const std::string dead = "127.0.0.1:" + std::to_string(refusing.Port());
  workspaceconfig::RegistryConfig deadEntry;
  deadEntry.Host = dead;
  config.Registries.insert(config.Registries.begin(), deadEntry);
  std::string text;
  auto [report, err] = run(&text);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "vorlane registry update: 1 of 2 registries failed to update");
  EXPECT_EQ(report.Failed, std::vector<std::string>{dead});
  ASSERT_EQ(report.Hosts.size(), 2u);
  EXPECT_TRUE(report.Hosts[0].Unreachable) << report.Hosts[0].Err;
  EXPECT_NE(text.find("registry " + dead + ": "), std::string::npos) << text;
  EXPECT_EQ(report.Hosts[1].Indexed, 1);
  EXPECT_FALSE(os::Stat(oci::IndexBasePath(root, kUpdateRegistryCache, dead)));

  UpdateSettings one;
  one.Registry = dead;
  auto [named, namedErr] = run(nullptr, one);
  ASSERT_TRUE(namedErr);
  EXPECT_TRUE(namedErr.Text().starts_with("vorlane registry update: " + dead + ": ")) << namedErr.Text();
  EXPECT_EQ(named.Failed.size(), 0u);

  // A host no entry names is indexed under a policy holding only the host: no signer is verified.
  config.Registries.clear();
  one.Registry = host;
  auto [other, otherErr] = run(&text, one);
  ASSERT_FALSE(otherErr) << otherErr.Text();
  const auto l = loaded();
  const auto* rec = find(l, "h/a");
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->Published.size(), 1u);
  EXPECT_EQ(rec->Published[0].Signer, nullptr);
  EXPECT_EQ(rec->Published[0].PublishedAtSource, "");
}

TEST_F(RegistryWalk, CollectVersionDeprecationsReadsNothingWithVerificationOff) {
  sign("m/x", push("m/x", "1.0.0"), 10);
  mark("m/x", "1.0.0", "warning", true);
  auto target = oci::NewRemoteRepository(host + "/m/x", client());
  ASSERT_TRUE(target);
  const workspaceconfig::RegistryConfig policy = config.Registries[0];
  {
    std::string out;
    os::StringWriter w(out);
    auto [deps, notes] = CollectVersionDeprecations(os::Background(), **target, "m/x", {"1.0.0"}, config, policy, &w);
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0].Marker.Severity, "warning");
    EXPECT_EQ(notes, (std::vector<DeprecationNote>{{"m/x", "1.0.0", true, "deprecated (warning)", ""}}));
    EXPECT_EQ(out, "  deprecation: m/x:1.0.0: marker present and honored; recorded as deprecated (warning)\n");
  }
  for (bool global : {true, false}) {
    SCOPED_TRACE(global ? "global" : "the registry's own");
    workspaceconfig::Config c = config;
    workspaceconfig::RegistryConfig p = policy;
    (global ? c.SkipSignatureVerification : p.SkipSignatureVerification) = true;
    proxy->ResetCounts();
    std::string out;
    os::StringWriter w(out);
    auto [deps, notes] = CollectVersionDeprecations(os::Background(), **target, "m/x", {"1.0.0"}, c, p, &w);
    EXPECT_TRUE(deps.empty());
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(out, "");
    EXPECT_EQ(proxy->Count(""), 0);
  }
}

}  // namespace
}  // namespace vorlane::registryops
