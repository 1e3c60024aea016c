#pragma once

// The block a command prints when an entity it shows was marked deprecated or withdrawn, from
// the local registry index only, never the network.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/registryindex/index.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::workspaceconfig {
class ResolvedWorkspace;
}

namespace vorlane::shell {

struct deprecationView {
  std::string severity;
  std::string reason;
  std::string replacement;
  std::string issuedOn;
  std::string version;
  os::Time recordedAt;
  bool hasRecordedAt = false;
};

using repoDeprecationLookup = std::function<std::optional<deprecationView>(std::string_view repository)>;

// Both replaceable; the defaults read the index of the workspace's default registry.
extern std::function<repoDeprecationLookup(const workspaceconfig::ResolvedWorkspace&, std::string_view host)>
    newRepoDeprecationLookup;
extern std::function<std::optional<deprecationView>(const workspaceconfig::ResolvedWorkspace&, std::string_view kind,
                                                    std::string_view scope, std::string_view name)>
    lookupEntityDeprecation;

// The latest signed marker of one repository's versions; unsigned markers are ignored.
std::optional<deprecationView> latestDeprecationView(const std::vector<registryindex::VersionDeprecation>& entries);

void renderDeprecationBlock(os::Writer& w, std::string_view severity, std::string_view reason,
                            std::string_view replacement, std::string_view issuedOn, std::string_view version,
                            const os::Time& recordedAt, bool hasRecordedAt);

}  // namespace vorlane::shell
