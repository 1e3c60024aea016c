#include <gtest/gtest.h>

#include "internal/registryops/registryops.h"
#include "internal/registryops/workspace_test.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/readscope/readscope.h"
#include "platform/os/fs.h"

namespace vorlane::registryops {
namespace {

using registryindex::Record;

constexpr std::string_view kCache = ".vorlane/cache";

Record rec(std::string host, std::string name, std::string version) {
  Record r;
  r.URI = "oci://" + host + "/" + name;
  r.Name = std::move(name);
  r.Version = std::move(version);
  return r;
}

registryindex::VersionDeprecation retraction(std::string version) {
  registryindex::VersionDeprecation d;
  d.Version = std::move(version);
  d.Marker.Severity = "retracted";
  d.Marker.Reason = "broken";
  d.Signer = std::make_shared<lockfile::VerifiedSignature>(lockfile::VerifiedSignature{"sha256:b", "", "", "keyed"});
  return d;
}

struct SearchFixture : ::testing::Test {
  std::string tmp, root;
  workspaceconfig::Config config;
  os::Time now = *os::ParseRFC3339("2026-06-01T00:00:00Z");
  void SetUp() override {
    tmp = *os::MkdirTemp("", "search-*");
    root = tmp + "/ws";
    ASSERT_FALSE(os::MkdirAll(root, 0755));
  }
  void TearDown() override { (void)os::RemoveAll(tmp); }
  void addRegistry(std::string host, std::string alias = "") {
    workspaceconfig::RegistryConfig e;
    e.Host = std::move(host);
    e.Name = std::move(alias);
    config.Registries.push_back(e);
  }
  void write(std::string host, std::vector<Record> records, std::string_view when = "2026-05-31T00:00:00Z") {
    HostIndex h;
    h.Host = std::move(host);
    registryindex::SortRecords(records);
    h.Records = std::move(records);
    ASSERT_FALSE(WriteHostIndex(root, kCache, *os::ParseRFC3339(when), h));
  }
  workspaceconfig::ResolvedWorkspace ws() const { return workspacetest::Workspace(root, config); }
  std::pair<SearchReport, Error> search(SearchQuery q, os::Writer* out = nullptr) {
    return Search(os::Background(), ws(), out, now, q);
  }
  static std::vector<std::string> uris(const SearchReport& r) {
    std::vector<std::string> out;
    for (const auto& rec : r.Records) out.push_back(rec.URI);
    return out;
  }
};

TEST_F(SearchFixture, MissingIndexes) {
  auto [none, noneErr] = search({});
  EXPECT_FALSE(noneErr);
  EXPECT_TRUE(none.NoRegistries);

  addRegistry("one.example", "one");
  addRegistry("two.example");
  auto [nowhere, nowhereErr] = search({});
  EXPECT_TRUE(Is(nowhereErr, ErrNoIndexAnywhere()));
  EXPECT_EQ(nowhere.MissingIndexHosts, (std::vector<std::string>{"one.example", "two.example"}));

  write("two.example", {rec("two.example", "x", "1.0.0")});
  auto [some, someErr] = search({});
  ASSERT_FALSE(someErr) << someErr.Text();
  EXPECT_EQ(uris(some), (std::vector<std::string>{"oci://two.example/x"}));
  EXPECT_EQ(some.MissingIndexHosts, (std::vector<std::string>{"one.example"}));
  ASSERT_EQ(some.Indexes.size(), 1u);

  SearchQuery named;
  named.Registry = "one";
  auto [first, firstErr] = search(named);
  const auto* notBuilt = As<IndexNotBuiltError>(firstErr);
  ASSERT_NE(notBuilt, nullptr);
  EXPECT_EQ(notBuilt->Host, "one.example");
  EXPECT_EQ(firstErr.Text(), "registry one.example has no local index; run 'vorlane registry update'");
}

TEST_F(SearchFixture, Staleness) {
  std::vector<registryindex::Loaded> idx(1);
  idx[0].HasTimestamp = true;
  idx[0].LastUpdated = os::Add(now, -std::chrono::hours(24 * 29));
  EXPECT_FALSE(IndexesStale(idx, now));
  idx[0].LastUpdated = os::Add(now, -std::chrono::seconds(kStaleAfterSeconds));
  EXPECT_FALSE(IndexesStale(idx, now));
  idx[0].LastUpdated = os::Add(idx[0].LastUpdated, -std::chrono::seconds(1));
  EXPECT_TRUE(IndexesStale(idx, now));
  idx[0].HasTimestamp = false;
  EXPECT_TRUE(IndexesStale(idx, now));

  addRegistry("one.example");
  write("one.example", {rec("one.example", "x", "1.0.0")}, "2026-05-02T00:00:00Z");
  EXPECT_FALSE(search({}).first.Stale);
  ASSERT_FALSE(os::Remove(oci::IndexBasePath(root, kCache, "one.example") + ".updated"));
  EXPECT_TRUE(search({}).first.Stale);
}

TEST_F(SearchFixture, RetractedLatest) {
  addRegistry("one.example");
  Record r = rec("one.example", "web", "1.2.0");
  r.Versions = {"1.0.0", "1.1.0", "1.2.0", "1.3.0-rc.1"};
  r.Deprecations = {retraction("1.2.0")};
  write("one.example", {r});
  std::string notices;
  os::StringWriter w(notices);
  auto [plain, err] = search({}, &w);
  ASSERT_FALSE(err);
  ASSERT_EQ(plain.Records.size(), 1u);
  EXPECT_EQ(plain.Records[0].Version, "1.1.0");
  EXPECT_EQ(plain.Screenings.at(r.URI), (Screening{{"1.2.0"}, "1.1.0"}));
  EXPECT_EQ(notices, "");  // search writes no notice

  SearchQuery q;
  q.IncludeRetracted = true;
  auto [kept, keptErr] = search(q, &w);
  ASSERT_FALSE(keptErr);
  EXPECT_EQ(kept.Records[0].Version, "1.2.0");
  EXPECT_EQ(kept.Screenings.at(r.URI), (Screening{{"1.2.0"}, "1.1.0"}));
}

TEST_F(SearchFixture, Filters) {
  addRegistry("one.example");
  std::vector<Record> records;
  for (int i = 0; i < 5; ++i) {
    Record r = rec("one.example", "pkg" + std::to_string(i), "1.0.0");
    r.Kind = i % 2 == 0 ? "component" : "plugin";
    r.Description = i == 3 ? "The Web Tier" : "";
    r.Capabilities = {i == 1 ? "render" : "lint"};
    r.PluginType = i == 1 ? "renderer" : "";
    if (i == 4) {
      r.Labels = std::make_shared<types::OrderedMap<std::string>>();
      r.Labels->Set("tier", "web");
    }
    records.push_back(r);
  }
  write("one.example", records);

  struct Case {
    std::string name;
    SearchQuery q;
    std::vector<std::string> want;  // names
  };
  auto query = [](auto fill) {
    SearchQuery q;
    fill(q);
    return q;
  };
  const std::vector<Case> cases = {
      {"all", {}, {"pkg0", "pkg1", "pkg2", "pkg3", "pkg4"}},
      {"text in name", query([](auto& q) { q.Query = "PKG2"; }), {"pkg2"}},
      {"text in description", query([](auto& q) { q.Query = "web tier"; }), {"pkg3"}},
      {"kind folded", query([](auto& q) { q.Kinds = {"Component"}; }), {"pkg0", "pkg2", "pkg4"}},
      {"capabilities any", query([](auto& q) { q.Capabilities = {"render", "nothing"}; }), {"pkg1"}},
      {"capability exact", query([](auto& q) { q.Capabilities = {"Render"}; }), {}},
      {"plug-in type", query([](auto& q) { q.PluginType = "renderer"; }), {"pkg1"}},
      {"selector", query([](auto& q) { q.Selector = "tier=web"; }), {"pkg4"}},
      {"limit 2", query([](auto& q) { q.Limit = 2; }), {"pkg0", "pkg1"}},
      {"limit 0", query([](auto& q) { q.Limit = 0; }), {"pkg0", "pkg1", "pkg2", "pkg3", "pkg4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [report, err] = search(c.q);
    ASSERT_FALSE(err) << err.Text();
    std::vector<std::string> names;
    for (const auto& r : report.Records) names.push_back(r.Name);
    EXPECT_EQ(names, c.want);
  }
}

TEST_F(SearchFixture, SelectorFailsEvenWithNoRecords) {
  addRegistry("one.example");
  write("one.example", {});
  SearchQuery q;
  q.Selector = "tier in (";
  q.Query = "nothing matches this";
  auto [report, err] = search(q);
  ASSERT_TRUE(err);
  EXPECT_NE(As<SelectorError>(err), nullptr);
  EXPECT_TRUE(err.Text().starts_with("search selector: ")) << err.Text();
  EXPECT_TRUE(report.Records.empty());
}

TEST_F(SearchFixture, RefusalsAndStop) {
  addRegistry("one.example");
  write("one.example", {rec("one.example", "x", "1.0.0")});
  const std::string dir = oci::IndexBasePath(root, kCache, "one.example");
  ASSERT_FALSE(os::WriteFile(dir + "/broken.json", "[", 0644));
  auto [bad, badErr] = search({});
  ASSERT_TRUE(badErr);
  EXPECT_TRUE(badErr.Text().starts_with("parse index ")) << badErr.Text();
  EXPECT_TRUE(bad.Records.empty());

  auto [ctx, cancel] = os::WithCancel(os::Background());
  cancel();
  auto [cut, cutErr] = Search(ctx, ws(), nullptr, now, {});
  ASSERT_TRUE(cutErr);
  EXPECT_TRUE(cutErr.Text().starts_with("vorlane registry: stopped before the operation finished: ")) << cutErr.Text();
  EXPECT_TRUE(Is(cutErr, os::Canceled()));
}

TEST(ListTest, OrderDefaultTrustAndCredentials) {
  workspaceconfig::Config config;
  EXPECT_TRUE(List(nullptr, config).empty());

  workspaceconfig::RegistryConfig z, a, k;
  z.Host = "z.example";
  z.PublicKey = "PEM";
  z.TrustedIdentities = {{"x", "", "i"}};
  a.Host = "A.example:443";
  a.Name = "main";
  a.TrustedIdentities = {{"x", "", "i"}, {"y", "", "i"}};
  a.Signing.Required = true;
  a.Advisory = true;
  k.Host = "k.example";
  k.SkipSignatureVerification = true;
  config.Registries = {z, a, k};
  config.DefaultRegistry = "a.example/team/repo";
  auto auth = [](std::string_view host) {
    if (host == "z.example") return std::string(kAuthUnknown);
    if (host == "k.example") return std::string(kAuthNone);
    return std::string(kAuthConfigured);
  };
  auto list = List(auth, config);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Registry{"A.example:443", "main", true, "configured", Trust{true, false, true, "keyless", 2}}));
  EXPECT_EQ(list[1], (Registry{"k.example", "", false, "none", Trust{false, true, false, "", 0}}));
  EXPECT_EQ(list[2], (Registry{"z.example", "", false, "unknown", Trust{false, false, false, "keyed", 0}}));
  EXPECT_EQ(List(nullptr, config)[0].AuthState, "");
}

TEST(AuthResolverTest, States) {
  auto tmp = *os::MkdirTemp("", "auth-*");
  ASSERT_FALSE(os::WriteFile(tmp + "/config.json",
                             R"({"auths":{"stored.example":{"auth":"dXNlcjpwYXNz"}},"credHelpers":{"helped.example":"vorlane-missing-helper"}})",
                             0644));
  auto store = ocidist::CredentialStore::Open(tmp + "/config.json");
  ASSERT_TRUE(store) << store.error().Text();
  auto state = AuthResolver(os::Background(), &*store);
  EXPECT_EQ(state("stored.example"), "configured");
  EXPECT_EQ(state("other.example"), "none");
  EXPECT_EQ(state("helped.example"), "unknown");

  auto [ctx, cancel] = os::WithCancel(os::Background());
  cancel();
  EXPECT_EQ(AuthResolver(ctx, &*store)("stored.example"), "unknown");
  (void)os::RemoveAll(tmp);
}

}  // namespace
}  // namespace vorlane::registryops
