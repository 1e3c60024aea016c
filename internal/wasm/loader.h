#pragma once

// The loader: a load request (PluginSpec) becomes a running instance (Plugin) under one of three
// load profiles, each a check of the host functions the module imports and the builder that binds
// them. A loader with a compilation cache compiles a module at most once per process for each
// (cache, module digest, profile, memory cap) and shares the result; one without compiles at every
// load, and the Plugin owns what it compiled. All sharing is process-wide, so loaders are cheap.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/compilecache.h"
#include "internal/wasm/describe.h"
#include "internal/wasm/manifest.h"
#include "internal/wasm/plugin.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasm {

struct loadProfile {
  std::string_view name;
  Error (*check)(std::string_view subject, std::string_view pluginType, const std::vector<std::string>& names);
  std::vector<wasmrt::HostFunc> (*build)(const std::vector<std::string>& names);
};
const loadProfile& buildProfile();
const loadProfile& cliProfile();
const loadProfile& describeProfile();

// The name the guest sees as its first argument: "<type>-<name>", the name, or "vorlane-plugin".
std::string programName(const PluginSpec& spec);
// The fixed configuration of every instance: wall clock at 0, the host's monotonic clock, the
// kernel's random source, no environment or files, standard output and error discarded.
wasmrt::ModuleConfig deterministicModuleConfig(std::string_view program);

// A loaded plug-in with the describe record the gate accepted for it.
struct DescribedPlugin {
  std::unique_ptr<Plugin> Loaded;
  PluginDescriptor Record;
};

struct Loader {
  std::shared_ptr<FetchService> ExternalInputs;   // what vorlane_fetch_external_input asks; may be absent
  std::shared_ptr<CompilationCache> Cache;           // may be absent: every load compiles then
  std::function<void(std::string_view)> OnLoad;      // after every successful load
  std::string compileDir;                            // the directory behind Cache; "" when in memory or absent
  std::function<void(std::string_view)> OnDescribe;  // after every successful describe-and-validate

  // Under the build profile, with no terminal writers.
  Result<std::unique_ptr<Plugin>> Load(const os::Context& ctx, const PluginSpec& spec) const;
  // Under the cli profile; the writers serve vorlane_cli_write_stdout and vorlane_cli_write_stderr.
  Result<std::unique_ptr<Plugin>> LoadCLI(const os::Context& ctx, const PluginSpec& spec,
                                          std::shared_ptr<os::Writer> stdoutWriter,
                                          std::shared_ptr<os::Writer> stderrWriter) const;
  // Load, then the describe gate. On any failure nothing is handed out: the plug-in is closed.
  Result<DescribedPlugin> LoadAndDescribe(const os::Context& ctx, const PluginSpec& spec) const;
  // The same under the describe profile, whose host functions are inert stubs: for callers that
  // only want the record.
  Result<DescribedPlugin> LoadForDescribe(const os::Context& ctx, const PluginSpec& spec) const;
  // The describe gate on a loaded plug-in: calls describe, reads and validates the record, and
  // holds it against the module's imports, the expected type, the entity's claim and its command
  // mirror. Every failure closes the plug-in first.
  Result<PluginDescriptor> DescribeAndValidate(const os::Context& ctx, Plugin& plugin, const PluginSpec& spec) const;

  // The core every entry point shares.
  Result<std::unique_ptr<Plugin>> loadCore(const os::Context& ctx, const loadProfile& profile,
                                           std::shared_ptr<os::Writer> stdoutWriter,
                                           std::shared_ptr<os::Writer> stderrWriter, const PluginSpec& spec) const;

  using compileAction = std::function<Result<std::shared_ptr<const wasmrt::CompiledPlugin>>()>;
  struct compiled {
    std::shared_ptr<const wasmrt::CompiledPlugin> plugin;
    bool owned = false;  // not shared: the Plugin closes it
  };
  // The compiled plug-in for (digest, profile, the manifest's cap), compiled once per process.
  Result<compiled> compiledPlugin(const os::Context& ctx, std::string_view digest, std::string_view profileName,
                                  const compileAction& action, const wasmrt::Manifest& manifest) const;
  // The first successful compilation against a cache runs alone in the process; later ones are
  // serialised per digest.
  Result<std::shared_ptr<const wasmrt::CompiledPlugin>> firstLoadGate(std::string_view digest,
                                                                       const compileAction& action) const;
  // Compiles under the cross-process lock, attributing the new cache files to the digest on its
  // first compilation in the process. The waits for the lock and the index end with the context.
  Result<std::shared_ptr<const wasmrt::CompiledPlugin>> compileGuest(const os::Context& ctx, std::string_view digest,
                                                                      const compileAction& action) const;
  Result<std::shared_ptr<const wasmrt::CompiledPlugin>> lockedCompile(const os::Context& ctx,
                                                                       std::string_view digest,
                                                                       const compileAction& action) const;
  filelock::Release lockGuestFile(const os::Context& ctx, std::string_view digest) const;
  // Whether the attribution index says the digest's compiled form is on disk; memoised.
  bool predictDiskHit(const os::Context& ctx, std::string_view digest) const;
  bool guestAttributed(const os::Context& ctx, std::string_view digest) const;
};

// A loader over the process's shared compilation cache, which the first such call chooses: on
// disk in CompileCacheDir unless that call's context disables the plug-in cache or the directory
// is refused, else in memory.
Loader NewCachingLoaderFromContext(const os::Context& ctx, std::shared_ptr<FetchService> externalInputs);
// A loader over the given cache (tests and tools that keep a cache of their own).
Loader newLoaderOver(std::shared_ptr<CompilationCache> cache);

// Whether a build starts without compiled modules to reuse: the plug-in cache is disabled, the
// compile directory is unknown, cannot be read or is empty.
bool PluginCompileCacheCold(const os::Context& ctx);

// Context values the build run and the preview run set.
os::Context ContextWithDisablePluginCache(const os::Context& ctx, bool disable);
bool DisablePluginCacheFromContext(const os::Context& ctx);
os::Context ContextWithExternalInputs(const os::Context& ctx, std::shared_ptr<FetchService> service);
std::shared_ptr<FetchService> ExternalInputsFromContext(const os::Context& ctx);
os::Context ContextWithVerifyDeterminism(const os::Context& ctx, bool verify);
bool VerifyDeterminismFromContext(const os::Context& ctx);

}  // namespace vorlane::wasm
