#pragma once

// The loader: a load request (PluginSpec) becomes a running instance (Plugin) under one of three
// load profiles, each a check of the host functions the module imports and the builder that binds
// them. This loader has no compilation cache: every load compiles its module, and the Plugin owns
// what it compiled.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

struct Loader {
  std::shared_ptr<FetchService> ExternalInputs;   // what vorlane_fetch_external_input asks; may be absent
  std::function<void(std::string_view)> OnLoad;      // after every successful load
  std::function<void(std::string_view)> OnDescribe;  // after every successful describe-and-validate

  // Under the build profile, with no terminal writers.
  Result<std::unique_ptr<Plugin>> Load(const os::Context& ctx, const PluginSpec& spec) const;
  // Under the cli profile; the writers serve vorlane_cli_write_stdout and vorlane_cli_write_stderr.
  Result<std::unique_ptr<Plugin>> LoadCLI(const os::Context& ctx, const PluginSpec& spec,
                                          std::shared_ptr<os::Writer> stdoutWriter,
                                          std::shared_ptr<os::Writer> stderrWriter) const;
  // The core every entry point shares.
  Result<std::unique_ptr<Plugin>> loadCore(const os::Context& ctx, const loadProfile& profile,
                                           std::shared_ptr<os::Writer> stdoutWriter,
                                           std::shared_ptr<os::Writer> stderrWriter, const PluginSpec& spec) const;
};

// Context values the build run and the preview run set.
os::Context ContextWithDisablePluginCache(const os::Context& ctx, bool disable);
bool DisablePluginCacheFromContext(const os::Context& ctx);
os::Context ContextWithExternalInputs(const os::Context& ctx, std::shared_ptr<FetchService> service);
std::shared_ptr<FetchService> ExternalInputsFromContext(const os::Context& ctx);
os::Context ContextWithVerifyDeterminism(const os::Context& ctx, bool verify);
bool VerifyDeterminismFromContext(const os::Context& ctx);

}  // namespace vorlane::wasm
