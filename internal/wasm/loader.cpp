#include "internal/wasm/loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "internal/opprogress/opprogress.h"
#include "internal/wasm/attribindex/attribindex.h"
#include "internal/wasm/host.h"
#include "internal/wasm/hostfuncs.h"
#include "internal/wasm/imports.h"
#include "internal/wasm/plugin_internal.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/base/fmt.h"
#include "pkg/digest/digest.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm {

const loadProfile& buildProfile() {
  static constexpr loadProfile p{"build", &validateHostFunctionsSubset, &hostFunctionsForDeclared};
  return p;
}
const loadProfile& cliProfile() {
  static constexpr loadProfile p{"cli", &validateHostFunctionsSubsetCLI, &hostFunctionsForDeclaredCLI};
  return p;
}
const loadProfile& describeProfile() {
  static constexpr loadProfile p{"describe", &validateHostFunctionsSubsetCLI, &describeOnlyHostFunctions};
  return p;
}

std::string programName(const PluginSpec& spec) {
  if (!spec.PluginType.empty() && !spec.Name.empty()) return spec.PluginType + "-" + spec.Name;
  if (!spec.Name.empty()) return spec.Name;
  return "vorlane-plugin";
}

wasmrt::ModuleConfig deterministicModuleConfig(std::string_view program) {
  wasmrt::ModuleConfig c;  // the engine's WASI already reads 0 on the wall clock and discards unset sinks
  c.args = {std::string(program)};
  return c;
}

Result<std::unique_ptr<Plugin>> Loader::Load(const os::Context& ctx, const PluginSpec& spec) const {
  return loadCore(ctx, buildProfile(), nullptr, nullptr, spec);
}

Result<std::unique_ptr<Plugin>> Loader::LoadCLI(const os::Context& ctx, const PluginSpec& spec,
                                                std::shared_ptr<os::Writer> stdoutWriter,
                                                std::shared_ptr<os::Writer> stderrWriter) const {
  return loadCore(ctx, cliProfile(), std::move(stdoutWriter), std::move(stderrWriter), spec);
}

Result<std::unique_ptr<Plugin>> Loader::loadCore(const os::Context& ctx, const loadProfile& profile,
                                                 std::shared_ptr<os::Writer> stdoutWriter,
                                                 std::shared_ptr<os::Writer> stderrWriter,
                                                 const PluginSpec& spec) const {
  auto manifest = translateToManifest(spec);
  if (!manifest) return std::unexpected(manifest.error());
  Bytes module;
  if (spec.Bytes) {
    module = *spec.Bytes;
  } else {
    auto read = os::ReadFile(spec.Path);
    if (!read) return std::unexpected(Errorf("wasm: read plugin %q from %s: %w", spec.Name, spec.Path, read.error()));
    module = std::move(*read);
  }
  if (Error err = validateImportModules(spec.Name, module)) return std::unexpected(err);
  auto names = DeriveHostFunctions(spec.Name, module);
  if (!names) return std::unexpected(names.error());
  if (Error err = profile.check(spec.Name, spec.PluginType, *names)) return std::unexpected(err);
  manifest->name = spec.Name;
  manifest->module = std::move(module);

  auto p = std::make_unique<Plugin>();
  stateOf(*p).name = spec.Name;
  stateOf(*p).externalInputs = ExternalInputs;
  stateOf(*p).hostFunctions = *names;
  stateOf(*p).stdoutWriter = std::move(stdoutWriter);
  stateOf(*p).stderrWriter = std::move(stderrWriter);
  stateOf(*p).callTimeout = std::chrono::milliseconds(spec.TimeoutMs == 0 ? kDefaultTimeoutMs : spec.TimeoutMs);

  const wasmrt::ModuleConfig config = deterministicModuleConfig(programName(spec));
  const std::string moduleDigest = digest::ContentDigest(manifest->module);
  const compileAction action = [&]() -> Result<std::shared_ptr<const wasmrt::CompiledPlugin>> {
    opprogress::End end = opprogress::BeginAfter(ctx, std::chrono::milliseconds(750), "compiling plugin " + spec.Name);
    std::vector<wasmrt::HostFunc> bound = profile.build(*names);
    Result<std::shared_ptr<const wasmrt::CompiledPlugin>> out;
    if (Cache) {
      // The cache keeps the module's compiled form, which belongs to the digest alone; host
      // functions, cap and configuration are bound here.
      auto module = Cache->Module(moduleDigest, manifest->module);
      out = module ? wasmrt::CompiledPlugin::FromCompiled(*module, *manifest, std::move(bound))
                   : Result<std::shared_ptr<const wasmrt::CompiledPlugin>>(std::unexpected(module.error()));
    } else {
      out = wasmrt::CompiledPlugin::Compile(*manifest, std::move(bound));
    }
    end(out ? Error() : out.error());
    return out;
  };
  auto got = compiledPlugin(ctx, moduleDigest, profile.name, action, *manifest);
  if (!got) return std::unexpected(Errorf("wasm: load plugin %q: %w", spec.Name, got.error()));
  auto instance = wasmrt::PluginInstance::New(ctx, got->plugin, config);
  if (!instance) return std::unexpected(Errorf("wasm: load plugin %q: %w", spec.Name, instance.error()));
  stateOf(*p).instance = std::move(*instance);
  if (got->owned) stateOf(*p).compiled = got->plugin;
  if (OnLoad) OnLoad(spec.Name);
  return p;
}

