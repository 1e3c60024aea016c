#pragma once

// A plug-in's module held against the Plugin entity that describes it: loaded under the describe
// profile, its describe record validated, and every fact the entity records (exports and
// contract, capabilities, command mirror, host functions, version) compared with what the module
// reports. Notices name what the plug-in reports beyond what the entity curates.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/crosscheck.h"
#include "internal/wasm/describe.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::wasm {

// What a Plugin entity records about its plug-in.
struct EntityInputs {
  EntityContractClaim Claim;
  std::vector<PluginCLICommand> CommandMirror;  // spec.commands
  std::vector<std::string> HostFunctions;       // spec.runtime.hostFunctions
  std::string Version;                          // metadata.version
  EntityCuratedSurface CuratedSurface;
};

struct ValidatedPlugin {
  PluginDescriptor Record;
  std::vector<std::string> Notices;
};

// The name is the caller's display name (the entity's name, ":" and its version); refusing
// uncommitted builds is the publication path's choice.
Result<ValidatedPlugin> ValidatePlugin(const os::Context& ctx, std::span<const uint8_t> module,
                                       std::string_view pluginType, uint32_t memoryPages, std::string_view name,
                                       const std::optional<EntityInputs>& inputs, bool refuseUncommitted);

// Loads under the describe profile on the shared compilation cache, runs the describe gate and
// closes the plug-in.
Result<PluginDescriptor> DescribePluginBytes(const os::Context& ctx, std::string_view name,
                                             std::span<const uint8_t> module, uint32_t memoryPages,
                                             std::string_view pluginType);

// Equal as sets: repeats and order do not matter.
bool HostFunctionsEqual(const std::vector<std::string>& recorded, const std::vector<std::string>& derived);
// The version ends with "-dirty".
bool BuiltFromUncommittedChanges(std::string_view version);

}  // namespace vorlane::wasm
