#include "internal/wasm/compilecache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "internal/wasm/attribindex/attribindex.h"
#include "internal/wasm/cachetest_test.h"
#include "internal/wasm/filelock/filelock.h"
#include "internal/wasm/plugintest_test.h"
#include "pkg/digest/digest.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"

namespace vorlane::wasm {
namespace {

using testing::kGiB;
using testing::kKiB;
using testing::kMiB;
using testing::scratchDir;

Bytes guestBytes(std::string_view name) {
  auto b = os::ReadFile(testing::guestPath(name));
  EXPECT_TRUE(b.has_value()) << name;
  return b.value_or(Bytes{});
}

std::vector<std::string> labels(const std::vector<CompileCacheLeaf>& leaves) {
  std::vector<std::string> out;
  for (const CompileCacheLeaf& l : leaves) out.push_back(l.Label);
  return out;
}

// ---- the on-disk compilation cache ----

TEST(WasmCompileCacheDisk, OneLeafPerCompileThenDiskHits) {
  scratchDir s;
  const std::string dir = s.at("wasm-compile");
  const Bytes bytes = guestBytes("echo");
  const std::string digest = digest::ContentDigest(bytes);
  auto cache = NewDiskCompilationCache(dir);
  ASSERT_TRUE(cache.has_value()) << cache.error().Text();
  EXPECT_EQ((*cache)->Dir(), dir);

  ASSERT_TRUE((*cache)->Module(digest, bytes).has_value());
  EXPECT_EQ((*cache)->Activity().compiles, 1);
  auto leaves = CollectCompileCacheLeaves(dir);
  ASSERT_TRUE(leaves.has_value());
  EXPECT_EQ(labels(*leaves), std::vector<std::string>{compiledFormLabel(digest)});
  EXPECT_EQ(compiledFormLabel(digest), "v" + std::to_string(wasmrt::kEngineVersion) + "/" + digest::BareHex(digest) + ".compiled");

  // Another cache over the same directory (another process, in effect) reads the form back.
  auto again = NewDiskCompilationCache(dir);
  ASSERT_TRUE(again.has_value());
  auto module = (*again)->Module(digest, bytes);
  ASSERT_TRUE(module.has_value());
  EXPECT_EQ((*module)->module.bytes, bytes);
  EXPECT_EQ((*cache)->Activity().compiles, 1);
  EXPECT_EQ((*again)->Activity().compiles, 0);
  EXPECT_EQ((*again)->Activity().diskHits, 1);
  EXPECT_EQ(labels(*CollectCompileCacheLeaves(dir)), std::vector<std::string>{compiledFormLabel(digest)});
}

TEST(WasmCompileCacheDisk, BadFormsAreCompiledAgainAndReplaced) {
  const Bytes bytes = guestBytes("echo");
  const Bytes other = guestBytes("trap");
  const std::string digest = digest::ContentDigest(bytes);
  auto formOf = [](const Bytes& module) {
    auto c = wasmrt::Compile(module);
    EXPECT_TRUE(c.has_value());
    return wasmrt::Serialize(**c);
  };
  const Bytes good = formOf(bytes);
  struct Case {
    std::string name;
    Bytes content;
  };
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes otherVersion = good;
  otherVersion[4] ^= 0x7f;  // the engine version follows the four-byte magic
  std::vector<Case> cases = {
      {"truncated", truncated},
      {"another engine version", otherVersion},
      {"empty", {}},
      {"not a compiled form", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"the form of another module", formOf(other)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratchDir s;
    const std::string dir = s.at("wasm-compile");
    auto cache = NewDiskCompilationCache(dir);
    ASSERT_TRUE(cache.has_value());
    const std::string path = os::filepath::Join({dir, compiledFormLabel(digest)});
    ASSERT_FALSE(os::WriteFile(path, std::string_view(reinterpret_cast<const char*>(c.content.data()), c.content.size()), 0644));
    auto module = (*cache)->Module(digest, bytes);
    ASSERT_TRUE(module.has_value()) << module.error().Text();
    EXPECT_EQ((*module)->module.bytes, bytes);
    EXPECT_EQ((*cache)->Activity().compiles, 1);
    EXPECT_EQ(os::ReadFile(path).value_or(Bytes{}), good);
    // Nothing but the form itself is left: no temporary file.
    auto entries = os::ReadDir(os::filepath::Dir(path));
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 1u);
  }
}

TEST(WasmCompileCacheDisk, RefusedWhereTheDirectoryCannotBeUsed) {
  scratchDir s;
  s.file("plain", 10);
  auto underFile = NewDiskCompilationCache(s.at("plain"));
  EXPECT_FALSE(underFile.has_value());
  auto belowFile = NewDiskCompilationCache(s.at("plain/wasm-compile"));
  EXPECT_FALSE(belowFile.has_value());
  if (::geteuid() != 0) {
    ASSERT_FALSE(os::MkdirAll(s.at("ro/wasm-compile/v" + std::to_string(wasmrt::kEngineVersion)), 0755));
    ASSERT_FALSE(os::Chmod(s.at("ro/wasm-compile/v" + std::to_string(wasmrt::kEngineVersion)), 0555));
    EXPECT_FALSE(NewDiskCompilationCache(s.at("ro/wasm-compile")).has_value());
    (void)os::Chmod(s.at("ro/wasm-compile/v" + std::to_string(wasmrt::kEngineVersion)), 0755);
  }
}

TEST(WasmCompileCacheDisk, MemoryCacheKeepsOneModulePerDigest) {
  auto cache = NewInMemoryCompilationCache();
  EXPECT_EQ(cache->Dir(), "");
  const Bytes bytes = guestBytes("echo");
  const std::string digest = digest::ContentDigest(bytes);
  auto a = cache->Module(digest, bytes);
  auto b = cache->Module(digest, bytes);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->get(), b->get());
  EXPECT_NE(NewInMemoryCompilationCache()->Serial(), cache->Serial());
}

// ---- leaves ----

TEST(WasmCompileCacheLeaves, LocksAndTemporariesAreNeverLeaves) {
  scratchDir s;
  s.file("c/v3/aa.compiled", 100);
  s.file("c/deep/er/b", 5);
  s.file("c/.compile-abcd.lock", 0);
  s.file("c/.compile-reclaim.lock", 0);
  s.file("c/v3/aa.compiled-123.tmp", 7 * kGiB);
  s.file("c/.compile-not-a-lock", 3);
  s.file("c/sub/.compile-x.lock", 0);
  auto leaves = CollectCompileCacheLeaves(s.at("c"));
  ASSERT_TRUE(leaves.has_value()) << leaves.error().Text();
  EXPECT_EQ(labels(*leaves), (std::vector<std::string>{".compile-not-a-lock", "deep/er/b", "v3/aa.compiled"}));
  EXPECT_EQ((*leaves)[2].Size, 100);
  EXPECT_EQ((*leaves)[2].Path, s.at("c/v3/aa.compiled"));
  EXPECT_EQ(os::UnixNanos((*leaves)[2].ModTime), int64_t{1'700'000'000} * 1'000'000'000);
  compileActivity listed;
  EXPECT_EQ(listCompileLeaves(s.at("c"), listed),
            (std::map<std::string, int64_t>{{".compile-not-a-lock", 3}, {"deep/er/b", 5}, {"v3/aa.compiled", 100}}));

  auto missing = CollectCompileCacheLeaves(s.at("nothing-here"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->empty());
  EXPECT_TRUE(CollectCompileCacheLeaves("")->empty());
  EXPECT_TRUE(listCompileLeaves(s.at("nothing-here"), listed).empty());
  EXPECT_EQ(listed.leafListings, 2);
}

// ---- reclaim ----

TEST(WasmCompileCacheReclaim, OldestFirstUntilUnderTheCap) {
  struct Case {
    std::string name;
    int64_t cap;
    std::vector<std::string> removed;
    int64_t reclaimed;
  } cases[] = {
      {"a cap of 0 reclaims nothing", 0, {}, 0},
      {"a negative cap reclaims nothing", -1, {}, 0},
      {"within the cap", 6 * kGiB, {}, 0},
      {"only the oldest", 4 * kGiB, {"three"}, 3 * kGiB},
      {"two", 1 * kGiB, {"three", "two"}, 5 * kGiB},
      {"all", kGiB / 2, {"three", "two", "one"}, 6 * kGiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratchDir s;
    s.file("c/three", 3 * kGiB, 1000);
    s.file("c/two", 2 * kGiB, 2000);
    s.file("c/one", 1 * kGiB, 3000);
    s.file("c/.compile-reclaim.lock", 0, 1);
    s.file("c/x.tmp", 9 * kGiB, 1);
    auto [out, err] = ReclaimCompileCache(s.at("c"), c.cap);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(out.TotalBefore, 6 * kGiB);
    EXPECT_EQ(out.CapBytes, c.cap);
    EXPECT_EQ(labels(out.Removed), c.removed);
    EXPECT_TRUE(out.HeldOpen.empty());
    EXPECT_EQ(out.ReclaimedBytes, c.reclaimed);
    EXPECT_EQ(out.RemainingBytes, 6 * kGiB - c.reclaimed);
    EXPECT_EQ(out.WithinCapBefore(), c.removed.empty());
    for (const std::string& r : c.removed) EXPECT_FALSE(os::Lstat(s.at("c/" + r)).has_value()) << r;
    EXPECT_TRUE(os::Lstat(s.at("c/.compile-reclaim.lock")).has_value());
    EXPECT_TRUE(os::Lstat(s.at("c/x.tmp")).has_value());
  }
}

TEST(WasmCompileCacheReclaim, EqualTimesGoInLabelOrder) {
  scratchDir s;
  s.file("c/b", 10, 500);
  s.file("c/a/z", 10, 500);
  s.file("c/c", 10, 500);
  auto [out, err] = ReclaimCompileCache(s.at("c"), 15);
  ASSERT_FALSE(err);
  EXPECT_EQ(labels(out.Removed), (std::vector<std::string>{"a/z", "b"}));
  EXPECT_TRUE(os::Lstat(s.at("c/a")).has_value());  // emptied directories stay
}

TEST(WasmCompileCacheReclaim, HeldOpenIsPassedOverAndOtherFailuresStop) {
  scratchDir s;
  s.file("c/old", 10, 100);
  s.file("c/mid", 10, 200);
  s.file("c/new", 10, 300);
  auto heldOpen = [](const std::string& path) -> Error {
    if (path.ends_with("/old")) {
      return Error::Make<os::PathError>("remove", path, Error::Make<filelock::WindowsErrno>(32u));
    }
    return os::Remove(path);
  };
  auto [out, err] = reclaimCompileCache(s.at("c"), 15, heldOpen);
  ASSERT_FALSE(err);
  EXPECT_EQ(labels(out.HeldOpen), std::vector<std::string>{"old"});
  EXPECT_EQ(labels(out.Removed), (std::vector<std::string>{"mid", "new"}));
  EXPECT_EQ(out.RemainingBytes, 10);

  s.file("c/mid", 10, 200);
  auto refused = [](const std::string& path) { return os::PathErr("remove", path, EACCES); };
  auto [partial, failure] = reclaimCompileCache(s.at("c"), 5, refused);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.Text(), "reclaim compiled-module cache: remove " + s.at("c/old") + ": remove " + s.at("c/old") +
                                ": permission denied");
  EXPECT_EQ(partial.TotalBefore, 20);
  EXPECT_TRUE(partial.Removed.empty());

  auto [none, noDir] = ReclaimCompileCache("", 5);
  EXPECT_EQ(noDir.Text(), "reclaim compiled-module cache: no cache directory");
  auto [missing, missingErr] = ReclaimCompileCache(s.at("absent"), 5);
  EXPECT_FALSE(missingErr);
  EXPECT_EQ(missing.TotalBefore, 0);
}

TEST(WasmCompileCacheReclaim, StartupGivesWayToAnotherReclaimer) {
  scratchDir s;
  s.file("c/old", 10, 100);
  s.file("c/new", 10, 200);
  SetCompileCacheCapResolver([] { return int64_t{15}; });
  {
    // An exclusive lock on its own open file excludes this process's own try, as another process's would.
    filelock::Acquired other = filelock::Lock(os::Background(), s.at("c/.compile-reclaim.lock"));
    ASSERT_TRUE(other.ok);
    reclaimCompileCacheAtStartup(s.at("c"));
    EXPECT_TRUE(os::Lstat(s.at("c/old")).has_value());
    other.release();
  }
  SetCompileCacheCapResolver([] { return int64_t{0}; });
  reclaimCompileCacheAtStartup(s.at("c"));
  EXPECT_TRUE(os::Lstat(s.at("c/old")).has_value());
  SetCompileCacheCapResolver([] { return int64_t{15}; });
  reclaimCompileCacheAtStartup(s.at("c"));
  EXPECT_FALSE(os::Lstat(s.at("c/old")).has_value());
  EXPECT_TRUE(os::Lstat(s.at("c/new")).has_value());
  SetCompileCacheCapResolver(nullptr);  // ignored
  EXPECT_EQ(compileCacheCapBytes(), 15);
  SetCompileCacheCapResolver([] { return kDefaultCompileCacheCapBytes; });
  EXPECT_EQ(compileCacheCapBytes(), int64_t{53687091200});
}

// ---- attribution ----

TEST(WasmCompileCacheAttribution, NewLeavesAfterACompilation) {
  const std::string digestA = "sha256:" + std::string(64, 'a');
  const std::string digestB = "sha256:" + std::string(64, 'b');
  const std::string hexA(64, 'a'), hexB(64, 'b');
  using Listing = std::map<std::string, int64_t>;
  struct Case {
    std::string name;
    Listing before, after;
    bool kernelFirst;  // a kernel is already recorded
    std::vector<attribindex::Entry> want;
  };
  const attribindex::Entry kernel{"k", 300 * kKiB, true, {hexB}};
  std::vector<Case> cases = {
      {"one new leaf", {{"old", 1}}, {{"old", 1}, {"g", 6 * kMiB}}, false, {{"g", 6 * kMiB, false, {hexA}}}},
      {"one new leaf joins the kernel", {}, {{"g", 6 * kMiB}}, true,
       {{"g", 6 * kMiB, false, {hexA}}, {"k", 300 * kKiB, true, {hexA, hexB}}}},
      {"kernel and guest", {}, {{"small", 300 * kKiB}, {"large", 6 * kMiB}}, false,
       {{"large", 6 * kMiB, false, {hexA}}, {"small", 300 * kKiB, true, {hexA}}}},
      {"less than four times apart", {}, {{"s", 400 * kKiB}, {"l", 1 * kMiB}}, false, {}},
      {"small above 512 KiB", {}, {{"s", 600 * kKiB}, {"l", 10 * kMiB}}, false, {}},
      {"a kernel already recorded", {}, {{"small", 300 * kKiB}, {"large", 6 * kMiB}}, true, {kernel}},
      {"no new leaf", {{"g", 1}}, {{"g", 2}}, false, {}},
      {"three new leaves", {}, {{"a", 1}, {"b", 1}, {"c", 1}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratchDir s;
    const std::string dir = s.at("wasm-compile");
    const std::string index = attribindex::PathForCompileDir(dir);
    EXPECT_EQ(index, s.at("compile-attribution-index.json"));
    if (c.kernelFirst) {
      ASSERT_FALSE(attribindex::RecordKernelLeaf(os::Background(), index, "k", 300 * kKiB, digestB));
    }
    attributeCompileLeaves(os::Background(), dir, digestA, c.before, c.after);
    auto idx = attribindex::Load(os::Background(), index);
    ASSERT_TRUE(idx.has_value());
    auto got = idx->Entries();
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Leaf, c.want[i].Leaf);
      EXPECT_EQ(got[i].Size, c.want[i].Size);
      EXPECT_EQ(got[i].Kernel, c.want[i].Kernel);
      EXPECT_EQ(got[i].Referrers, c.want[i].Referrers);
    }
  }
}

}  // namespace
}  // namespace vorlane::wasm
