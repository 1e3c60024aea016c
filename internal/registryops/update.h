#pragma once

// The registry index refresh: for each registry, the repository listing is walked, several
// repositories are read at once into records (reusing what conditional requests prove unchanged),
// and the host's index is replaced whole, everything in repository order.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/registryindex/index.h"
#include "internal/registryops/enumerate.h"
#include "internal/registryops/registryops.h"
#include "internal/retry/retry.h"
#include "pkg/oci/conditional.h"
#include "pkg/oci/registry_busy.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::registryops {

struct UpdateProgress {
  std::function<void(const std::vector<std::string>& hosts)> Registries;
  std::function<void(int index)> Registry;
  std::function<void(int listed)> Listed;
  std::function<void(int walked, int total)> Walked;
};

class IndexSource;
using IndexTargetFunc =
    std::function<Result<std::shared_ptr<IndexSource>>(std::string_view host, const workspaceconfig::Config& config)>;

struct UpdateSettings {
  std::string Registry;  // a host or alias; empty: every configured registry
  bool Upgrade = false;
  std::function<os::Time()> Now;
  UpdateProgress Progress;
  int Concurrency = 0;  // 0 or less: 16
  IndexTargetFunc Target;  // the source each host is walked through; empty: DefaultIndexTarget()
  IndexFS FS = DefaultIndexFS();  // the file operations that write each host's index
};

struct SkippedRepo {
  std::string Repo;
  std::string Reason;
  friend bool operator==(const SkippedRepo&, const SkippedRepo&) = default;
};

struct DeprecationNote {
  std::string Repo;
  std::string Version;
  bool Recorded = false;
  std::string Severity;
  std::string Reason;
  friend bool operator==(const DeprecationNote&, const DeprecationNote&) = default;
};

struct HostUpdate {
  std::string Host;
  int Indexed = 0;
  bool DeprecationsExamined = false;
  int DeprecationsRecorded = 0;
  std::vector<SkippedRepo> Skipped;
  std::vector<DeprecationNote> Deprecations;
  int64_t ReadsRetried = 0;
  std::string Err;
  bool Unreachable = false;
};

struct UpdateReport {
  std::vector<HostUpdate> Hosts;
  std::vector<std::string> Failed;
  std::string IndexRoot;
  bool NoRegistries = false;
};

class IndexSource : public RepoLister {
 public:
  virtual Result<oci::ConditionalTags> ConditionalTags(const os::Context& ctx, std::string_view repository,
                                                       std::string_view validator) = 0;
  virtual Result<std::shared_ptr<ocidist::ReadOnlyTarget>> Repository(std::string_view repository) = 0;
};

// Optional on a source: without it no version is ever kept from the prior index.
class ReferrerRevalidator {
 public:
  virtual ~ReferrerRevalidator() = default;
  virtual Result<oci::ConditionalReferrers> ConditionalReferrers(const os::Context& ctx, std::string_view repository,
                                                                 std::string_view digest, std::string_view validator) = 0;
};

// How the network source paces what it asks again: the first pause of a read's retries and the
// back-pressure gate's timing.
struct NetworkTiming {
  os::Duration RetryPause = retry::BaseDelay;
  oci::busyTiming Busy;
};

// Each host through the network, with reads retried, paced by timing.
IndexTargetFunc DefaultIndexTarget(NetworkTiming timing = {});

std::pair<UpdateReport, Error> Update(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace,
                                      os::Writer* out, UpdateSettings settings);

// Whether deprecation markers are examined for the registry: verification is not switched off
// globally or for the entry.
bool markersExamined(const workspaceconfig::Config& config, const workspaceconfig::RegistryConfig& policy);

std::pair<std::vector<registryindex::VersionDeprecation>, std::vector<DeprecationNote>> CollectVersionDeprecations(
    const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view repository,
    const std::vector<std::string>& versions, const workspaceconfig::Config& config,
    const workspaceconfig::RegistryConfig& policy, os::Writer* out);

}  // namespace vorlane::registryops

namespace vorlane::record {
template <>
struct Fields<vorlane::registryops::SkippedRepo> {
  using R = vorlane::registryops::SkippedRepo;
  static constexpr auto list = fields(field("repo", &R::Repo), field("reason", &R::Reason));
};
template <>
struct Fields<vorlane::registryops::DeprecationNote> {
  using R = vorlane::registryops::DeprecationNote;
  static constexpr auto list = fields(field("repo", &R::Repo), field("version", &R::Version),
                                      field("recorded", &R::Recorded), field("severity", &R::Severity, omitempty),
                                      field("reason", &R::Reason, omitempty));
};
template <>
struct Fields<vorlane::registryops::HostUpdate> {
  using R = vorlane::registryops::HostUpdate;
  static constexpr auto list =
      fields(field("host", &R::Host), field("indexed", &R::Indexed),
             field("deprecationsExamined", &R::DeprecationsExamined),
             field("deprecationsRecorded", &R::DeprecationsRecorded), field("skipped", &R::Skipped),
             field("deprecations", &R::Deprecations), field("readsRetried", &R::ReadsRetried),
             field("error", &R::Err, omitempty), field("unreachable", &R::Unreachable, omitempty));
};
}  // namespace vorlane::record
