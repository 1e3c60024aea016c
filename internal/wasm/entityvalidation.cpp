#include "internal/wasm/entityvalidation.h"

#include <set>

#include "internal/wasm/host.h"
#include "internal/wasm/imports.h"
#include "internal/wasm/loader.h"
#include "platform/base/fmt.h"

namespace vorlane::wasm {

namespace {

constexpr std::string_view kDirtySuffix = "-dirty";

}  // namespace

bool HostFunctionsEqual(const std::vector<std::string>& recorded, const std::vector<std::string>& derived) {
  return std::set<std::string>(recorded.begin(), recorded.end()) ==
         std::set<std::string>(derived.begin(), derived.end());
}

bool BuiltFromUncommittedChanges(std::string_view version) { return version.ends_with(kDirtySuffix); }

Result<PluginDescriptor> DescribePluginBytes(const os::Context& ctx, std::string_view name,
                                             std::span<const uint8_t> module, uint32_t memoryPages,
                                             std::string_view pluginType) {
  const Loader loader = NewCachingLoaderFromContext(ctx, nullptr);
  PluginSpec spec;
  spec.Name = std::string(name);
  spec.PluginType = std::string(pluginType);
  spec.Bytes = Bytes(module.begin(), module.end());
  spec.MaxMemoryPages = memoryPages;
  auto described = loader.LoadForDescribe(ctx, spec);
  if (!described) return std::unexpected(described.error());
  (void)described->Loaded->Close(ctx);  // the record is all that was wanted
  return std::move(described->Record);
}

Result<ValidatedPlugin> ValidatePlugin(const os::Context& ctx, std::span<const uint8_t> module,
                                       std::string_view pluginType, uint32_t memoryPages, std::string_view name,
                                       const std::optional<EntityInputs>& inputs, bool refuseUncommitted) {
  if (pluginType.empty()) {
    return std::unexpected(Errorf("plugin %q: a declared plugin type is required to validate the binary", name));
  }
  auto record = DescribePluginBytes(ctx, name, module, memoryPages, pluginType);
  if (!record) return std::unexpected(record.error());
  const std::string reported = record->Metadata ? record->Metadata->Version : "";
  if (inputs) {
    const EntityContractClaim& claim = inputs->Claim;
    if (Error err = CrossCheckContract(name, claim.Exports, claim.Contract, claim.Detect, *record)) {
      return std::unexpected(err);
    }
    if (Error err = crossCheckDeclaredCapabilities(name, inputs->CuratedSurface.Capabilities, *record)) {
      return std::unexpected(err);
    }
    if (!CommandMirrorsEqual(inputs->CommandMirror, record->Commands)) {
      return std::unexpected(Errorf("plugin %q: recorded command mirror %s does not match the plugin describe() commands %s: %w",
                                    name, FormatCommandMirror(inputs->CommandMirror),
                                    FormatCommandMirror(record->Commands), Error(ErrWasmCommandsMirrorMismatch())));
    }
    auto derived = DeriveHostFunctions(name, module);
    if (!derived) return std::unexpected(derived.error());
    if (!HostFunctionsEqual(inputs->HostFunctions, *derived)) {
      return std::unexpected(Errorf("plugin %q: recorded host-function record %v does not match the .wasm imports %v: %w",
                                    name, inputs->HostFunctions, *derived,
                                    Error(ErrWasmHostFunctionsStampMismatch())));
    }
  }
  if (refuseUncommitted && BuiltFromUncommittedChanges(reported)) {
    return std::unexpected(Errorf("%w (plugin %q, describe() version %q, which ends with %q)",
                                  Error(ErrPluginBuiltFromUncommittedChanges()), name, reported, kDirtySuffix));
  }
  if (!inputs) return ValidatedPlugin{std::move(*record), {}};
  if (inputs->Version != reported) {
    return std::unexpected(
        Errorf("plugin %q: recorded metadata.version %q does not match the plugin describe() version %q: %w", name,
               inputs->Version, reported, Error(ErrWasmPluginVersionMismatch())));
  }
  const EntityCuratedSurface& s = inputs->CuratedSurface;
  std::vector<std::string> notices = UnderDeclaredNotices(s.ExportNames, s.Capabilities, s.HasContract, s.HasDetect, *record);
  return ValidatedPlugin{std::move(*record), std::move(notices)};
}

}  // namespace vorlane::wasm