// ---- compiling once per process ----

namespace {

struct compiledKey {
  uint64_t cache;
  std::string digest;
  std::string profile;
  uint32_t pages;
  friend auto operator<=>(const compiledKey&, const compiledKey&) = default;
};

// Filled once, never emptied or replaced. held is written under mu before filled is published.
struct compiledSlot {
  std::mutex mu;
  std::atomic<bool> filled{false};
  std::shared_ptr<const wasmrt::CompiledPlugin> held;

  std::shared_ptr<const wasmrt::CompiledPlugin> get() const {
    return filled.load(std::memory_order_acquire) ? held : nullptr;
  }
};

// The process-wide compile state: created empty, only grows.
struct compileState {
  std::mutex slotsMu;  // guards slots
  std::map<compiledKey, std::shared_ptr<compiledSlot>> slots;

  std::mutex locksMu;  // guards locks
  std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks;

  std::mutex firstLoadMu;  // the first-load gate itself
  std::mutex firstLoadDoneMu;  // guards firstLoadDone
  std::set<uint64_t> firstLoadDone;

  std::mutex predictedMu;  // guards predictedHits
  std::map<std::string, bool, std::less<>> predictedHits;

  std::mutex attribObserveMu;  // the snapshot lock around a first compilation's two listings
  std::mutex observedMu;       // guards attribObserved
  std::set<std::string, std::less<>> attribObserved;

  std::shared_ptr<compiledSlot> slot(compiledKey key) {
    std::lock_guard lock(slotsMu);
    auto& s = slots[std::move(key)];
    if (!s) s = std::make_shared<compiledSlot>();
    return s;
  }
  std::mutex& compileMutex(std::string_view digest) {
    std::lock_guard lock(locksMu);
    auto it = locks.find(digest);
    if (it == locks.end()) it = locks.emplace(std::string(digest), std::make_unique<std::mutex>()).first;
    return *it->second;
  }
  bool firstLoaded(uint64_t cache) {
    std::lock_guard lock(firstLoadDoneMu);
    return firstLoadDone.contains(cache);
  }
  void markFirstLoaded(uint64_t cache) {
    std::lock_guard lock(firstLoadDoneMu);
    firstLoadDone.insert(cache);
  }
  bool observed(std::string_view digest) {
    std::lock_guard lock(observedMu);
    return attribObserved.contains(digest);
  }
  void markObserved(std::string_view digest) {
    std::lock_guard lock(observedMu);
    attribObserved.emplace(digest);
  }
};

compileState& state() {
  static compileState s;
  return s;
}

}  // namespace

