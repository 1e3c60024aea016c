#include "internal/wasm/loader.h"

#include <chrono>

#include "internal/opprogress/opprogress.h"
#include "internal/wasm/hostfuncs.h"
#include "internal/wasm/imports.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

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
  p->name_ = spec.Name;
  p->externalInputs_ = ExternalInputs;
  p->hostFunctions_ = *names;
  p->stdout_ = std::move(stdoutWriter);
  p->stderr_ = std::move(stderrWriter);
  p->callTimeout_ = std::chrono::milliseconds(spec.TimeoutMs == 0 ? kDefaultTimeoutMs : spec.TimeoutMs);

  const wasmrt::ModuleConfig config = deterministicModuleConfig(programName(spec));
  // No compilation cache: this load compiles the module and owns the result.
  opprogress::End end = opprogress::BeginAfter(ctx, std::chrono::milliseconds(750), "compiling plugin " + spec.Name);
  auto compiled = wasmrt::CompiledPlugin::Compile(*manifest, profile.build(*names));
  end(compiled ? Error() : compiled.error());
  if (!compiled) return std::unexpected(Errorf("wasm: load plugin %q: %w", spec.Name, compiled.error()));
  auto instance = wasmrt::PluginInstance::New(ctx, *compiled, config);
  if (!instance) return std::unexpected(Errorf("wasm: load plugin %q: %w", spec.Name, instance.error()));
  p->plugin_ = std::move(*instance);
  p->compiled_ = *compiled;
  if (OnLoad) OnLoad(spec.Name);
  return p;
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
