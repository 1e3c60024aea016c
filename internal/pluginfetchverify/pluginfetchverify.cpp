#include "internal/pluginfetchverify/pluginfetchverify.h"

#include <algorithm>

#include "internal/wasm/host.h"
#include "internal/wasm/imports.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/remote.h"
#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"

namespace vorlane::pluginfetchverify {

namespace {

std::vector<std::string> canonical(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// "[a b c]"
std::string listText(const std::vector<std::string>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += " ";
    out += v[i];
  }
  return out + "]";
}

}  // namespace

bool canonicalStringSetsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return canonical(a) == canonical(b);
}

bool IsRegistryHost(std::string_view text) { return registryhost::NamesHost(text); }

bool Fetched::AsksRegistryForSignature() const { return IsRegistryHost(Entity.Host) && !Entity.ManifestDigest.empty(); }

Result<std::optional<pullverify::Result>> Verify(const os::Context& ctx, const pullverify::TargetFor& target,
                                                 os::Writer& out, const Fetched& fetched) {
  std::optional<pullverify::Result> kept;
  if (fetched.AsksRegistryForSignature()) {
    pullverify::Options o;
    o.Config = fetched.Config;
    o.Target = target;
    o.Warn = [&out](const std::string& line) { (void)out.Write(Sprintf("  verify: %s\n", line)); };
    auto got = pullverify::Verify(ctx, {fetched.Entity}, o);
    if (!got) return std::unexpected(got.error());
    if (!got->empty()) kept = got->front();
  }
  if (Error e = VerifyWithoutSignature(out, fetched)) return std::unexpected(e);
  return kept;
}

Error VerifyWithoutSignature(os::Writer& out, const Fetched& fetched) {
  if (!fetched.Plugin || fetched.Wasm.empty()) return nullptr;
  return VerifyHostFunctionStamp(&*fetched.Plugin, fetched.PluginName, fetched.WasmSource, fetched.Wasm, out);
}

Error VerifyHostFunctionStamp(const types::Plugin* plugin, std::string_view pluginName, std::string_view wasmSource,
                              std::span<const uint8_t> module, os::Writer& out) {
  auto derived = wasm::DeriveHostFunctions(pluginName, module);
  if (!derived) return Errorf("derive host functions from .wasm %s: %w", wasmSource, derived.error());
  std::vector<std::string> stamped;
  if (plugin && plugin->Spec.Runtime) stamped = plugin->Spec.Runtime->HostFunctions;
  if (canonicalStringSetsEqual(stamped, *derived)) {
    (void)out.Write(Sprintf("  verify: plugin %s host functions match the published .wasm\n", pluginName));
    return nullptr;
  }
  return Errorf("plugin %q: stamped spec.runtime.hostFunctions %s does not match %s derived from the verified .wasm %s: %w",
                pluginName, listText(stamped), listText(*derived), wasmSource,
                Error(wasm::ErrWasmHostFunctionsStampMismatch()));
}

pullverify::TargetFor RemoteTargetFor(std::shared_ptr<http::Client> client) {
  return [client](const pullverify::Entity& e) -> Result<pullverify::Target> {
    if (!client) return std::unexpected(Error(egress::ErrOfflineEgress()));
    std::string ref = e.Location;
    if (ref.empty()) {
      std::string_view u = e.URI;
      if (u.starts_with("oci://")) u.remove_prefix(6);
      if (auto at = u.rfind('@'); at != std::string_view::npos) u = u.substr(0, at);
      ref = std::string(u);
    }
    auto repo = oci::NewRemoteRepository(ref, client);
    if (!repo) return std::unexpected(repo.error());
    return pullverify::Target{*repo, e.ManifestDigest};
  };
}

lockfile::VerifiedSignature SignatureFact(const pullverify::Result& r) {
  return lockfile::VerifiedSignature{r.BundleDigest, r.Identity, r.Issuer, r.Mode};
}

}  // namespace vorlane::pluginfetchverify
