#include "internal/wasm/compilecache.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "internal/wasm/attribindex/attribindex.h"
#include "pkg/digest/digest.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/pathsegment/pathsegment.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm {

namespace {

std::atomic<uint64_t> nextCacheSerial{1};

std::string bareHexSegment(std::string_view digest) { return pathsegment::Encode(digest::BareHex(digest)); }

class memoryCache final : public CompilationCache {
 public:
  Result<std::shared_ptr<const wasmrt::CompiledModule>> Module(std::string_view digest,
                                                              std::span<const uint8_t> bytes) override {
    {
      std::lock_guard lock(mu_);
      if (auto it = modules_.find(std::string(digest)); it != modules_.end()) return it->second;
    }
    auto compiled = wasmrt::Compile(bytes);
    if (!compiled) return std::unexpected(compiled.error());
    Activity().compiles.fetch_add(1);
    std::lock_guard lock(mu_);
    return modules_.try_emplace(std::string(digest), *compiled).first->second;
  }
  const std::string& Dir() const override { return dir_; }

 private:
  const std::string dir_;
  std::mutex mu_;  // guards modules_
  std::unordered_map<std::string, std::shared_ptr<const wasmrt::CompiledModule>> modules_;
};

class diskCache final : public CompilationCache {
 public:
  explicit diskCache(std::string dir) : dir_(std::move(dir)) {}

  Result<std::shared_ptr<const wasmrt::CompiledModule>> Module(std::string_view digest,
                                                              std::span<const uint8_t> bytes) override {
    const std::string path = pathscope::host::Join({dir_, pathscope::host::FromSlash(compiledFormLabel(digest))});
    // A form that is missing, stale, damaged or of another module is compiled again and replaced.
    auto loaded = wasmrt::LoadCompiled(path);
    if (loaded && std::ranges::equal((*loaded)->module.bytes, bytes)) {
      Activity().diskHits.fetch_add(1);
      return *loaded;
    }
    auto compiled = wasmrt::Compile(bytes);
    if (!compiled) return std::unexpected(compiled.error());
    Activity().compiles.fetch_add(1);
    // Discarded on purpose: a form that cannot be kept costs the next process a compile, nothing more.
    (void)save(path, **compiled);
    return *compiled;
  }
  const std::string& Dir() const override { return dir_; }

 private:
  static Error save(const std::string& path, const wasmrt::CompiledModule& compiled) {
    const std::string dir = pathscope::host::Dir(path);
    if (Error err = os::MkdirAll(dir, 0755)) return err;
    auto tmp = os::CreateTemp(dir, pathscope::host::Base(path) + "-*.tmp");
    if (!tmp) return tmp.error();
    const std::string tmpPath = tmp->Name();
    (void)tmp->Close();
    Error err = wasmrt::SaveCompiled(tmpPath, compiled);
    if (!err) err = os::Rename(tmpPath, path);
    if (err) (void)os::Remove(tmpPath);
    return err;
  }

  const std::string dir_;
};

struct capResolverState {
  std::mutex mu;  // guards resolver
  std::function<int64_t()> resolver;
};
capResolverState& capResolver() {
  static capResolverState s;
  return s;
}

}  // namespace

CompilationCache::CompilationCache()
    : serial_(nextCacheSerial.fetch_add(1)), activity_(std::make_shared<compileActivity>()) {}

std::shared_ptr<CompilationCache> NewInMemoryCompilationCache() { return std::make_shared<memoryCache>(); }

Result<std::shared_ptr<CompilationCache>> NewDiskCompilationCache(const std::string& dir) {
  const std::string versionDir = pathscope::host::Join({dir, Sprintf("v%d", wasmrt::kEngineVersion)});
  if (Error err = os::MkdirAll(versionDir, 0755)) {
    return std::unexpected(Errorf("wasm: compilation cache %s: %w", dir, err));
  }
  // A directory that cannot be written is refused now rather than at every compilation.
  auto probe = os::CreateTemp(versionDir, ".probe-*.tmp");
  if (!probe) return std::unexpected(Errorf("wasm: compilation cache %s: %w", dir, probe.error()));
  const std::string probePath = probe->Name();
  (void)probe->Close();
  (void)os::Remove(probePath);
  return std::shared_ptr<CompilationCache>(std::make_shared<diskCache>(dir));
}

