#pragma once

// A resolved plug-in turned into the plug-in host's load request, with its entity's claims in the
// host's records, and the provenance record the request leaves in the machine-wide provenance
// index once per plug-in identity and process.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/wasm/crosscheck.h"
#include "internal/wasm/manifest.h"
#include "pkg/pluginpath/pluginpath.h"
#include "platform/base/error.h"
#include "platform/os/time.h"

namespace vorlane::resolver {

// The host's load request: name, bytes, the claim, the limits and the command mirror; the plug-in
// type, configuration and allowed hosts are the caller's to set. Records provenance first.
wasm::PluginSpec PluginSpec(std::string_view name, const pluginpath::ResolvedPlugin& resolved);

std::optional<wasm::EntityContractClaim> WasmContractClaim(const std::optional<pluginpath::PluginContractClaim>& claim);
std::optional<wasm::ProviderContract> wasmContract(const std::optional<pluginpath::ProviderContractClaim>& claim);

// Offers the module's identity (URI, version) to the provenance index at most once per process;
// never fails, and a failed update is not tried again.
void recordProvenance(const pluginpath::ResolvedPlugin& resolved);

// Where the index is (nothing when the per-user cache root is unknown), and its update; the
// process's own by default, replaceable by tests.
using provenanceIndexPathFunc = std::function<std::optional<std::string>()>;
using provenanceUpsertFunc = std::function<Error(const std::string& path, std::string_view digest, std::string_view uri,
                                                 std::string_view version, int64_t size, const os::Time& now)>;
provenanceIndexPathFunc& provenanceIndexPath();
provenanceUpsertFunc& provenanceUpsert();

}  // namespace vorlane::resolver
