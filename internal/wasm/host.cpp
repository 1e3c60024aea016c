#include "internal/wasm/host.h"

#include <algorithm>

#include "internal/plugincondition/plugincondition.h"
#include "internal/wasm/cacheroot/cacheroot.h"
#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/plugintype/plugintype.h"
#include "platform/base/fmt.h"
#include "platform/os/path.h"

namespace vorlane::wasm {

namespace {

constinit errors::Slot kHostManifestRejected("wasm", "wasm-manifest-rejected");
constinit errors::Slot kHostGuestPanic("wasm", "wasm-guest-panic");
constinit errors::Slot kHostPluginExited("wasm", "wasm-plugin-exited");
constinit errors::Slot kHostGuestError("wasm", "wasm-guest-error");
constinit errors::Slot kHostOutputShape("wasm", "wasm-output-shape");
constinit errors::Slot kHostConditionUndeclared("wasm", "wasm-guest-condition-undeclared");
constinit errors::Slot kHostDiagnosticSeverity("wasm", "wasm-diagnostic-severity-invalid");
constinit errors::Slot kHostContractMismatch("wasm", "wasm-contract-mismatch");
constinit errors::Slot kHostStampMismatch("wasm", "wasm-host-function-set-mismatch");
constinit errors::Slot kHostTypeMismatch("wasm", "wasm-plugin-type-mismatch");
constinit errors::Slot kHostCommandsMismatch("wasm", "wasm-command-set-mismatch");
constinit errors::Slot kHostProducerReentry("wasm", "wasm-nested-producer-consumption-denied");
constinit errors::Slot kHostVersionMismatch("wasm", "wasm-plugin-version-mismatch");
constinit errors::Slot kHostUncommitted("wasm", "plugin-built-from-uncommitted-changes");

// The start-up tables. Written once by Init, before any command runs, and only read afterwards.
struct HostTables {
  std::vector<errors::Identity> guestSelectable;
  std::vector<HostExport> exports;  // in the order of the identifiers below
  std::set<std::string, std::less<>> allowlist;
  std::set<std::string, std::less<>> cliAllowlist;
  std::map<std::string, hostFunctionSignature, std::less<>> signatures;
  std::set<std::string, std::less<>> importModules;
  bool built = false;
};
HostTables& hostTables() {
  static HostTables t;
  return t;
}
const HostTables& builtTables() {
  const HostTables& t = hostTables();
  if (!t.built) Fatal("wasm: the plug-in host's tables were read before start-up built them");
  return t;
}

// The identifiers, in the order of their table: the type whose list each comes from, and the export.
struct HostExportRow {
  std::string_view type;
  std::string_view name;
};
constexpr HostExportRow kHostExportRows[] = {
    {"provider", "render_node"},
    {"provider", "validate_node_input"},
    {"provider", "assemble_boundary"},
    {"provider", "carve"},
    {"provider", "reassemble"},
    {"provider", "name_bound"},
    {"provider", "rendered_name"},
    {"provider", "link_publish"},
    {"provider", "link_resolve"},
    {"linter", "lint_rules"},
    {"pipeline-step", "step"},
    {"governance", "transform_annotations"},
    {"governance", "mutate"},
    {"governance", "verdict_ir"},
    {"governance", "verdict_render"},
    {"cli", "cli_run"},
    {"parser", "parse"},
    {"importer", "import"},
};
enum HostExportIndex : size_t {
  kRenderNode, kValidateNodeInput, kAssembleBoundary, kCarve, kReassemble, kNameBound, kRenderedName,
  kLinkPublish, kLinkResolve, kLintRules, kStep, kTransformAnnotations, kMutate, kVerdictIR, kVerdictRender,
  kCLIRun, kParse, kImport,
};

const HostExport& hostExportAt(size_t i) { return builtTables().exports[i]; }

void registerFirstConditions() {
  kHostManifestRejected.Register("wasm: plugin rejected by the sandbox", "E0085", "", 4,
      "The sandbox refuses a plugin whose descriptor declares or requires something the sandbox does not grant "
      "or accept; the bound is an admission check over the guest's own self-report, not a rule over authored "
      "content.");
  kHostGuestPanic.Register("wasm: guest plugin panicked during call", "E0083", "", 4,
      "Guest code trapped and the panic escaped the runtime's error envelope; nothing authored decides it.");
  kHostPluginExited.Register("wasm: plugin invoked proc_exit", "E0086", "", 4,
      "The guest called the process-exit call with a non-zero code during an export call; nothing authored "
      "decides it.");
  kHostGuestError.Register("wasm: guest plugin reported an error", "E0082", "", 4,
      "The guest ran to completion and reported failure on its own output envelope, carrying its own message; "
      "the host only relays it.");
}

void registerRemainingConditions() {
  kHostOutputShape.Register("wasm: guest plugin returned an output that is not the shape the socket reads", "E0248",
      "", 4,
      "The guest's output holds an undeclared top-level field, a field of the wrong type, or bytes that are not a "
      "well-formed object; the check is over the guest's bytes, not over authored content.");
  kHostConditionUndeclared.Register("wasm: guest plugin named a condition the socket does not declare", "E0293", "",
      2,
      "The condition a guest names in its output is tested at the socket boundary against the set the socket "
      "declares, over the plugin's own output.");
  kHostDiagnosticSeverity.Register(
      "wasm: guest plugin returned a diagnostic whose severity the contract does not declare", "E0081", "", 4,
      "The host has no route for a diagnostic severity outside the closed set the contract declares.");
  kHostContractMismatch.Register("wasm: entity contract claim does not match plugin describe()", "E0080", "", 2,
      "The entity's contract claim is tested against the plugin's own describe record when the plugin loads.");
  kHostStampMismatch.Register("wasm: stamped host-function record does not match .wasm imports", "E0084", "", 2,
      "The entity's recorded host functions are tested against the set re-derived from the module's own import "
      "section.");
  kHostTypeMismatch.Register("wasm: declared plugin type does not match plugin describe()", "E0087", "", 2,
      "The plugin type the load site expects is tested against the type the plugin reports in its describe "
      "record.");
  kHostCommandsMismatch.Register("wasm: recorded command mirror does not match plugin describe()", "E0079", "", 2,
      "The command mirror an entity records is tested against the commands the plugin declares in its describe "
      "record.");
  kHostProducerReentry.Register(
      "producer-consumption re-entry denied: a producer reached through the host may not issue a further "
      "producer-consumption call",
      "E0078", "", 4,
      "The host-mediated producer call is bounded to one producer level; the bound is the host's own, not a rule "
      "over authored content.");
  kHostVersionMismatch.Register("wasm: entity metadata.version does not match plugin describe()", "E0088", "", 2,
      "The entity's recorded version is tested against the build version the plugin reports in its describe "
      "record.");
  kHostUncommitted.Register(
      "plugin was built from a working tree with uncommitted changes, so no commit reproduces the version it "
      "reports",
      "E0314", "", 2,
      "Evaluated at publication over the version the plugin reports, which marks a build from a working tree "
      "with uncommitted changes.");
}

}  // namespace

HostExport makeHostExport(std::string_view type, std::string_view exportName) {
  return HostExport(listedExport(type, exportName));
}

std::string listedExport(std::string_view type, std::string_view exportName) {
  std::optional<plugintype::Entry> entry = plugintype::Lookup(type);
  if (!entry) {
    Fatal(Sprintf("wasm: no plugin-type registry entry for %q, so its host export %q has no list to come from", type,
                  exportName));
  }
  for (const std::string& listed : entry->HostExports) {
    if (listed == exportName) return listed;
  }
  Fatal(Sprintf("wasm: the %s plugin type's host-export list does not hold %q; regenerate the host-export "
                "identifiers from the plugin-type registry",
                type, exportName));
}

void Init() {
  HostTables& t = hostTables();
  if (t.built) return;
  registerFirstConditions();
  t.guestSelectable = {plugincondition::ErrPluginCannotExpressInput(),
                       plugincondition::ErrPluginRequiredInputUnresolved(),
                       plugincondition::ErrPluginOutputNameCollision(),
                       plugincondition::ErrPluginValueNotRepresentable(),
                       plugincondition::ErrPluginFailureUnclassified()};
  registerRemainingConditions();
  for (const HostExportRow& row : kHostExportRows) t.exports.push_back(makeHostExport(row.type, row.name));
  t.allowlist = {"vorlane_log",         "vorlane_emit_warning",    "vorlane_fetch_external_input",
                 "vorlane_pack_source", "vorlane_read_source_file", "vorlane_parse_source"};
  t.cliAllowlist = {"vorlane_cli_write_stdout", "vorlane_cli_write_stderr"};
  using V = wasmrt::ValType;
  const std::vector<V> one = {V::kI64}, two = {V::kI64, V::kI64}, three = {V::kI64, V::kI64, V::kI64};
  t.signatures = {
      {"vorlane_log", {two, {}}},
      {"vorlane_emit_warning", {three, {}}},
      {"vorlane_fetch_external_input", {one, one}},
      {"vorlane_pack_source", {one, one}},
      {"vorlane_read_source_file", {one, one}},
      {"vorlane_parse_source", {one, one}},
      {"vorlane_cli_write_stdout", {two, {}}},
      {"vorlane_cli_write_stderr", {two, {}}},
  };
  // A root that cannot be resolved stops nothing: the caches below it report themselves unavailable.
  cacheroot::Resolve();
  t.importModules = {"wasi_snapshot_preview1", "extism:host/env", "extism:host/user"};
  t.built = true;
}

const errors::Identity& ErrWasmManifestRejected() { return kHostManifestRejected.Get(); }
const errors::Identity& ErrWasmGuestPanic() { return kHostGuestPanic.Get(); }
const errors::Identity& ErrWasmPluginExited() { return kHostPluginExited.Get(); }
const errors::Identity& ErrWasmGuestError() { return kHostGuestError.Get(); }
const errors::Identity& ErrWasmOutputShape() { return kHostOutputShape.Get(); }
const errors::Identity& ErrWasmGuestConditionUndeclared() { return kHostConditionUndeclared.Get(); }
const errors::Identity& ErrWasmDiagnosticSeverity() { return kHostDiagnosticSeverity.Get(); }
const errors::Identity& ErrWasmContractMismatch() { return kHostContractMismatch.Get(); }
const errors::Identity& ErrWasmHostFunctionsStampMismatch() { return kHostStampMismatch.Get(); }
const errors::Identity& ErrWasmPluginTypeMismatch() { return kHostTypeMismatch.Get(); }
const errors::Identity& ErrWasmCommandsMirrorMismatch() { return kHostCommandsMismatch.Get(); }
const errors::Identity& ErrProducerConsumptionReentry() { return kHostProducerReentry.Get(); }
const errors::Identity& ErrWasmPluginVersionMismatch() { return kHostVersionMismatch.Get(); }
const errors::Identity& ErrPluginBuiltFromUncommittedChanges() { return kHostUncommitted.Get(); }

const std::vector<errors::Identity>& guestSelectableConditions() { return builtTables().guestSelectable; }

const HostExport& RenderNodeExport() { return hostExportAt(kRenderNode); }
const HostExport& ValidateNodeInputExport() { return hostExportAt(kValidateNodeInput); }
const HostExport& AssembleBoundaryExport() { return hostExportAt(kAssembleBoundary); }
const HostExport& CarveExport() { return hostExportAt(kCarve); }
const HostExport& ReassembleExport() { return hostExportAt(kReassemble); }
const HostExport& NameBoundExport() { return hostExportAt(kNameBound); }
const HostExport& RenderedNameExport() { return hostExportAt(kRenderedName); }
const HostExport& LinkPublishExport() { return hostExportAt(kLinkPublish); }
const HostExport& LinkResolveExport() { return hostExportAt(kLinkResolve); }
const HostExport& LintRulesExport() { return hostExportAt(kLintRules); }
const HostExport& StepExport() { return hostExportAt(kStep); }
const HostExport& TransformAnnotationsExport() { return hostExportAt(kTransformAnnotations); }
const HostExport& MutateExport() { return hostExportAt(kMutate); }
const HostExport& VerdictIRExport() { return hostExportAt(kVerdictIR); }
const HostExport& VerdictRenderExport() { return hostExportAt(kVerdictRender); }
const HostExport& CLIRunExport() { return hostExportAt(kCLIRun); }
const HostExport& ParseExport() { return hostExportAt(kParse); }
const HostExport& ImportExport() { return hostExportAt(kImport); }

std::string AuthoredExportName(const HostExport& exportId, std::string_view authored) {
  return authored.empty() ? exportId.Name() : std::string(authored);
}

const std::set<std::string, std::less<>>& hostFunctionAllowlist() { return builtTables().allowlist; }
const std::set<std::string, std::less<>>& cliHostFunctionAllowlist() { return builtTables().cliAllowlist; }
const std::map<std::string, hostFunctionSignature, std::less<>>& hostFunctionSignatures() {
  return builtTables().signatures;
}
const std::set<std::string, std::less<>>& allowedImportModules() { return builtTables().importModules; }

Result<std::string> VorlaneCacheRoot() {
  (void)builtTables();
  return cacheroot::AtStart();
}

std::optional<std::string> CompileCacheDir() {
  Result<std::string> root = VorlaneCacheRoot();
  if (!root) return std::nullopt;
  return pathscope::host::Join({*root, "wasm-compile"});
}

std::optional<std::string> PluginDescribeCacheDir() {
  Result<std::string> root = VorlaneCacheRoot();
  if (!root) return std::nullopt;
  return pathscope::host::Join({*root, "plugin-describe"});
}

}  // namespace vorlane::wasm
