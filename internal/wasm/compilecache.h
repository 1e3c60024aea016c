#pragma once

// The compiled-module cache: the compilation-cache handle the loader compiles through (kept in
// memory, or on disk in the per-user "wasm-compile" directory and shared by every process of the
// user), the advisory locks that serialise a module's first compilation and the start-up reclaim
// across processes, the size cap and the reclaim that holds the directory under it, the listing of
// the directory's files ("leaves") and their attribution to module digests.
//
// On disk the compiled form of a module is one file per module digest, in a directory per engine
// version: "v<engine version>/<bare hex digest>.compiled". It is written to a ".tmp" name in the
// same directory and renamed into place, so one compilation adds exactly one leaf.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/wasm/filelock/filelock.h"
#include "platform/base/error.h"
#include "platform/os/time.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasm {

// ---- the compilation-cache handle ----

// What compilation through one cache did, for the tests and the benchmark.
struct compileActivity {
  std::atomic<int64_t> compiles{0};      // modules compiled by the cache
  std::atomic<int64_t> diskHits{0};      // compiled forms read from disk
  std::atomic<int64_t> guestLocks{0};    // per-digest compile locks taken by loaders over it
  std::atomic<int64_t> leafListings{0};  // listings of its directory for attribution
};

class CompilationCache {
 public:
  virtual ~CompilationCache() = default;
  CompilationCache(const CompilationCache&) = delete;
  CompilationCache& operator=(const CompilationCache&) = delete;

  // The compiled module of bytes, whose content digest is digest: the one kept, or compiled now
  // and kept. Only a compile failure fails it.
  virtual Result<std::shared_ptr<const wasmrt::CompiledModule>> Module(std::string_view digest,
                                                                      std::span<const uint8_t> bytes) = 0;
  // The directory of an on-disk cache; "" for one in memory.
  virtual const std::string& Dir() const = 0;
  // Names this cache in process-wide keys; never reused within the process.
  uint64_t Serial() const { return serial_; }
  // What was done through this cache so far.
  compileActivity& Activity() const { return *activity_; }

 protected:
  CompilationCache();

 private:
  uint64_t serial_;
  std::shared_ptr<compileActivity> activity_;
};

std::shared_ptr<CompilationCache> NewInMemoryCompilationCache();
// A cache kept in dir; refused when the directory cannot be created or written.
Result<std::shared_ptr<CompilationCache>> NewDiskCompilationCache(const std::string& dir);
// The label of a module's compiled form in an on-disk cache.
std::string compiledFormLabel(std::string_view digest);

// ---- locks ----

// The exclusive, waiting lock ".compile-<hex>.lock" in the compile directory.
// Counted in activity when taken.
filelock::Release flockGuestCompile(const os::Context& ctx, const std::string& compileDir, std::string_view digest,
                                    compileActivity& activity);
// The exclusive, not waiting lock ".compile-reclaim.lock".
filelock::Acquired flockCompileCacheReclaim(const std::string& compileDir);

// ---- the cap ----

inline constexpr int64_t kDefaultCompileCacheCapBytes = 53687091200;  // 50 GiB
// Installs the function that answers the cap; a null function is ignored.
void SetCompileCacheCapResolver(std::function<int64_t()> resolver);
// The resolver's answer, or the default when none is installed.
int64_t compileCacheCapBytes();

// ---- leaves and reclaim ----

struct CompileCacheLeaf {
  std::string Label;  // the path below the cache directory, "/"-separated
  std::string Path;
  int64_t Size = 0;
  os::Time ModTime;
};

struct CompileCacheReclaim {
  int64_t TotalBefore = 0;
  int64_t CapBytes = 0;
  std::vector<CompileCacheLeaf> Removed;   // in deletion order
  std::vector<CompileCacheLeaf> HeldOpen;  // in use by another process, left in place
  int64_t ReclaimedBytes = 0;
  int64_t RemainingBytes = 0;
  bool WithinCapBefore() const { return CapBytes <= 0 || TotalBefore <= CapBytes; }
};

// Whether a base name below the cache directory names a leaf: not a ".compile-*.lock" lock file
// and not a ".tmp" file.
bool isCompileCacheLeaf(std::string_view base);

// Every leaf below dir in lexical order; a missing directory has none. A leaf that vanishes
// during the walk is left out; any other failure is returned.
Result<std::vector<CompileCacheLeaf>> CollectCompileCacheLeaves(const std::string& dir);

// Removes the oldest leaves (ties by label) while the total exceeds the cap; a cap of 0 or less
// removes nothing. The outcome so far comes with the failure that stopped it.
std::pair<CompileCacheReclaim, Error> ReclaimCompileCache(const std::string& dir, int64_t capBytes);
using removeFunc = std::function<Error(const std::string& path)>;
std::pair<CompileCacheReclaim, Error> reclaimCompileCache(const std::string& dir, int64_t capBytes,
                                                          const removeFunc& remove);

// Once per process, when the shared compilation cache is chosen: reclaims under the configured
// cap unless the cap is 0 or another process is reclaiming.
void reclaimCompileCacheAtStartup(const std::string& dir);

// Label → size of every leaf that can be read; the listing is counted in activity.
std::map<std::string, int64_t> listCompileLeaves(const std::string& dir, compileActivity& activity);

// Records in the attribution index which of the leaves new after a compilation belong to digest.
void attributeCompileLeaves(const os::Context& ctx, const std::string& compileDir, std::string_view digest,
                            const std::map<std::string, int64_t>& before, const std::map<std::string, int64_t>& after);

}  // namespace vorlane::wasm
