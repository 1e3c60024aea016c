#include "pkg/machinedirs/machinedirs.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/overlay.h"
#include "pkg/workspaceconfig/resolved.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/os/path.h"

namespace vorlane::workspaceconfig {

namespace {

machinedirs::Lookup machineLookup(const EnvLookup& lookup) {
  const EnvLookup env = lookup ? lookup : processEnvironment();
  return [env](std::string_view name) { return env(name).value_or(""); };
}

}  // namespace

Result<std::string> ResolvedWorkspace::WriteDestination(ConfigOperation op, bool global, bool workspace) const {
  if (global && workspace) {
    return std::unexpected(New("workspaceconfig: --global and --workspace cannot be combined; choose at most one"));
  }
  if (workspace || (!global && Nature(op) == NatureWorkspace)) return WorkspaceConfigDestination();
  return GlobalConfigFile();
}

Result<std::string> ResolvedWorkspace::WorkspaceConfigDestination() const {
  const std::string path = pathscope::host::Join({root_, std::string(kWorkspaceConfigFile)});
  if (Error err = writescope::CheckWrite(root_, path)) return std::unexpected(err);
  return path;
}

Result<std::string> ResolvedWorkspace::GlobalConfigFile() const {
  const machinedirs::Lookup lookup = machineLookup(lookup_);
  if (std::string named = lookup("VORLANE_CONFIG"); !named.empty()) return named;
  auto path = machinedirs::GlobalConfigFile(platform_.empty() ? runningPlatform() : platform_, lookup);
  if (!path) return std::unexpected(ErrNoGlobalConfigLocation());
  return *path;
}

Result<std::string> ResolvedWorkspace::MachineCacheRoot() const {
  return machinedirs::CacheRoot(platform_.empty() ? runningPlatform() : platform_, machineLookup(lookup_));
}

Result<std::pair<std::string, std::string>> ResolvedWorkspace::MachineArtifactCache() const {
  auto root = machinedirs::ProcessCacheRoot(platform_.empty() ? runningPlatform() : platform_, machineLookup(lookup_));
  if (!root) return std::unexpected(Errorf("no machine-wide cache location resolves: %w", root.error()));
  return std::pair<std::string, std::string>{*root, "artifacts"};
}

Result<std::pair<std::string, std::string>> ResolvedWorkspace::CommandExtensionCache() const {
  if (FoundNoWorkspace()) return MachineArtifactCache();
  return std::pair<std::string, std::string>{root_, config_.ResolvedArtifactCacheDir()};
}

}  // namespace vorlane::workspaceconfig
