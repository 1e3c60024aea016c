#pragma once

// The registry configuration operations: adding a registry with the trust policy its artifacts
// will be held to (pinned from what it advertises, given by hand, or the built-in baseline for
// the hub host), removing one, and signing out of one.

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/ocidist/credstore.h"
#include "platform/os/context.h"
#include "platform/record/fields.h"

namespace vorlane::registryops {

struct AddOptions {
  std::string Host;  // a host, or a reference it is taken from
  std::string Name;
  std::vector<std::string> Identities;  // each "identity=issuer"
  std::string PublicKeyPath;
  std::string TrustedRootPath;
  bool RequireSignaturesSet = false;
  bool RequireSignatures = false;
  bool Advisory = false;
  bool FetchTrust = false;
  bool WriteGlobal = false;
  bool WriteWorkspace = false;
  int WriteMode = 0;  // 0 writes the file; 1 composes the document only
  std::shared_ptr<http::Client> HTTPClient;
};

struct TrustFetchOutcome {
  bool Pinned = false;
  bool NotAdvertised = false;
  bool Unreachable = false;
  bool Baseline = false;
  bool Skipped = false;
  int Identities = 0;
  std::string Reason;
  friend bool operator==(const TrustFetchOutcome&, const TrustFetchOutcome&) = default;
};

struct AddResult {
  std::string Host;
  std::string ConfigFile;
  std::string ConfigScope;  // "workspace" or "machine"
  TrustFetchOutcome TrustOutcome;
  std::string ComposedDocument;  // write mode 1 only
};

Result<AddResult> Add(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace, const AddOptions& options);

struct RemoveResult {
  std::string Host;
  std::string ConfigFile;
  std::string ConfigScope;
};
Result<RemoveResult> Remove(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace,
                            std::string_view token, bool global, bool workspaceFile);

// Without a store, the Docker-style store at its default location.
Result<std::string> Logout(const os::Context& ctx, std::string_view host, ocidist::CredentialStore* store);

// The file a registry operation writes and its scope.
Result<std::pair<std::string, std::string>> resolveWriteTarget(const workspaceconfig::ResolvedWorkspace& workspace,
                                                               bool global, bool workspaceFile);
// The client the trust document is fetched with; none while the workspace is offline.
std::shared_ptr<http::Client> trustClientFor(const workspaceconfig::ResolvedWorkspace& workspace,
                                             const std::shared_ptr<http::Client>& client);
Result<TrustFetchOutcome> pinAdvertisedTrust(const os::Context& ctx, workspaceconfig::RegistryConfig& entry,
                                             std::string_view host, const std::shared_ptr<http::Client>& client,
                                             bool baseline);

}  // namespace vorlane::registryops

namespace vorlane::record {
template <>
struct Fields<vorlane::registryops::TrustFetchOutcome> {
  using R = vorlane::registryops::TrustFetchOutcome;
  static constexpr auto list =
      fields(field("pinned", &R::Pinned), field("notAdvertised", &R::NotAdvertised, omitempty),
             field("unreachable", &R::Unreachable, omitempty), field("baseline", &R::Baseline, omitempty),
             field("skipped", &R::Skipped, omitempty), field("identities", &R::Identities, omitempty),
             field("reason", &R::Reason, omitempty));
};
}  // namespace vorlane::record
