#include "internal/wasm/gate.h"

#include <string>

#include "internal/wasm/crosscheck.h"
#include "internal/wasm/loader.h"
#include "internal/wasm/validate.h"
#include "internal/wasm/plugin_internal.h"
#include "pkg/abi/codec.h"
#include "pkg/plugintype/plugintype.h"
#include "platform/base/fmt.h"

namespace vorlane::wasm {

// ---- the describe gate ----

Result<PluginDescriptor> parseAndValidateDescriptor(std::span<const uint8_t> output, std::string_view pluginName) {
  PluginDescriptor record;
  const std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
  if (Error err = abi::UnmarshalJSON(text, record)) {
    return std::unexpected(Errorf("wasm: plugin %q describe() output is not valid JSON: %v: %w", pluginName, err,
                                  Error(ErrWasmManifestRejected())));
  }
  if (Error err = Validate(record, pluginName)) return std::unexpected(err);
  return record;
}

Error gateExpectedType(std::string_view pluginName, std::string_view expected, const PluginDescriptor& record) {
  if (record.PluginType == expected) return nullptr;
  std::string label(expected);
  if (auto entry = plugintype::Lookup(expected); entry && !entry->Label.empty()) label = entry->Label;
  return Errorf("wasm: plugin %q: expected a %s plugin (plugin type %q) but its describe() reports plugin type %q: %w",
                pluginName, label, expected, record.PluginType, Error(ErrWasmPluginTypeMismatch()));
}

namespace {

// Every check of the gate after describe has run; the caller closes the plug-in on a failure.
Result<PluginDescriptor> describeChecked(const os::Context& ctx, Plugin& plugin, const PluginSpec& spec) {
  auto output = callExport(plugin, ctx, "describe", {});
  if (!output) return std::unexpected(Errorf("wasm: plugin %q describe(): %w", spec.Name, output.error()));
  auto record = parseAndValidateDescriptor(*output, spec.Name);
  if (!record) return record;
  if (Error err = crossCheckHostFunctions(spec.Name, plugin.HostFunctions(), *record)) return std::unexpected(err);
  if (!spec.PluginType.empty()) {
    if (Error err = gateExpectedType(spec.Name, spec.PluginType, *record)) return std::unexpected(err);
  }
  if (spec.Contract) {
    const EntityContractClaim& claim = *spec.Contract;
    if (Error err = CrossCheckContract(spec.Name, claim.Exports, claim.Contract, claim.Detect, *record)) {
      return std::unexpected(err);
    }
  }
  if (spec.CommandsMirrored && !CommandMirrorsEqual(spec.Commands, record->Commands)) {
    return std::unexpected(Errorf(
        "wasm: plugin %q: recorded command mirror %s does not match the plugin describe() commands %s; re-run `vorlane "
        "plugin sync` and commit the result: %w",
        spec.Name, FormatCommandMirror(spec.Commands), FormatCommandMirror(record->Commands),
        Error(ErrWasmCommandsMirrorMismatch())));
  }
  return record;
}

}  // namespace

Result<PluginDescriptor> Loader::DescribeAndValidate(const os::Context& ctx, Plugin& plugin,
                                                     const PluginSpec& spec) const {
  auto record = describeChecked(ctx, plugin, spec);
  if (!record) {
    (void)plugin.Close(ctx);  // the refusal is what the caller needs to hear
    return record;
  }
  if (OnDescribe) OnDescribe(spec.Name);
  return record;
}

namespace {

Result<DescribedPlugin> describeLoaded(const Loader& loader, const os::Context& ctx, const PluginSpec& spec,
                                       Result<std::unique_ptr<Plugin>> loaded) {
  if (!loaded) return std::unexpected(loaded.error());
  auto record = loader.DescribeAndValidate(ctx, **loaded, spec);
  if (!record) return std::unexpected(record.error());
  return DescribedPlugin{std::move(*loaded), std::move(*record)};
}

}  // namespace

Result<DescribedPlugin> Loader::LoadAndDescribe(const os::Context& ctx, const PluginSpec& spec) const {
  return describeLoaded(*this, ctx, spec, Load(ctx, spec));
}

Result<DescribedPlugin> Loader::LoadForDescribe(const os::Context& ctx, const PluginSpec& spec) const {
  return describeLoaded(*this, ctx, spec, loadCore(ctx, describeProfile(), nullptr, nullptr, spec));
}

// ---- the invocation gate ----

bool hasExport(const PluginDescriptor& record, std::string_view exportName) {
  for (const PluginExport& e : record.Exports) {
    if (e.Name == exportName) return true;
  }
  return false;
}

Error ensureListed(const Plugin& plugin, const HostExport& exportId) {
  if (!exportId.Name().empty()) return nullptr;
  return Errorf("plugin %q: the host called an export with no name; the export must be one of the host-export identifiers",
                plugin.Name());
}

Error ensureDeclared(const Plugin& plugin, std::string_view exportName, const PluginDescriptor& record) {
  if (hasExport(record, exportName)) return nullptr;
  return Errorf("wasm: plugin %q does not declare export %q in describe(): %w", plugin.Name(), exportName,
                Error(ErrWasmManifestRejected()));
}

namespace {

Error listedAndDeclared(const Plugin& plugin, const HostExport& exportId, const PluginDescriptor& record) {
  if (Error err = ensureListed(plugin, exportId)) return err;
  return ensureDeclared(plugin, exportId.Name(), record);
}

Result<ExportStatus> callStatus(const os::Context& ctx, Plugin& plugin, std::string_view exportName,
                                std::span<const uint8_t> input) {
  auto r = callExportRaw(plugin, ctx, exportName, input);
  if (!r) return std::unexpected(r.error());
  return ExportStatus{r->status, std::move(r->output)};
}

}  // namespace

Result<Bytes> InvokeExport(const os::Context& ctx, Plugin& plugin, const HostExport& exportId,
                           std::span<const uint8_t> input, const PluginDescriptor& record) {
  if (Error err = listedAndDeclared(plugin, exportId, record)) return std::unexpected(err);
  return callExport(plugin, ctx, exportId.Name(), input);
}

Result<ExportStatus> InvokeExportStatus(const os::Context& ctx, Plugin& plugin, const HostExport& exportId,
                                        std::span<const uint8_t> input, const PluginDescriptor& record) {
  if (Error err = listedAndDeclared(plugin, exportId, record)) return std::unexpected(err);
  return callStatus(ctx, plugin, exportId.Name(), input);
}

Result<Bytes> InvokeAuthoredExport(const os::Context& ctx, Plugin& plugin, const HostExport& exportId,
                                   std::string_view authored, const PluginDescriptor& record,
                                   std::span<const uint8_t> input) {
  if (authored.empty()) return InvokeExport(ctx, plugin, exportId, input, record);
  if (Error err = ensureDeclared(plugin, authored, record)) return std::unexpected(err);
  return callExport(plugin, ctx, authored, input);
}

Result<ExportStatus> InvokeNamedExportStatus(const os::Context& ctx, Plugin& plugin, std::string_view exportName,
                                             std::span<const uint8_t> input, const PluginDescriptor& record) {
  if (Error err = ensureDeclared(plugin, exportName, record)) return std::unexpected(err);
  return callStatus(ctx, plugin, exportName, input);
}

}  // namespace vorlane::wasm