std::string compiledFormLabel(std::string_view digest) {
  return Sprintf("v%d/%s.compiled", wasmrt::kEngineVersion, bareHexSegment(digest));
}

// ---- locks ----

filelock::Release flockGuestCompile(const os::Context& ctx, const std::string& compileDir, std::string_view digest,
                                    compileActivity& activity) {
  filelock::Acquired lock =
      filelock::Lock(ctx, pathscope::host::Join({compileDir, ".compile-" + bareHexSegment(digest) + ".lock"}));
  if (lock.ok) activity.guestLocks.fetch_add(1);
  return lock.release;
}

filelock::Acquired flockCompileCacheReclaim(const std::string& compileDir) {
  return filelock::TryLock(pathscope::host::Join({compileDir, ".compile-reclaim.lock"}));
}

// ---- the cap ----

void SetCompileCacheCapResolver(std::function<int64_t()> resolver) {
  if (!resolver) return;
  capResolverState& s = capResolver();
  std::lock_guard lock(s.mu);
  s.resolver = std::move(resolver);
}

int64_t compileCacheCapBytes() {
  std::function<int64_t()> resolver;
  {
    capResolverState& s = capResolver();
    std::lock_guard lock(s.mu);
    resolver = s.resolver;
  }
  return resolver ? resolver() : kDefaultCompileCacheCapBytes;
}

// ---- leaves and reclaim ----

bool isCompileCacheLeaf(std::string_view base) {
  if (base.starts_with(".compile-") && base.ends_with(".lock")) return false;
  return !base.ends_with(".tmp");
}

namespace {

// Walks the leaves below dir. With skipUnreadable whatever cannot be read is passed over; without,
// only what vanished since its directory was read is, and any other failure stops the walk.
Error walkLeaves(const std::string& dir, bool skipUnreadable, const std::function<void(CompileCacheLeaf)>& visit) {
  return pathscope::WalkDir(dir, [&](const std::string& path, const os::DirEntry* entry, const Error& err) -> Error {
    if (err) {
      if (skipUnreadable || (path != dir && Is(err, os::ErrNotExist()))) {
        return entry && entry->IsDir() ? os::SkipDir() : nullptr;
      }
      return err;
    }
    if (entry->IsDir() || !isCompileCacheLeaf(entry->Name)) return nullptr;
    Result<os::FileInfo> info = os::Lstat(path);
    if (!info) {
      // Gone since the directory was read (another process removed or replaced it): not a leaf now.
      if (skipUnreadable || Is(info.error(), os::ErrNotExist())) return nullptr;
      return info.error();
    }
    CompileCacheLeaf leaf;
    Result<std::string> rel = pathscope::host::Rel(dir, path);
    leaf.Label = rel ? pathscope::host::ToSlash(*rel) : path;
    leaf.Path = path;
    leaf.Size = info->Size;
    leaf.ModTime = info->ModTime;
    visit(std::move(leaf));
    return nullptr;
  });
}

}  // namespace

Result<std::vector<CompileCacheLeaf>> CollectCompileCacheLeaves(const std::string& dir) {
  std::vector<CompileCacheLeaf> out;
  if (dir.empty()) return out;
  if (Result<os::FileInfo> info = os::Stat(dir); !info) {
    if (Is(info.error(), os::ErrNotExist())) return out;
    return std::unexpected(info.error());
  }
  if (Error err = walkLeaves(dir, false, [&](CompileCacheLeaf leaf) { out.push_back(std::move(leaf)); })) {
    return std::unexpected(err);
  }
  return out;
}

std::pair<CompileCacheReclaim, Error> ReclaimCompileCache(const std::string& dir, int64_t capBytes) {
  return reclaimCompileCache(dir, capBytes, [](const std::string& path) { return os::Remove(path); });
}

