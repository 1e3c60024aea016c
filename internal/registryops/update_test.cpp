#include "internal/registryops/update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "internal/registryops/workspace_test.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/errors.h"
#include "platform/os/fs.h"

namespace vorlane::registryops {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUpdateCache = ".vorlane/cache";

class stringWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    std::lock_guard lock(mu);
    text.append(data);
    return {};
  }
  std::mutex mu;
  std::string text;
};

// A registry in memory: each repository a store holding the tags it was given. Tag listings may
// be told to fail, and every read waits a little at random so reads finish out of order.
class stubSource final : public IndexSource {
 public:
  Error Repositories(const os::Context&, std::string_view, const PageFunc& page) override {
    std::vector<std::string> names;
    for (const auto& [name, _] : stores) names.push_back(name);
    std::reverse(names.begin(), names.end());
    return page(names);
  }
  Result<oci::ConditionalTags> ConditionalTags(const os::Context& ctx, std::string_view repository,
                                               std::string_view) override {
    jitter();
    if (auto it = listingFails.find(std::string(repository)); it != listingFails.end()) return std::unexpected(it->second);
    auto tags = oci::ListTags(ctx, *stores.at(std::string(repository)));
    if (!tags) return std::unexpected(tags.error());
    return oci::ConditionalTags{*tags, "", false, false};
  }
  Result<std::shared_ptr<ocidist::ReadOnlyTarget>> Repository(std::string_view repository) override {
    return std::shared_ptr<ocidist::ReadOnlyTarget>(stores.at(std::string(repository)));
  }
  void add(const std::string& repo, const std::vector<std::string>& tags) {
    auto store = std::make_shared<ocidist::MemoryStore>();
    for (const auto& t : tags) {
      std::string body = repo + ":" + t;
      auto pushed = oci::Push(os::Background(), *store, t, "application/vnd.vorlane.entity.v1+yaml",
                              std::map<std::string, std::string>{{"dev.vorlane.kind", "Recipe"}},
                              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
      EXPECT_TRUE(pushed) << pushed.error().Text();
    }
    stores[repo] = store;
  }
  void jitter() {
    int ms;
    {
      std::lock_guard lock(mu);
      ms = std::uniform_int_distribution<int>(0, 5)(rng);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  std::map<std::string, std::shared_ptr<ocidist::MemoryStore>> stores;
  std::map<std::string, Error> listingFails;
  std::mutex mu;
  std::mt19937 rng{7};
};

// A source answering conditional requests: the tag listing's validator is fixed, each digest's
// referrers validator is the digest itself.
class revalidatingSource final : public IndexSource, public ReferrerRevalidator {
 public:
  explicit revalidatingSource(std::shared_ptr<stubSource> inner) : inner_(std::move(inner)) {}
  Error Repositories(const os::Context& ctx, std::string_view last, const PageFunc& page) override {
    return inner_->Repositories(ctx, last, page);
  }
  Result<oci::ConditionalTags> ConditionalTags(const os::Context& ctx, std::string_view repository,
                                               std::string_view validator) override {
    if (validator == "\"L\"") return oci::ConditionalTags{{}, std::string(validator), true, false};
    auto got = inner_->ConditionalTags(ctx, repository, validator);
    if (got) got->Validator = "\"L\"";
    return got;
  }
  Result<std::shared_ptr<ocidist::ReadOnlyTarget>> Repository(std::string_view repository) override {
    return inner_->Repository(repository);
  }
  Result<oci::ConditionalReferrers> ConditionalReferrers(const os::Context&, std::string_view, std::string_view digest,
                                                         std::string_view validator) override {
    // A version read afresh asks without a validator; a kept one with its earlier one.
    if (validator.empty()) reads.fetch_add(1);
    if (!offered) return oci::ConditionalReferrers{};
    if (validator == digest) return oci::ConditionalReferrers{std::string(validator), true};
    return oci::ConditionalReferrers{std::string(digest), false};
  }
  std::atomic<int> reads{0};
  bool offered = true;

 private:
  std::shared_ptr<stubSource> inner_;
};

struct RegistryUpdate : ::testing::Test {
  std::string tmp, root;
  workspaceconfig::Config config;
  std::map<std::string, std::shared_ptr<stubSource>> sources;
  std::map<std::string, Error> targetFails;
  // The source the walks go through: the stubs by default.
  IndexTargetFunc target;
  UpdateSettings through(UpdateSettings s) const {
    s.Target = target;
    return s;
  }
  void SetUp() override {
    tmp = *os::MkdirTemp("", "regupdate-*");
    root = tmp + "/ws";
    ASSERT_FALSE(os::MkdirAll(root, 0755));
    // Markers and signers are read by the registry tests; here only the walk is under test.
    config.SkipSignatureVerification = true;
    target = [this](std::string_view host, const workspaceconfig::Config&) -> Result<std::shared_ptr<IndexSource>> {
      if (auto it = targetFails.find(std::string(host)); it != targetFails.end()) return std::unexpected(it->second);
      return std::shared_ptr<IndexSource>(sources.at(std::string(host)));
    };
  }
  void TearDown() override {
    (void)os::RemoveAll(tmp);
  }
  std::shared_ptr<stubSource> registry(const std::string& host) {
    workspaceconfig::RegistryConfig e;
    e.Host = host;
    config.Registries.push_back(e);
    auto s = std::make_shared<stubSource>();
    sources[host] = s;
    return s;
  }
  workspaceconfig::ResolvedWorkspace ws() const { return workspacetest::Workspace(root, config); }
  std::string hostDir(std::string_view host) const { return oci::IndexBasePath(root, kUpdateCache, host); }
  std::string read(const std::string& path) const {
    auto b = os::ReadFile(path);
    return b ? std::string(b->begin(), b->end()) : "";
  }
};

TEST_F(RegistryUpdate, ManyRepositoriesComeOutInOrder) {
  auto s = registry("reg.example");
  std::vector<std::string> names;
  for (int i = 0; i < 40; i++) {
    std::string name = Sprintf("team/app%02d", i);
    names.push_back(name);
    s->add(name, {"1.0.0", "1.2.0-rc.1", "1.1.0", "latest"});
  }
  s->add("team/zz-prerelease-only", {"2.0.0-rc.1", "main"});
  s->listingFails["team/app05"] = Errorf("tags/list: status 404: %w", Error(oci::ErrFetchNotFound()));

  std::vector<std::pair<int, int>> walked;
  UpdateSettings settings;
  settings.Concurrency = 16;
  settings.Now = [] { return *os::ParseRFC3339("2026-06-01T12:00:00+02:00"); };
  settings.Progress.Walked = [&](int n, int total) { walked.emplace_back(n, total); };
  stringWriter out;
  auto [report, err] = Update(os::Background(), ws(), &out, through(settings));
  ASSERT_FALSE(err) << err.Text() << "\n" << out.text;
  ASSERT_EQ(walked.size(), 41u);
  for (int i = 0; i < 41; i++) EXPECT_EQ(walked[i], std::make_pair(i + 1, 41));
  ASSERT_EQ(report.Hosts.size(), 1u);
  EXPECT_EQ(report.Hosts[0].Indexed, 39);
  ASSERT_EQ(report.Hosts[0].Skipped.size(), 1u);
  EXPECT_EQ(report.Hosts[0].Skipped[0].Repo, "team/app05");
  EXPECT_NE(out.text.find("  skipped team/app05: "), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("Indexed 39 entities from reg.example\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("Deprecation markers not examined for reg.example"), std::string::npos) << out.text;
  EXPECT_EQ(read(hostDir("reg.example") + ".updated"), "2026-06-01T10:00:00Z\n");

  auto loaded = registryindex::LoadHost(root, kUpdateCache, "reg.example");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  ASSERT_EQ(loaded->Records.size(), 39u);
  for (size_t i = 1; i < loaded->Records.size(); i++) EXPECT_LT(loaded->Records[i - 1].URI, loaded->Records[i].URI);
  const auto& r = loaded->Records[0];
  EXPECT_EQ(r.URI, "oci://reg.example/team/app00");
  EXPECT_EQ(r.Version, "1.1.0");
  EXPECT_EQ(r.Versions, (std::vector<std::string>{"1.0.0", "1.1.0", "1.2.0-rc.1"}));
  ASSERT_EQ(r.Published.size(), 3u);
  EXPECT_EQ(r.Published[2].Version, "1.2.0-rc.1");
  EXPECT_EQ(r.Kind, "Recipe");

  // A second run against the same state writes byte-identical records.
  auto files = os::ReadDir(hostDir("reg.example"));
  ASSERT_TRUE(files);
  std::string first;
  for (const auto& f : *files) first += f.Name + "\n" + read(hostDir("reg.example") + "/" + f.Name);
  auto [again, err2] = Update(os::Background(), ws(), nullptr, through(settings));
  ASSERT_FALSE(err2) << err2.Text();
  std::string second;
  auto files2 = os::ReadDir(hostDir("reg.example"));
  ASSERT_TRUE(files2);
  for (const auto& f : *files2) second += f.Name + "\n" + read(hostDir("reg.example") + "/" + f.Name);
  EXPECT_EQ(first, second);
}

TEST_F(RegistryUpdate, UnreadableRepositoryKeepsItsEarlierRecord) {
  auto s = registry("reg.example");
  s->add("a", {"1.0.0"});
  s->add("b", {"1.0.0"});
  s->add("c", {"1.0.0"});
  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  http::URL u;
  s->listingFails["a"] = Errorf("tags/list %q: %w", "a", Error::Make<ocidist::ErrorResponse>("GET", u, 500));
  s->listingFails["b"] = Errorf("tags/list: status 404: %w", Error(oci::ErrFetchNotFound()));
  s->listingFails["c"] = Errorf("manifest: %w", Error(oci::ErrRetiredMediaType()));
  stringWriter out;
  auto [report, err] = Update(os::Background(), ws(), &out, through({}));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_NE(out.text.find("  could not read a: the registry answered"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("; its earlier record is kept\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("  skipped b: "), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("  skipped c: manifest: "), std::string::npos) << out.text;
  EXPECT_EQ(report.Hosts[0].Indexed, 1);
  EXPECT_EQ(report.Hosts[0].Skipped.size(), 3u);
  auto loaded = registryindex::LoadHost(root, kUpdateCache, "reg.example");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->Records.size(), 1u);
  EXPECT_EQ(loaded->Records[0].Name, "a");
}

TEST_F(RegistryUpdate, UnchangedRefreshReadsNothing) {
  auto inner = registry("reg.example");
  inner->add("a", {"1.0.0", "1.1.0"});
  auto source = std::make_shared<revalidatingSource>(inner);
  target = [&](std::string_view, const workspaceconfig::Config&) -> Result<std::shared_ptr<IndexSource>> {
    return std::shared_ptr<IndexSource>(source);
  };
  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  std::string record = read(oci::IndexRepoPath(root, kUpdateCache, "reg.example", "a"));
  EXPECT_EQ(source->reads.exchange(0), 2);
  EXPECT_NE(record.find("\"referrers\""), std::string::npos) << record;

  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  EXPECT_EQ(source->reads.exchange(0), 0) << "an unchanged refresh read a version again";
  EXPECT_EQ(read(oci::IndexRepoPath(root, kUpdateCache, "reg.example", "a")), record);

  // Another trust policy reads everything again.
  config.Registries[0].PublicKey = "-----BEGIN PUBLIC KEY-----";
  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  EXPECT_EQ(source->reads.exchange(0), 2);

  // A registry offering no referrers validator leaves every version to be read again.
  source->offered = false;
  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  source->reads = 0;
  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  EXPECT_EQ(source->reads.load(), 2);
  EXPECT_EQ(read(oci::IndexRepoPath(root, kUpdateCache, "reg.example", "a")).find("\"referrers\""), std::string::npos);
}

TEST_F(RegistryUpdate, HostsThatFail) {
  {
    stringWriter out;
    auto [report, err] = Update(os::Background(), ws(), &out, through({}));
    EXPECT_FALSE(err);
    EXPECT_TRUE(report.NoRegistries);
    EXPECT_EQ(out.text, "No registries configured.\n");
    EXPECT_FALSE(os::Stat(root + "/" + std::string(kUpdateCache)));
  }
  registry("first.example");
  auto second = registry("second.example");
  second->add("one", {"1.0.0"});
  targetFails["first.example"] = New("dial tcp: connection refused");
  stringWriter out;
  auto [report, err] = Update(os::Background(), ws(), &out, through({}));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "vorlane registry update: 1 of 2 registries failed to update");
  EXPECT_EQ(report.Failed, std::vector<std::string>{"first.example"});
  ASSERT_EQ(report.Hosts.size(), 2u);
  EXPECT_EQ(report.Hosts[0].Err, "dial tcp: connection refused");
  EXPECT_NE(out.text.find("registry first.example: dial tcp: connection refused\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("Indexed 1 entity from second.example\n"), std::string::npos) << out.text;
  EXPECT_FALSE(os::Stat(hostDir("first.example")));

  UpdateSettings one;
  one.Registry = "first.example";
  auto [named, namedErr] = Update(os::Background(), ws(), nullptr, through(one));
  ASSERT_TRUE(namedErr);
  EXPECT_EQ(namedErr.Text(), "vorlane registry update: first.example: dial tcp: connection refused");

  // A host no entry configures is indexed all the same.
  sources["other.example"] = std::make_shared<stubSource>();
  one.Registry = "other.example";
  auto [other, otherErr] = Update(os::Background(), ws(), &out, through(one));
  ASSERT_FALSE(otherErr) << otherErr.Text();
  EXPECT_NE(out.text.find("Indexed 0 entities from other.example\n"), std::string::npos) << out.text;
  EXPECT_TRUE(os::Stat(hostDir("other.example")));
}

TEST_F(RegistryUpdate, TooBusyStopsTheWalkAndKeepsTheIndex) {
  auto s = registry("reg.example");
  for (int i = 0; i < 20; i++) s->add(Sprintf("r%02d", i), {"1.0.0"});
  ASSERT_FALSE(Update(os::Background(), ws(), nullptr, through({})).second);
  std::string stamp = read(hostDir("reg.example") + ".updated");
  s->listingFails["r03"] = Errorf("busy: %w", Error(oci::ErrRegistryTooBusy()));
  UpdateSettings settings;
  settings.Concurrency = 2;
  settings.Now = [] { return *os::ParseRFC3339("2030-01-01T00:00:00Z"); };
  auto [report, err] = Update(os::Background(), ws(), nullptr, through(settings));
  ASSERT_TRUE(err);
  ASSERT_EQ(report.Hosts.size(), 1u);
  EXPECT_EQ(report.Hosts[0].Err, "busy: " + Error(oci::ErrRegistryTooBusy()).Text());
  EXPECT_EQ(read(hostDir("reg.example") + ".updated"), stamp);
  auto loaded = registryindex::LoadHost(root, kUpdateCache, "reg.example");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Records.size(), 20u);

  // So does an interruption.
  auto c = os::WithCancel(os::Background());
  c.cancel();
  auto [stoppedReport, stoppedErr] = Update(c.ctx, ws(), nullptr, through({}));
  ASSERT_TRUE(stoppedErr);
  EXPECT_NE(stoppedErr.Text().find("stopped before the operation finished"), std::string::npos);
  EXPECT_EQ(read(hostDir("reg.example") + ".updated"), stamp);
}

}  // namespace
}  // namespace vorlane::registryops
