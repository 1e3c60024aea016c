#include <algorithm>

#include "internal/registryops/registryops.h"
#include "pkg/registryhost/registryhost.h"

namespace vorlane::registryops {

Trust TrustOf(const workspaceconfig::RegistryConfig& entry) {
  Trust t;
  t.SignaturesRequired = entry.Signing.Required;
  t.VerificationSkipped = entry.SkipSignatureVerification;
  t.Advisory = entry.Advisory;
  if (!entry.PublicKey.empty()) {
    t.Anchor = "keyed";
  } else if (!entry.TrustedIdentities.empty()) {
    t.Anchor = "keyless";
    t.KeylessIdentities = static_cast<int>(entry.TrustedIdentities.size());
  }
  return t;
}

std::vector<Registry> List(const AuthStateFunc& authState, const workspaceconfig::Config& config) {
  std::vector<workspaceconfig::RegistryConfig> entries = config.Registries;
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Host < b.Host; });
  const std::string defaultHost = config.DefaultRegistryLocation().Host;
  std::vector<Registry> out;
  out.reserve(entries.size());
  for (const auto& e : entries) {
    Registry r;
    r.Host = e.Host;
    r.Name = e.Name;
    r.Default = !defaultHost.empty() && registryhost::Same(e.Host, defaultHost);
    r.Trust = TrustOf(e);
    if (authState) r.AuthState = authState(e.Host);
    out.push_back(std::move(r));
  }
  return out;
}

AuthStateFunc AuthResolver(const os::Context& ctx, const ocidist::CredentialStore* store) {
  std::shared_ptr<const ocidist::CredentialStore> held;
  if (store == nullptr) {
    auto opened = ocidist::CredentialStore::OpenDefault();
    if (!opened) return [](std::string_view) { return std::string(kAuthUnknown); };
    held = std::make_shared<const ocidist::CredentialStore>(std::move(*opened));
  } else {
    // The caller's store outlives the listing it serves.
    held = std::shared_ptr<const ocidist::CredentialStore>(store, [](const ocidist::CredentialStore*) {});
  }
  return [ctx, held](std::string_view host) {
    if (ctx.Err()) return std::string(kAuthUnknown);
    auto cred = held->Get(ctx, ocidist::ServerAddressOf(host));
    if (!cred) return std::string(kAuthUnknown);
    return std::string(cred->Empty() ? kAuthNone : kAuthConfigured);
  };
}

}  // namespace vorlane::registryops