Result<Loader::compiled> Loader::compiledPlugin(const os::Context& ctx, std::string_view digest,
                                                std::string_view profileName, const compileAction& action,
                                                const wasmrt::Manifest& manifest) const {
  if (!Cache) {
    auto r = action();
    if (!r) return std::unexpected(r.error());
    return compiled{*r, true};
  }
  if (!manifest.config.empty()) {
    // The configuration is bound into the compiled plug-in: it is this load's alone.
    auto r = firstLoadGate(digest, [&] { return compileGuest(ctx, digest, action); });
    if (!r) return std::unexpected(r.error());
    return compiled{*r, true};
  }
  std::shared_ptr<compiledSlot> slot =
      state().slot(compiledKey{Cache->Serial(), std::string(digest), std::string(profileName), manifest.maxMemoryPages});
  if (auto held = slot->get()) return compiled{held, false};
  std::lock_guard lock(slot->mu);
  if (auto held = slot->get()) return compiled{held, false};
  auto r = firstLoadGate(digest, [&] { return compileGuest(ctx, digest, action); });
  if (!r) return std::unexpected(r.error());  // the slot stays empty: a later load tries again
  slot->held = *r;
  slot->filled.store(true, std::memory_order_release);
  return compiled{*r, false};
}

Result<std::shared_ptr<const wasmrt::CompiledPlugin>> Loader::firstLoadGate(std::string_view digest,
                                                                             const compileAction& action) const {
  compileState& st = state();
  std::lock_guard perDigest(st.compileMutex(digest));
  const uint64_t cache = Cache->Serial();
  if (st.firstLoaded(cache)) return action();
  std::unique_lock first(st.firstLoadMu);
  if (st.firstLoaded(cache)) {
    first.unlock();
    return action();
  }
  auto r = action();
  if (r) st.markFirstLoaded(cache);
  return r;
}

Result<std::shared_ptr<const wasmrt::CompiledPlugin>> Loader::compileGuest(const os::Context& ctx,
                                                                            std::string_view digest,
                                                                            const compileAction& action) const {
  compileState& st = state();
  if (compileDir.empty() || st.observed(digest)) return lockedCompile(ctx, digest, action);
  if (predictDiskHit(ctx, digest)) {
    st.markObserved(digest);
    return lockedCompile(ctx, digest, action);
  }
  std::unique_lock snapshot(st.attribObserveMu);
  const std::map<std::string, int64_t> before = listCompileLeaves(compileDir, Cache->Activity());
  auto r = lockedCompile(ctx, digest, action);
  const std::map<std::string, int64_t> after = listCompileLeaves(compileDir, Cache->Activity());
  st.markObserved(digest);
  snapshot.unlock();
  attributeCompileLeaves(ctx, compileDir, digest, before, after);
  return r;
}

Result<std::shared_ptr<const wasmrt::CompiledPlugin>> Loader::lockedCompile(const os::Context& ctx,
                                                                             std::string_view digest,
                                                                             const compileAction& action) const {
  filelock::Release release = lockGuestFile(ctx, digest);
  auto r = action();
  release();
  return r;
}

filelock::Release Loader::lockGuestFile(const os::Context& ctx, std::string_view digest) const {
  if (compileDir.empty() || predictDiskHit(ctx, digest)) return [] {};
  // A lock that cannot be had lets the compile go on unlocked.
  return flockGuestCompile(ctx, compileDir, digest, Cache->Activity());
}

bool Loader::predictDiskHit(const os::Context& ctx, std::string_view digest) const {
  if (compileDir.empty()) return false;
  compileState& st = state();
  std::string key = compileDir;
  key.push_back('\0');
  key.append(digest);
  {
    std::lock_guard lock(st.predictedMu);
    if (auto it = st.predictedHits.find(key); it != st.predictedHits.end()) return it->second;
  }
  const bool hit = guestAttributed(ctx, digest);
  std::lock_guard lock(st.predictedMu);
  return st.predictedHits.try_emplace(std::move(key), hit).first->second;
}

