#pragma once

// What a Plugin entity claims about its plug-in, held against the plug-in's own describe record:
// the claims must agree (wasm-contract-mismatch), the host functions a describe record declares
// must be the ones the module imports (wasm-manifest-rejected), and what the plug-in reports
// beyond what the entity curates becomes advisory notices.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/describe.h"
#include "platform/base/error.h"

namespace vorlane::wasm {

// One export an entity claims, with the behaviour it states (empty when it states none).
struct EntityExportClaim {
  std::string Name;
  std::string Operates;
  std::string Scope;
  friend bool operator==(const EntityExportClaim&, const EntityExportClaim&) = default;
};

struct EntityContractClaim {
  std::vector<EntityExportClaim> Exports;
  std::optional<ProviderContract> Contract;
  // Absent: the entity records no detect list and nothing is compared; present and empty: it
  // records zero signatures.
  std::optional<std::vector<DetectSignature>> Detect;
  friend bool operator==(const EntityContractClaim&, const EntityContractClaim&) = default;
};

// What the entity curates, for the notices.
struct EntityCuratedSurface {
  std::vector<std::string> ExportNames;
  std::vector<std::string> Capabilities;
  bool HasContract = false;
  bool HasDetect = false;
  friend bool operator==(const EntityCuratedSurface&, const EntityCuratedSurface&) = default;
};

Error CrossCheckContract(std::string_view entityName, const std::vector<EntityExportClaim>& exports,
                         const std::optional<ProviderContract>& contract,
                         const std::optional<std::vector<DetectSignature>>& detect, const PluginDescriptor& record);

// Every capability the entity lists must be among those the plug-in reports.
Error crossCheckDeclaredCapabilities(std::string_view entityName, const std::vector<std::string>& capabilities,
                                     const PluginDescriptor& record);

// The host functions declared on the record's exports against those the module imports from
// "extism:host/user".
Error crossCheckHostFunctions(std::string_view pluginName, const std::vector<std::string>& imported,
                              const PluginDescriptor& record);

// Same commands in the same order, flags equal field by field; absent equals empty.
bool CommandMirrorsEqual(const std::vector<PluginCLICommand>& mirror, const std::vector<PluginCLICommand>& commands);
// The text a mirror prints as in mismatch messages.
std::string FormatCommandMirror(const std::vector<PluginCLICommand>& commands);

// A contract that claims nothing (nest_segment and source_ignore do not count).
bool isZero(const ProviderContract& contract);

// The notices for what the record reports beyond the entity's curated surface, in order.
std::vector<std::string> UnderDeclaredNotices(const std::vector<std::string>& exportNames,
                                              const std::vector<std::string>& capabilities, bool hasContract,
                                              bool hasDetect, const PluginDescriptor& record);

}  // namespace vorlane::wasm
