#pragma once

// The registry operations that work on the local index alone: writing a host's index in whole,
// listing the configured registries and searching the indexes.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/registryindex/index.h"
#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"
#include "platform/ocidist/credstore.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::registryops {

// ---- Writer

struct HostIndex {
  std::string Host;
  std::vector<registryindex::Record> Records;  // in the order written (SortRecords)
  std::map<std::string, registryindex::Revalidation> Revalidations;  // by record URI
};

// Every change the writer makes goes through these, so a test may fail any step.
struct IndexFS {
  std::function<Error(const std::string&)> RemoveAll;
  std::function<Error(const std::string&, uint32_t)> MkdirAll;
  std::function<Error(const std::string&, std::string_view, uint32_t)> WriteFile;
  std::function<Error(const std::string&)> Remove;
  std::function<Error(const std::string&, const std::string&)> Rename;
};
// The operating system's operations.
IndexFS DefaultIndexFS();

// Replaces the host's index whole through fs: readers see the earlier index, the new one or none.
Error WriteHostIndex(std::string_view root, std::string_view cacheDir, const os::Time& at, const HostIndex& index,
                     const IndexFS& fs = DefaultIndexFS());

// ---- List

struct Trust {
  bool SignaturesRequired = false;
  bool VerificationSkipped = false;
  bool Advisory = false;
  std::string Anchor;  // "keyed", "keyless" or empty
  int KeylessIdentities = 0;
  friend bool operator==(const Trust&, const Trust&) = default;
};

struct Registry {
  std::string Host;
  std::string Name;
  bool Default = false;
  std::string AuthState;  // "none", "configured", "unknown"; empty when not asked
  registryops::Trust Trust;
  friend bool operator==(const Registry&, const Registry&) = default;
};

inline constexpr std::string_view kAuthNone = "none";
inline constexpr std::string_view kAuthConfigured = "configured";
inline constexpr std::string_view kAuthUnknown = "unknown";

using AuthStateFunc = std::function<std::string(std::string_view host)>;

Trust TrustOf(const workspaceconfig::RegistryConfig& entry);
std::vector<Registry> List(const AuthStateFunc& authState, const workspaceconfig::Config& config);
// Without a store, the Docker-style store the sign-in client reads.
AuthStateFunc AuthResolver(const os::Context& ctx, const ocidist::CredentialStore* store);

// ---- Search

Error stopped(const os::Context& ctx);

struct SearchQuery {
  std::string Query;
  std::vector<std::string> Kinds;
  std::string Selector;
  std::vector<std::string> Capabilities;
  std::string PluginType;
  std::string Registry;  // host or alias; empty: every configured registry
  int Limit = 0;         // 0 or less: no limit
  bool IncludeRetracted = false;
};

struct Screening {
  std::vector<std::string> Retracted;
  std::string Selected;
  friend bool operator==(const Screening&, const Screening&) = default;
};

struct SearchReport {
  std::vector<registryindex::Record> Records;
  std::map<std::string, Screening> Screenings;
  std::vector<registryindex::Loaded> Indexes;
  std::vector<std::string> MissingIndexHosts;
  bool Stale = false;
  bool NoRegistries = false;
};

class IndexNotBuiltError final : public ErrorNode {
 public:
  explicit IndexNotBuiltError(std::string host) : Host(std::move(host)) {}
  std::string Text() const override;
  std::string Host;
};

class SelectorError final : public ErrorNode {
 public:
  explicit SelectorError(Error err) : Err(std::move(err)) {}
  std::string Text() const override { return "search selector: " + Err.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  Error Err;
};

const Error& ErrNoIndexAnywhere();

inline constexpr int64_t kStaleAfterSeconds = 30 * 24 * 60 * 60;

bool IndexesStale(const std::vector<registryindex::Loaded>& indexes, const os::Time& now);

// The report as filled so far comes back with any error.
std::pair<SearchReport, Error> Search(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace,
                                      os::Writer* out, const os::Time& now, const SearchQuery& query);

}  // namespace vorlane::registryops

namespace vorlane::record {
template <>
struct Fields<vorlane::registryops::HostIndex> {
  using R = vorlane::registryops::HostIndex;
  static constexpr auto list = fields(field("host", &R::Host), field("records", &R::Records),
                                      field("revalidations", &R::Revalidations, excluded));
};
template <>
struct Fields<vorlane::registryops::Trust> {
  using R = vorlane::registryops::Trust;
  static constexpr auto list = fields(field("signaturesRequired", &R::SignaturesRequired),
                                      field("verificationSkipped", &R::VerificationSkipped, omitempty),
                                      field("advisory", &R::Advisory, omitempty), field("anchor", &R::Anchor, omitempty),
                                      field("keylessIdentities", &R::KeylessIdentities, omitempty));
};
template <>
struct Fields<vorlane::registryops::Registry> {
  using R = vorlane::registryops::Registry;
  static constexpr auto list =
      fields(field("host", &R::Host), field("name", &R::Name, omitempty), field("default", &R::Default),
             field("authState", &R::AuthState), field("trust", &R::Trust));
};
template <>
struct Fields<vorlane::registryops::Screening> {
  using R = vorlane::registryops::Screening;
  static constexpr auto list = fields(field("retracted", &R::Retracted), field("selected", &R::Selected));
};
}  // namespace vorlane::record