bool Loader::guestAttributed(const os::Context& ctx, std::string_view digest) const {
  Result<attribindex::Index> index = attribindex::Load(ctx, attribindex::PathForCompileDir(compileDir));
  if (!index) return false;
  const std::string bare = digest::BareHex(digest);
  for (const attribindex::Entry& e : index->Entries()) {
    if (e.Kernel || !std::ranges::binary_search(e.Referrers, bare)) continue;
    Result<os::FileInfo> info = os::Stat(pathscope::host::Join({compileDir, pathscope::host::FromSlash(e.Leaf)}));
    if (info && info->Size == e.Size) return true;
  }
  return false;
}

// ---- the shared compilation cache ----

namespace {

struct sharedCompilationCacheState {
  std::once_flag once;
  std::shared_ptr<CompilationCache> instance;
  std::string dir;
};

sharedCompilationCacheState& sharedCompilationCache(bool disable) {
  static sharedCompilationCacheState s;
  std::call_once(s.once, [&] {
    if (std::optional<std::string> dir = CompileCacheDir(); !disable && dir) {
      // A directory the cache cannot use leaves the process compiling in memory, silently.
      if (auto disk = NewDiskCompilationCache(*dir)) {
        s.instance = *disk;
        s.dir = *dir;
      }
    }
    if (!s.instance) s.instance = NewInMemoryCompilationCache();
    reclaimCompileCacheAtStartup(s.dir);
  });
  return s;
}

}  // namespace

Loader NewCachingLoaderFromContext(const os::Context& ctx, std::shared_ptr<FetchService> externalInputs) {
  const sharedCompilationCacheState& shared = sharedCompilationCache(DisablePluginCacheFromContext(ctx));
  Loader l;
  l.ExternalInputs = std::move(externalInputs);
  l.Cache = shared.instance;
  l.compileDir = shared.dir;
  return l;
}

Loader newLoaderOver(std::shared_ptr<CompilationCache> cache) {
  Loader l;
  if (cache) l.compileDir = cache->Dir();
  l.Cache = std::move(cache);
  return l;
}

bool PluginCompileCacheCold(const os::Context& ctx) {
  if (DisablePluginCacheFromContext(ctx)) return true;
  std::optional<std::string> dir = CompileCacheDir();
  if (!dir) return true;
  auto entries = os::ReadDir(*dir);
  return !entries || entries->empty();
}

// ---- context values ----

namespace {
struct disablePluginCacheKey {};
struct externalInputsKey {};
struct verifyDeterminismKey {};
}  // namespace

os::Context ContextWithDisablePluginCache(const os::Context& ctx, bool disable) {
  return os::WithValue<disablePluginCacheKey>(ctx, disable);
}
bool DisablePluginCacheFromContext(const os::Context& ctx) {
  const bool* v = ctx.Value<disablePluginCacheKey, bool>();
  return v && *v;
}
os::Context ContextWithExternalInputs(const os::Context& ctx, std::shared_ptr<FetchService> service) {
  return os::WithValue<externalInputsKey>(ctx, std::move(service));
}
std::shared_ptr<FetchService> ExternalInputsFromContext(const os::Context& ctx) {
  const auto* v = ctx.Value<externalInputsKey, std::shared_ptr<FetchService>>();
  return v ? *v : nullptr;
}
os::Context ContextWithVerifyDeterminism(const os::Context& ctx, bool verify) {
  return os::WithValue<verifyDeterminismKey>(ctx, verify);
}
bool VerifyDeterminismFromContext(const os::Context& ctx) {
  const bool* v = ctx.Value<verifyDeterminismKey, bool>();
  return v && *v;
}

}  // namespace vorlane::wasm
