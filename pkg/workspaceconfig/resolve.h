#pragma once

// Layered resolution: find the root, then compose the configuration from the built-in defaults,
// the global file, each cascade directory's file and CI overlay (root first), every layer's
// additions, the checks of the composed plug-in lists, the environment, the default registry and
// the signing stance. Every call reads the files afresh and returns a new workspace.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/importers.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

// On the running operating system; an absent lookup is the process environment.
Result<ResolvedWorkspace> Resolve(std::string_view start, std::string_view namedRoot, EnvLookup lookup = nullptr);
// start empty: the working directory. namedRoot empty: discovered.
Result<ResolvedWorkspace> ResolveOn(std::string_view platform, std::string_view start, std::string_view namedRoot,
                                    EnvLookup lookup);
// As ResolveOn, but the global file is never read.
Result<ResolvedWorkspace> ResolveWithoutGlobalOn(std::string_view platform, std::string_view start,
                                                 std::string_view namedRoot, EnvLookup lookup);

// Holding mode's record: the configuration paths the read-scope guard refused, and where the
// resolution stood when it stopped because of them.
struct holdRecord {
  std::vector<std::string> files;
  std::string root;
  workspaceconfig::Marker marker = Marker::kNoWorkspace;
};

struct resolveRequest {
  std::string start;
  std::string namedRoot;
  EnvLookup lookup;
  std::string platform;  // empty: the running one
  bool withoutGlobal = false;
  holdRecord* hold = nullptr;
};
// The workspace; with a hold record, no workspace and no error when a path was held.
Result<std::optional<ResolvedWorkspace>> resolve(const resolveRequest& req);

// The checks of the composed plug-in lists, in their order; the first refusal.
Error checkComposedPlugins(const Config& c, const std::vector<importerEntry>& importers);

}  // namespace vorlane::workspaceconfig
