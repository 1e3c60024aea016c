#pragma once

// A resolved plug-in turned into the plug-in host's load request, with its entity's claims in the
// host's records, and the provenance record the request leaves in the machine-wide provenance
// index once per plug-in identity and process.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "internal/wasm/crosscheck.h"
#include "internal/wasm/manifest.h"
#include "pkg/pluginpath/pluginpath.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::resolver {

// The identities (URI, version) already offered to a provenance index; only grows.
class offeredIdentities {
 public:
  // True for exactly one caller per identity.
  bool enter(const std::string& uri, const std::string& version);

 private:
  std::mutex mu_;
  std::set<std::pair<std::string, std::string>> seen_;  // guarded by mu_
};

// The provenance index load requests are recorded in: where it is (nothing when the per-user cache
// root is unknown), its update, and the identities already offered through this value and its
// copies. ProcessProvenance is the process's own; a test makes its own.
struct Provenance {
  std::function<std::optional<std::string>()> IndexPath;
  std::function<Error(const os::Context& ctx, const std::string& path, std::string_view digest, std::string_view uri,
                      std::string_view version, int64_t size, const os::Time& now)>
      Upsert;
  std::shared_ptr<offeredIdentities> Offered = std::make_shared<offeredIdentities>();
};
const Provenance& ProcessProvenance();

// The host's load request: name, bytes, the claim, the limits and the command mirror; the plug-in
// type, configuration and allowed hosts are the caller's to set. Records provenance first.
wasm::PluginSpec PluginSpec(const os::Context& ctx, std::string_view name, const pluginpath::ResolvedPlugin& resolved,
                            const Provenance& provenance = ProcessProvenance());

std::optional<wasm::EntityContractClaim> WasmContractClaim(const std::optional<pluginpath::PluginContractClaim>& claim);
std::optional<wasm::ProviderContract> wasmContract(const std::optional<pluginpath::ProviderContractClaim>& claim);

// Offers the module's identity (URI, version) to the provenance index at most once per
// Provenance value (so once per process through ProcessProvenance); never fails, and a failed
// update is not tried again.
void recordProvenance(const os::Context& ctx, const pluginpath::ResolvedPlugin& resolved, const Provenance& provenance);

}  // namespace vorlane::resolver
