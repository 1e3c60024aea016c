#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/wasm/attribindex/attribindex.h"
#include "internal/wasm/cachetest_test.h"
#include "internal/wasm/compilecache.h"
#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "internal/wasm/plugintest_test.h"
#include "internal/wasm/plugin_internal.h"
#include "pkg/digest/digest.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/testsupport/peer.h"

namespace vorlane::wasm {
namespace {

using namespace std::chrono_literals;
using testing::guestSpec;
using testing::scratchDir;

std::span<const uint8_t> loadercacheTextBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string guestDigest(std::string_view name) {
  return digest::ContentDigest(os::ReadFile(testing::guestPath(name)).value_or(Bytes{}));
}

// A module whose import section reads well but whose only function does not validate: its
// compilation fails.
PluginSpec brokenSpec() {
  PluginSpec spec;
  spec.Name = "broken";
  spec.Bytes = Bytes{0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // header
                     0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f,        // type () -> i32
                     0x03, 0x02, 0x01, 0x00,                          // one function
                     0x0a, 0x06, 0x01, 0x04, 0x00, 0x42, 0x00, 0x0b};  // body: i64.const 0
  return spec;
}

// An in-memory cache that counts the modules asked of it and can hold a digest's request until
// released, to show who waits for whom.
class gatedCache final : public CompilationCache {
 public:
  Result<std::shared_ptr<const wasmrt::CompiledModule>> Module(std::string_view digest,
                                                              std::span<const uint8_t> bytes) override {
    {
      std::unique_lock lock(mu_);
      entered_.emplace_back(digest);
      cv_.notify_all();
      cv_.wait(lock, [&] { return !held_.contains(std::string(digest)); });
    }
    return inner_->Module(digest, bytes);
  }
  const std::string& Dir() const override { return dir_; }

  void hold(const std::string& digest) {
    std::lock_guard lock(mu_);
    held_.insert(digest);
  }
  void release(const std::string& digest) {
    std::lock_guard lock(mu_);
    held_.erase(digest);
    cv_.notify_all();
  }
  bool waitEntered(const std::string& digest, std::chrono::milliseconds within) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [&] { return std::ranges::count(entered_, digest) > 0; });
  }
  int entered(const std::string& digest) {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::ranges::count(entered_, digest));
  }

 private:
  const std::string dir_;
  std::shared_ptr<CompilationCache> inner_ = NewInMemoryCompilationCache();
  std::mutex mu_;  // guards entered_ and held_
  std::condition_variable cv_;
  std::vector<std::string> entered_;
  std::set<std::string> held_;
};

const wasmrt::CompiledPlugin* sharedOf(const Plugin& p) { return &stateOf(p).instance->Compiled(); }

TEST(WasmCompileSharing, TenThreadsCompileOnceAndShare) {
  auto cache = std::make_shared<gatedCache>();
  const Loader loader = newLoaderOver(cache);
  const PluginSpec spec = guestSpec("echo");
  std::vector<std::unique_ptr<Plugin>> plugins(10);
  {
    std::vector<std::jthread> threads;
    for (auto& slot : plugins) {
      threads.emplace_back([&] {
        auto p = loader.Load(os::Background(), spec);
        if (p) slot = std::move(*p);
      });
    }
  }
  EXPECT_EQ(cache->entered(guestDigest("echo")), 1);
  for (auto& p : plugins) {
    ASSERT_TRUE(p);
    EXPECT_EQ(sharedOf(*p), sharedOf(*plugins[0]));
    EXPECT_EQ(stateOf(*p).compiled, nullptr);  // shared: not the Plugin's to close
    EXPECT_EQ(callExport(*p, os::Background(), "echo", loadercacheTextBytes("hi")).value_or(Bytes{}), Bytes({'h', 'i'}));
  }
  const wasmrt::CompiledPlugin* shared = sharedOf(*plugins[0]);
  for (auto& p : plugins) EXPECT_FALSE(p->Close(os::Background()));
  plugins.clear();
  auto eleventh = loader.Load(os::Background(), spec);
  ASSERT_TRUE(eleventh.has_value()) << eleventh.error().Text();
  EXPECT_EQ(sharedOf(**eleventh), shared);
  EXPECT_EQ(callExport(**eleventh, os::Background(), "echo", loadercacheTextBytes("x")).value_or(Bytes{}), Bytes({'x'}));
  EXPECT_EQ(cache->entered(guestDigest("echo")), 1);
}

