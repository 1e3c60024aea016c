#pragma once

// The plug-in host's vocabulary, built once at start-up and read-only afterwards: its fourteen
// conditions, the identifiers of the exports it calls, the host-function allow-lists and
// signatures, the import modules a plug-in may import functions from, and the per-user cache root.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/wasmrt/module.h"

namespace vorlane::wasm {

// Registers the conditions and builds the tables, in that order; part of the start-up list,
// after pluginabi and plugincondition, whose conditions it reads.
void Init();

// ---- conditions ----

const errors::Identity& ErrWasmManifestRejected();            // wasm-manifest-rejected, E0085
const errors::Identity& ErrWasmGuestPanic();                  // wasm-guest-panic, E0083
const errors::Identity& ErrWasmPluginExited();                // wasm-plugin-exited, E0086
const errors::Identity& ErrWasmGuestError();                  // wasm-guest-error, E0082
const errors::Identity& ErrWasmOutputShape();                 // wasm-output-shape, E0248
const errors::Identity& ErrWasmGuestConditionUndeclared();    // wasm-guest-condition-undeclared, E0293
const errors::Identity& ErrWasmDiagnosticSeverity();          // wasm-diagnostic-severity-invalid, E0081
const errors::Identity& ErrWasmContractMismatch();            // wasm-contract-mismatch, E0080
const errors::Identity& ErrWasmHostFunctionsStampMismatch();  // wasm-host-function-set-mismatch, E0084
const errors::Identity& ErrWasmPluginTypeMismatch();          // wasm-plugin-type-mismatch, E0087
const errors::Identity& ErrWasmCommandsMirrorMismatch();      // wasm-command-set-mismatch, E0079
const errors::Identity& ErrProducerConsumptionReentry();      // wasm-nested-producer-consumption-denied, E0078
const errors::Identity& ErrWasmPluginVersionMismatch();       // wasm-plugin-version-mismatch, E0088
const errors::Identity& ErrPluginBuiltFromUncommittedChanges();  // plugin-built-from-uncommitted-changes, E0314

// The conditions a guest may name in its output (E0288 to E0292), in that order.
const std::vector<errors::Identity>& guestSelectableConditions();

// ---- host exports ----

// One export the host calls by identifier. Only this package makes named values, each from its
// type's list in the plug-in type registry, so every export called by identifier is listed.
class HostExport {
 public:
  HostExport() = default;
  const std::string& Name() const { return name_; }
  const std::string& String() const { return name_; }
  friend bool operator==(const HostExport&, const HostExport&) = default;

 private:
  friend HostExport makeHostExport(std::string_view type, std::string_view exportName);
  explicit HostExport(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// The export name exactly as the type's registry entry lists it; a type without an entry or a
// list without the name is a programming fault.
std::string listedExport(std::string_view type, std::string_view exportName);

const HostExport& RenderNodeExport();
const HostExport& ValidateNodeInputExport();
const HostExport& AssembleBoundaryExport();
const HostExport& CarveExport();
const HostExport& ReassembleExport();
const HostExport& NameBoundExport();
const HostExport& RenderedNameExport();
const HostExport& LinkPublishExport();
const HostExport& LinkResolveExport();
const HostExport& LintRulesExport();
const HostExport& StepExport();
const HostExport& TransformAnnotationsExport();
const HostExport& MutateExport();
const HostExport& VerdictIRExport();
const HostExport& VerdictRenderExport();
const HostExport& CLIRunExport();
const HostExport& ParseExport();
const HostExport& ImportExport();

// The authored name when one is given (a binding's or step's `function`), else the identifier's.
std::string AuthoredExportName(const HostExport& exportId, std::string_view authored);

// ---- host functions and import modules ----

// What a module loaded under the build profile may import, and any type but cli may declare.
const std::set<std::string, std::less<>>& hostFunctionAllowlist();
// What a cli plug-in may declare on top of that.
const std::set<std::string, std::less<>>& cliHostFunctionAllowlist();

struct hostFunctionSignature {
  std::vector<wasmrt::ValType> params;
  std::vector<wasmrt::ValType> results;
  friend bool operator==(const hostFunctionSignature&, const hostFunctionSignature&) = default;
};
// The eight host functions the host offers, by name.
const std::map<std::string, hostFunctionSignature, std::less<>>& hostFunctionSignatures();

// The modules a module may import functions from.
const std::set<std::string, std::less<>>& allowedImportModules();

// ---- per-user caches ----

// The per-user cache root as resolved at start-up, or the failure of that resolution.
Result<std::string> VorlaneCacheRoot();
// "wasm-compile" under the root; nothing when the root did not resolve.
std::optional<std::string> CompileCacheDir();
// "plugin-describe" under the root; nothing when the root did not resolve.
std::optional<std::string> PluginDescribeCacheDir();

}  // namespace vorlane::wasm
