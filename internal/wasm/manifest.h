#pragma once

// The load request, its translation into the engine's load manifest with the firewall that
// refuses network and file-system grants, and the checks of a module's host functions against
// the allow-lists.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/crosscheck.h"
#include "internal/wasm/describe.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasm {

// The guest's memory cap when a request names none: 1024 pages of 64 KiB (64 MiB).
inline constexpr uint32_t kDefaultMaxMemoryPages = 1024;

// A load request.
struct PluginSpec {
  std::string Name;        // names the plug-in in every message
  std::string PluginType;  // the type the load site expects; empty when it expects none
  std::string Path;        // read when Bytes is absent
  std::optional<vorlane::Bytes> Bytes;
  uint32_t MaxMemoryPages = 0;  // 0: the default
  uint64_t TimeoutMs = 0;       // 0: the default guest time cap
  std::optional<EntityContractClaim> Contract;
  std::vector<PluginCLICommand> Commands;
  bool CommandsMirrored = false;
  std::map<std::string, std::string> ConfigKV;
  std::vector<std::string> AllowedHosts;
};

// The request as the engine's manifest, named by the request and with no module bytes yet (the
// loader puts the bytes it has read there); the engine has no call timeout, the guest time cap
// bounds calls. A request that asks for network hosts is refused.
Result<wasmrt::Manifest> translateToManifest(const PluginSpec& spec);

// A module compiled ahead of time runs with no network and no file-system grants.
Error enforceAOTPurityFirewall(std::string_view pluginName, const wasmrt::Manifest& manifest);

uint32_t effectiveMaxPages(uint32_t pages);

// Every name must be in hostFunctionAllowlist (the build profile).
Error validateHostFunctionsSubset(std::string_view subject, std::string_view pluginType,
                                  const std::vector<std::string>& names);
// Every name must be in hostFunctionAllowlist or cliHostFunctionAllowlist (the cli and describe
// profiles).
Error validateHostFunctionsSubsetCLI(std::string_view subject, std::string_view pluginType,
                                     const std::vector<std::string>& names);
Error hostFunctionRejection(std::string_view subject, std::string_view pluginType, std::string_view hostFunction,
                            const std::vector<std::string>& permitted);

std::vector<std::string> allowlistedHostFunctionNames();
std::vector<std::string> cliAllowlistedHostFunctionNames();

}  // namespace vorlane::wasm