TEST(WasmCompileSharing, MemoryCapsAndProfilesCompileSeparately) {
  auto cache = std::make_shared<gatedCache>();
  const Loader loader = newLoaderOver(cache);
  PluginSpec small = guestSpec("echo");
  PluginSpec large = guestSpec("echo");
  large.MaxMemoryPages = 4096;
  auto a = loader.Load(os::Background(), small);
  auto b = loader.Load(os::Background(), large);
  auto c = loader.LoadCLI(os::Background(), small, nullptr, nullptr);
  auto again = loader.Load(os::Background(), large);
  ASSERT_TRUE(a && b && c && again);
  EXPECT_EQ(stateOf(**a).instance->Compiled().MaxMemoryPages(), 1024u);
  EXPECT_EQ(stateOf(**b).instance->Compiled().MaxMemoryPages(), 4096u);
  EXPECT_NE(sharedOf(**a), sharedOf(**b));
  EXPECT_NE(sharedOf(**a), sharedOf(**c));
  EXPECT_EQ(sharedOf(**b), sharedOf(**again));
  EXPECT_EQ(cache->entered(guestDigest("echo")), 3);
}

TEST(WasmCompileSharing, ConfigurationMakesTheModuleTheLoadsOwn) {
  auto cache = std::make_shared<gatedCache>();
  const Loader loader = newLoaderOver(cache);
  PluginSpec spec = guestSpec("echo");
  spec.ConfigKV = {{"colour", "blue"}};
  auto a = loader.Load(os::Background(), spec);
  spec.ConfigKV = {{"colour", "red"}};
  auto b = loader.Load(os::Background(), spec);
  ASSERT_TRUE(a && b);
  ASSERT_NE(stateOf(**a).compiled, nullptr);
  ASSERT_NE(stateOf(**b).compiled, nullptr);
  EXPECT_NE(stateOf(**a).compiled, stateOf(**b).compiled);
  EXPECT_EQ(callExport(**a, os::Background(), "config", loadercacheTextBytes("colour")).value_or(Bytes{}), Bytes({'b', 'l', 'u', 'e'}));
  EXPECT_EQ(callExport(**b, os::Background(), "config", loadercacheTextBytes("colour")).value_or(Bytes{}), Bytes({'r', 'e', 'd'}));
  std::weak_ptr<const wasmrt::CompiledPlugin> owned = stateOf(**a).compiled;
  EXPECT_FALSE((*a)->Close(os::Background()));
  EXPECT_TRUE(owned.expired());
  EXPECT_EQ(cache->entered(guestDigest("echo")), 2);
}

TEST(WasmCompileSharing, AFailedFirstCompilationKeepsTheGateShut) {
  auto cache = std::make_shared<gatedCache>();
  const Loader loader = newLoaderOver(cache);
  const std::string brokenDigest = digest::ContentDigest(*brokenSpec().Bytes);
  for (int i = 1; i <= 2; ++i) {
    auto r = loader.Load(os::Background(), brokenSpec());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Text().starts_with("wasm: load plugin \"broken\": ")) << r.error().Text();
    EXPECT_EQ(cache->entered(brokenDigest), i);  // the slot stayed empty
  }

  // Until a compilation against the cache succeeds, compilations run one at a time, whatever
  // their digests.
  const std::string echo = guestDigest("echo"), large = guestDigest("large");
  cache->hold(echo);
  std::jthread first([&] { EXPECT_TRUE(loader.Load(os::Background(), guestSpec("echo")).has_value()); });
  ASSERT_TRUE(cache->waitEntered(echo, 10s));
  std::jthread second([&] { EXPECT_TRUE(loader.Load(os::Background(), guestSpec("large")).has_value()); });
  EXPECT_FALSE(cache->waitEntered(large, 200ms));
  cache->release(echo);
  first.join();
  second.join();
  EXPECT_EQ(cache->entered(large), 1);

  // Afterwards only loads of one digest wait for each other.
  const std::string trap = guestDigest("trap"), wasi = guestDigest("wasi");
  cache->hold(trap);
  std::jthread third([&] { EXPECT_TRUE(loader.Load(os::Background(), guestSpec("trap")).has_value()); });
  ASSERT_TRUE(cache->waitEntered(trap, 10s));
  std::jthread fourth([&] { EXPECT_TRUE(loader.Load(os::Background(), guestSpec("wasi")).has_value()); });
  EXPECT_TRUE(cache->waitEntered(wasi, 10s));
  cache->release(trap);
}

TEST(WasmCompileSharing, ASecondProfileIsADiskHit) {
  scratchDir s;
  auto cache = NewDiskCompilationCache(s.at("wasm-compile"));
  ASSERT_TRUE(cache.has_value());
  const Loader loader = newLoaderOver(*cache);
  EXPECT_EQ(loader.compileDir, s.at("wasm-compile"));
  const compileActivity& a = (*cache)->Activity();
  ASSERT_TRUE(loader.Load(os::Background(), guestSpec("hostcalls")).has_value());
  ASSERT_TRUE(loader.LoadCLI(os::Background(), guestSpec("hostcalls"), nullptr, nullptr).has_value());
  EXPECT_EQ(a.compiles, 1);
  EXPECT_EQ(a.diskHits, 1);
  // The first compilation's one new file is attributed to the module.
  auto idx = attribindex::Load(os::Background(), attribindex::PathForCompileDir(loader.compileDir));
  ASSERT_TRUE(idx.has_value());
  auto entry = idx->Entry(compiledFormLabel(guestDigest("hostcalls")));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->Referrers, std::vector<std::string>{digest::BareHex(guestDigest("hostcalls"))});
}

