#include "pkg/errors/compiler_error.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/workspaceconfig/catalogdirs.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace vorlane::workspaceconfig {

namespace {

Error releaseFileRefusal(std::string message) {
  return errors::Unidentified(errors::kOpsError, std::move(message), {}, nullptr, {});
}

// The named Release must be one existing file.
Error requireReleaseFile(std::string_view root, std::string_view release) {
  auto abs = pathscope::host::Abs(release);
  if (!abs) return releaseFileRefusal(Sprintf("the Release %s cannot be located: %v", release, abs.error()));
  auto info = os::Stat(*abs);
  if (!info) {
    return releaseFileRefusal(
        Sprintf("the Release %s does not exist; name an existing Release file", reportedReleaseName(root, *abs)));
  }
  if (info->IsDir()) {
    return releaseFileRefusal(Sprintf("the Release %s is a directory; name one Release file", reportedReleaseName(root, *abs)));
  }
  return nullptr;
}

bool strictlyBeneathOne(const std::vector<std::string>& dirs, const std::string& path) {
  for (const std::string& d : dirs) {
    if (pathscope::Relative(d, path)) return true;
  }
  return false;
}

}  // namespace

bool ReleaseReach::Holds(std::string_view path) const {
  if (!narrowed_) return true;
  const std::string p = pathscope::host::IsAbs(path) ? std::string(path) : pathscope::host::Join(root_, path);
  if (strictlyBeneathOne(reached_, p)) return true;
  return !strictlyBeneathOne(catalogs_, p);
}

std::vector<std::string> ResolvedWorkspace::CatalogDirsOfEveryStack(const std::vector<std::string>& explicitDirs) const {
  std::vector<std::string> out = ResolveCatalogDirs("", explicitDirs).Dirs;
  for (const std::string& key : config_.Workspace.Releases.KeyList()) {
    std::vector<std::string> stack = ResolveCatalogDirs(key, explicitDirs).Dirs;
    out.insert(out.end(), stack.begin(), stack.end());
  }
  return out;
}

Result<workspaceconfig::ReleaseReach> ResolvedWorkspace::ReleaseReach(std::string_view release,
                                                                      const std::vector<std::string>& explicitDirs) const {
  if (release.empty()) return workspaceconfig::ReleaseReach();
  if (Error err = requireReleaseFile(root_, release)) return std::unexpected(err);
  CatalogDirList stack = ResolveCatalogDirs(release, explicitDirs);
  if (stack.Refusal) return std::unexpected(stack.Refusal);
  workspaceconfig::ReleaseReach reach;
  reach.root_ = root_;
  reach.narrowed_ = true;
  reach.reached_ = std::move(stack.Dirs);
  reach.catalogs_ = CatalogDirsOfEveryStack(explicitDirs);
  return reach;
}

}  // namespace vorlane::workspaceconfig
