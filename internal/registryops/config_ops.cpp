#include "internal/registryops/config_ops.h"

#include "internal/credentialfailure/credentialfailure.h"
#include "internal/opprogress/opprogress.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/registry_busy.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/registrytrust/registrytrust.h"
#include "pkg/workspaceconfig/signing.h"
#include "pkg/workspaceconfig/writeback.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace vorlane::registryops {
namespace {

std::vector<workspaceconfig::TrustedIdentity> identitiesOf(const std::vector<registrytrust::AdvertisedIdentity>& list) {
  std::vector<workspaceconfig::TrustedIdentity> out;
  out.reserve(list.size());
  for (const auto& id : list) out.push_back({id.Identity, id.IdentityRegexp, id.Issuer});
  return out;
}

}  // namespace

Result<std::pair<std::string, std::string>> resolveWriteTarget(const workspaceconfig::ResolvedWorkspace& workspace,
                                                               bool global, bool workspaceFile) {
  auto path = workspace.WriteDestination(workspaceconfig::ConfigOpRegistry, global, workspaceFile);
  if (!path) return std::unexpected(path.error());
  return std::pair{*path, std::string(workspaceFile ? "workspace" : "machine")};
}

std::shared_ptr<http::Client> trustClientFor(const workspaceconfig::ResolvedWorkspace& workspace,
                                             const std::shared_ptr<http::Client>& client) {
  auto config = workspace.Config();
  if (config.Offline) return nullptr;
  if (client) return oci::IsRegistryClient(client) ? client : oci::RegistryClient(client);
  auto egressClient = egress::HTTPClient(config);
  if (!egressClient) return nullptr;
  return oci::RegistryClient(*egressClient);
}

Result<TrustFetchOutcome> pinAdvertisedTrust(const os::Context& ctx, workspaceconfig::RegistryConfig& entry,
                                             std::string_view host, const std::shared_ptr<http::Client>& client,
                                             bool baseline) {
  auto policy = registrytrust::Fetch(ctx, client, host);
  TrustFetchOutcome out;
  if (policy) {
    entry.Signing.Required = policy->RequiresSignatures;
    entry.TrustedIdentities = identitiesOf(policy->TrustedIdentities);
    entry.TrustedDeprecationIdentities = identitiesOf(policy->TrustedDeprecationIdentities);
    if (!policy->PublicKey.empty()) entry.PublicKey = policy->PublicKey;
    out.Pinned = true;
    out.Identities = static_cast<int>(policy->TrustedIdentities.size());
    return out;
  }
  const Error& cause = policy.error();
  if (Error ended = ctx.Err()) {
    return std::unexpected(
        Errorf("vorlane registry add: stopped before %s answered whether it advertises a trust policy: %w", host, ended));
  }
  if (Is(cause, registrytrust::ErrMalformedTrustPolicy())) return std::unexpected(Errorf("vorlane registry add: %w", cause));
  const bool offline = Is(cause, egress::ErrOfflineEgress());
  if (offline && !baseline) {
    return std::unexpected(
        Errorf("vorlane registry add: %s: %w", host, Error(registrytrust::ErrOfflineRegistrationWithoutTrustPolicy())));
  }
  out.NotAdvertised = !offline;
  out.Unreachable = oci::Unreachable(cause);
  out.Baseline = baseline;
  out.Reason = cause.Text();
  return out;
}

Result<AddResult> Add(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace, const AddOptions& options) {
  std::string host = registryhost::Of(options.Host);
  if (host.empty()) return std::unexpected(New("vorlane registry add: a registry host is required"));
  if (Error err = registryhost::Check("the host", host)) return std::unexpected(Errorf("vorlane registry add: %w", err));
  auto target = resolveWriteTarget(workspace, options.WriteGlobal, options.WriteWorkspace);
  if (!target) return std::unexpected(target.error());

  workspaceconfig::RegistryConfig entry;
  entry.Host = host;
  const bool manual = !options.Identities.empty() || !options.PublicKeyPath.empty();
  bool baseline = false;
  if (host == workspaceconfig::kDefaultRegistryHost && !manual) {
    entry = workspaceconfig::DefaultBaseline();
    entry.Host = host;
    baseline = true;
  }
  entry.Name = options.Name;

  AddResult result;
  result.Host = host;
  result.ConfigFile = target->first;
  result.ConfigScope = target->second;
  if (options.FetchTrust && !manual) {
    auto client = trustClientFor(workspace, options.HTTPClient);
    opprogress::End end;
    if (client) end = opprogress::Begin(ctx, "reading the trust policy " + host + " advertises");
    auto outcome = pinAdvertisedTrust(ctx, entry, host, client, baseline);
    if (end) end(outcome ? Error() : outcome.error());
    if (!outcome) return std::unexpected(outcome.error());
    result.TrustOutcome = *outcome;
  } else {
    result.TrustOutcome.Skipped = true;
  }

  for (const auto& id : options.Identities) {
    size_t eq = id.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == id.size()) {
      return std::unexpected(Errorf("vorlane registry add: --identity %q must be in the form identity=issuer", id));
    }
    entry.TrustedIdentities.push_back({id.substr(0, eq), "", id.substr(eq + 1)});
  }
  if (!options.PublicKeyPath.empty()) {
    auto pem = os::ReadFile(options.PublicKeyPath);
    if (!pem) {
      return std::unexpected(Errorf("vorlane registry add: read public key %s: %w", options.PublicKeyPath, pem.error()));
    }
    entry.PublicKey = std::string(pem->begin(), pem->end());
  }
  if (!options.TrustedRootPath.empty()) entry.TrustedRoot = options.TrustedRootPath;
  if (options.RequireSignaturesSet) entry.Signing.Required = options.RequireSignatures;
  if (options.Advisory) entry.Advisory = true;

  if (options.WriteMode == 1) {
    auto doc = workspaceconfig::RegistryDocument(result.ConfigFile, entry);
    if (!doc) return std::unexpected(doc.error());
    result.ComposedDocument = std::move(*doc);
    return result;
  }
  if (Error err = workspaceconfig::UpsertRegistry(ctx, result.ConfigFile, entry)) return std::unexpected(err);
  return result;
}

Result<RemoveResult> Remove(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace,
                            std::string_view token, bool global, bool workspaceFile) {
  auto target = resolveWriteTarget(workspace, global, workspaceFile);
  if (!target) return std::unexpected(target.error());
  auto removed = workspaceconfig::RemoveRegistry(ctx, target->first, token);
  if (!removed) return std::unexpected(removed.error());
  if (!*removed) {
    return std::unexpected(Errorf("vorlane registry remove: registry %q is not configured in %s", token, target->first));
  }
  RemoveResult out{std::string(token), target->first, target->second};
  if (auto host = workspace.Config().ResolveRegistry(token)) out.Host = *host;
  return out;
}

Result<std::string> Logout(const os::Context& ctx, std::string_view host, ocidist::CredentialStore* store) {
  if (host.empty()) return std::unexpected(New("vorlane logout: registry argument required"));
  std::optional<ocidist::CredentialStore> opened;
  if (store == nullptr) {
    auto def = ocidist::CredentialStore::OpenDefault();
    if (!def) {
      return std::unexpected(Errorf("vorlane logout: %w", credentialfailure::Unreadable(std::string(host), "", def.error())));
    }
    opened = std::move(*def);
    store = &*opened;
  }
  if (Error err = store->Delete(ctx, host)) {
    return std::unexpected(Errorf("vorlane logout: remove credential for %s: %w", host, err));
  }
  return std::string(host);
}

}  // namespace vorlane::registryops