// ---- the shared compilation cache, chosen once per process (so in a child process) ----

TEST(WasmCompileSharing, DisabledChild) {
  if (std::getenv("VORLANE_WASM_DISABLED_CHILD") == nullptr) GTEST_SKIP() << "run by DisabledOnTheFirstLoaderMeansMemory";
  const os::Context disabled = ContextWithDisablePluginCache(os::Background(), true);
  const Loader first = NewCachingLoaderFromContext(disabled, nullptr);
  const Loader later = NewCachingLoaderFromContext(os::Background(), nullptr);
  ASSERT_NE(first.Cache, nullptr);
  EXPECT_EQ(first.Cache, later.Cache);
  EXPECT_EQ(first.compileDir, "");
  EXPECT_EQ(later.compileDir, "");
  EXPECT_EQ(later.Cache->Dir(), "");
  EXPECT_TRUE(PluginCompileCacheCold(disabled));
  ASSERT_TRUE(later.Load(os::Background(), guestSpec("echo")).has_value());
  EXPECT_TRUE(CollectCompileCacheLeaves(CompileCacheDir().value_or(""))->empty());
}

TEST(WasmCompileSharing, DiskChild) {
  if (std::getenv("VORLANE_WASM_DISK_CHILD") == nullptr) GTEST_SKIP() << "run by EnabledOnTheFirstLoaderMeansDisk";
  ASSERT_TRUE(CompileCacheDir().has_value());
  EXPECT_TRUE(PluginCompileCacheCold(os::Background()));
  const Loader first = NewCachingLoaderFromContext(os::Background(), nullptr);
  const Loader later = NewCachingLoaderFromContext(ContextWithDisablePluginCache(os::Background(), true), nullptr);
  EXPECT_EQ(first.compileDir, *CompileCacheDir());
  EXPECT_EQ(first.Cache, later.Cache);  // the first call decided
  EXPECT_EQ(later.compileDir, *CompileCacheDir());
  ASSERT_TRUE(later.Load(os::Background(), guestSpec("echo")).has_value());
  auto leaves = CollectCompileCacheLeaves(*CompileCacheDir());
  ASSERT_TRUE(leaves.has_value());
  ASSERT_EQ(leaves->size(), 1u);
  EXPECT_EQ((*leaves)[0].Label, compiledFormLabel(guestDigest("echo")));
  EXPECT_FALSE(PluginCompileCacheCold(os::Background()));
  EXPECT_TRUE(PluginCompileCacheCold(ContextWithDisablePluginCache(os::Background(), true)));
}

TEST(WasmCompileSharing, UnusableDirChild) {
  if (std::getenv("VORLANE_WASM_UNUSABLE_CHILD") == nullptr) GTEST_SKIP() << "run by AnUnusableDirectoryMeansMemory";
  ASSERT_TRUE(CompileCacheDir().has_value());
  // The compile directory's place is taken by a file: the process compiles in memory, silently.
  ASSERT_FALSE(os::MkdirAll(os::filepath::Dir(*CompileCacheDir()), 0755));
  ASSERT_FALSE(os::WriteFile(*CompileCacheDir(), "not a directory", 0644));
  const Loader loader = NewCachingLoaderFromContext(os::Background(), nullptr);
  ASSERT_NE(loader.Cache, nullptr);
  EXPECT_EQ(loader.compileDir, "");
  auto p = loader.Load(os::Background(), guestSpec("echo"));
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  EXPECT_EQ(callExport(**p, os::Background(), "echo", loadercacheTextBytes("ok")).value_or(Bytes{}), Bytes({'o', 'k'}));
  EXPECT_EQ(os::ReadTextFile(*CompileCacheDir()).value_or(""), "not a directory");
}

std::string runChild(const std::string& env, const std::string& filter) {
  auto out = testsupport::RunWithInput(env + " /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=" + filter +
                                           " --gtest_brief=0 2>&1",
                                       "");
  return out.value_or("<the child failed>");
}