std::pair<CompileCacheReclaim, Error> reclaimCompileCache(const std::string& dir, int64_t capBytes,
                                                          const removeFunc& remove) {
  CompileCacheReclaim out;
  if (dir.empty()) return {out, New("reclaim compiled-module cache: no cache directory")};
  auto leaves = CollectCompileCacheLeaves(dir);
  if (!leaves) return {out, Errorf("reclaim compiled-module cache: enumerate %s: %w", dir, leaves.error())};
  for (const CompileCacheLeaf& l : *leaves) out.TotalBefore += l.Size;
  out.CapBytes = capBytes;
  out.RemainingBytes = out.TotalBefore;
  if (out.WithinCapBefore()) return {out, nullptr};
  std::stable_sort(leaves->begin(), leaves->end(), [](const CompileCacheLeaf& a, const CompileCacheLeaf& b) {
    const int64_t ta = os::UnixNanos(a.ModTime), tb = os::UnixNanos(b.ModTime);
    if (ta != tb) return ta < tb;
    return a.Label < b.Label;
  });
  for (const CompileCacheLeaf& leaf : *leaves) {
    if (out.RemainingBytes <= capBytes) break;
    if (Error err = remove(leaf.Path)) {
      if (filelock::HeldOpen(err)) {
        out.HeldOpen.push_back(leaf);
        continue;
      }
      return {out, Errorf("reclaim compiled-module cache: remove %s: %w", leaf.Path, err)};
    }
    out.Removed.push_back(leaf);
    out.ReclaimedBytes += leaf.Size;
    out.RemainingBytes -= leaf.Size;
  }
  return {out, nullptr};
}

void reclaimCompileCacheAtStartup(const std::string& dir) {
  if (dir.empty()) return;
  const int64_t cap = compileCacheCapBytes();
  if (cap <= 0) return;
  filelock::Acquired lock = flockCompileCacheReclaim(dir);
  if (!lock.ok) return;  // another process is reclaiming (or the lock cannot be had): give way
  (void)ReclaimCompileCache(dir, cap);
  lock.release();
}

std::map<std::string, int64_t> listCompileLeaves(const std::string& dir, compileActivity& activity) {
  activity.leafListings.fetch_add(1);
  std::map<std::string, int64_t> out;
  (void)walkLeaves(dir, true, [&](CompileCacheLeaf leaf) { out[leaf.Label] = leaf.Size; });
  return out;
}

void attributeCompileLeaves(const os::Context& ctx, const std::string& compileDir, std::string_view digest,
                            const std::map<std::string, int64_t>& before, const std::map<std::string, int64_t>& after) {
  std::vector<std::pair<std::string, int64_t>> fresh;
  for (const auto& [label, size] : after) {
    if (!before.contains(label)) fresh.emplace_back(label, size);
  }
  const std::string index = attribindex::PathForCompileDir(compileDir);
  // Every write failure is ignored: attribution is a hint and never fails a load.
  if (fresh.size() == 1) {
    (void)attribindex::RecordGuestLeaf(ctx, index, fresh[0].first, fresh[0].second, digest);
    (void)attribindex::AddKernelReferrer(ctx, index, digest);
    return;
  }
  if (fresh.size() != 2) return;
  Result<bool> kernel = attribindex::KernelRecorded(ctx, index);
  if (kernel && *kernel) return;
  const auto& small = fresh[0].second <= fresh[1].second ? fresh[0] : fresh[1];
  const auto& large = &small == &fresh[0] ? fresh[1] : fresh[0];
  constexpr int64_t kKernelMaxBytes = 524288;
  if (large.second < 4 * small.second || small.second > kKernelMaxBytes) return;  // ambiguous
  (void)attribindex::RecordKernelLeaf(ctx, index, small.first, small.second, digest);
  (void)attribindex::RecordGuestLeaf(ctx, index, large.first, large.second, digest);
}

}  // namespace vorlane::wasm