TEST(WasmCompileSharing, DisabledOnTheFirstLoaderMeansMemory) {
  const std::string out = runChild("VORLANE_WASM_DISABLED_CHILD=1", "WasmCompileSharing.DisabledChild");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(WasmCompileSharing, EnabledOnTheFirstLoaderMeansDisk) {
  const std::string out = runChild("VORLANE_WASM_DISK_CHILD=1", "WasmCompileSharing.DiskChild");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(WasmCompileSharing, AnUnusableDirectoryMeansMemory) {
  const std::string out = runChild("VORLANE_WASM_UNUSABLE_CHILD=1", "WasmCompileSharing.UnusableDirChild");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// ---- across processes ----

constexpr std::string_view kActivity = "compile activity:";

TEST(WasmCompileAcrossProcesses, Child) {
  const char* dir = std::getenv("VORLANE_WASM_COMPILE_CHILD");
  if (dir == nullptr) GTEST_SKIP() << "run by OneCompilationIntoAnEmptyCache";
  auto cache = NewDiskCompilationCache(dir);
  ASSERT_TRUE(cache.has_value()) << cache.error().Text();
  auto p = newLoaderOver(*cache).Load(os::Background(), guestSpec("large"));
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  ASSERT_TRUE(callExport(**p, os::Background(), "echo", loadercacheTextBytes("x")).has_value());
  const compileActivity& a = (*cache)->Activity();
  std::printf("%s compiles=%lld hits=%lld locks=%lld listings=%lld\n", std::string(kActivity).c_str(),
              static_cast<long long>(a.compiles), static_cast<long long>(a.diskHits),
              static_cast<long long>(a.guestLocks), static_cast<long long>(a.leafListings));
}

struct childActivity {
  int compiles = -1, hits = -1, locks = -1, listings = -1;
};

childActivity activityOf(const std::string& out) {
  childActivity a;
  const size_t at = out.find(kActivity);
  if (at == std::string::npos || out.find("[  PASSED  ] 1 test") == std::string::npos) return a;
  std::sscanf(out.c_str() + at + kActivity.size(), " compiles=%d hits=%d locks=%d listings=%d", &a.compiles, &a.hits,
              &a.locks, &a.listings);
  return a;
}

TEST(WasmCompileAcrossProcesses, OneCompilationIntoAnEmptyCache) {
  scratchDir s;
  const std::string dir = s.at("wasm-compile");
  const std::string child = "VORLANE_WASM_COMPILE_CHILD=" + dir + " /proc/" + std::to_string(getpid()) +
                            "/exe --gtest_filter=WasmCompileAcrossProcesses.Child --gtest_brief=0";
  // Two processes at once into the empty cache.
  auto both = testsupport::RunWithInput("(" + child + " > " + s.at("one.out") + " 2>&1 & " + child + " > " +
                                            s.at("two.out") + " 2>&1 & wait)",
                                        "");
  ASSERT_TRUE(both.has_value());
  const childActivity one = activityOf(os::ReadTextFile(s.at("one.out")).value_or(""));
  const childActivity two = activityOf(os::ReadTextFile(s.at("two.out")).value_or(""));
  ASSERT_GE(one.compiles, 0) << os::ReadTextFile(s.at("one.out")).value_or("");
  ASSERT_GE(two.compiles, 0) << os::ReadTextFile(s.at("two.out")).value_or("");
  EXPECT_EQ(one.compiles + two.compiles, 1);
  EXPECT_EQ(one.hits + two.hits, 1);

  const std::string digest = guestDigest("large");
  const std::string hex = digest::BareHex(digest);
  auto leaves = CollectCompileCacheLeaves(dir);
  ASSERT_TRUE(leaves.has_value());
  ASSERT_EQ(leaves->size(), 1u);
  EXPECT_EQ((*leaves)[0].Label, compiledFormLabel(digest));
  auto idx = attribindex::Load(os::Background(), attribindex::PathForCompileDir(dir));
  ASSERT_TRUE(idx.has_value());
  ASSERT_EQ(idx->Entries().size(), 1u);
  EXPECT_EQ(idx->Entries()[0].Leaf, compiledFormLabel(digest));
  EXPECT_EQ(idx->Entries()[0].Size, (*leaves)[0].Size);
  EXPECT_EQ(idx->Entries()[0].Referrers, std::vector<std::string>{hex});
  EXPECT_TRUE(os::Stat(os::filepath::Join({dir, ".compile-" + hex + ".lock"})).has_value());

  // A later process finds it attributed: no lock, no listing, no compile.
  auto third = testsupport::RunWithInput(child + " 2>&1", "");
  ASSERT_TRUE(third.has_value());
  const childActivity later = activityOf(*third);
  EXPECT_EQ(later.compiles, 0) << *third;
  EXPECT_EQ(later.hits, 1);
  EXPECT_EQ(later.locks, 0);
  EXPECT_EQ(later.listings, 0);
}

}  // namespace
}  // namespace vorlane::wasm
