#include "pkg/workspaceconfig/held.h"

#include <algorithm>

#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/readscope/readscope.h"
#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/overlay.h"
#include "pkg/workspaceconfig/resolve.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace vorlane::workspaceconfig {

std::string CacheWriteRefusedError::Text() const {
  return Sprintf(
      "no Vorlane workspace was found from %s and none was named, so nothing is written to an artifact cache there: "
      "name your workspace with --%s or %s, or with %s on an assistant's call, or make %s a workspace by giving it a "
      "%s that carries a workspace: block",
      root_, "workspace-root", "VORLANE_WORKSPACE_ROOT", "workspace_root", root_, kWorkspaceConfigFile);
}

std::string EmptyWorkspaceFolderError::Text() const {
  return Sprintf(
      "the desktop application launched this server with its %s setting empty, so %s names no workspace root: set %s "
      "to the folder that holds your workspace's %s, and a folder set after this server started takes effect once the "
      "extension is turned off and on again or the application is restarted",
      "Workspace folder", "VORLANE_WORKSPACE_ROOT", "Workspace folder", kWorkspaceConfigFile);
}

std::vector<std::string> HeldWorkspace::NamedWith(const std::vector<std::string>& names) const {
  std::vector<std::string> out = names;
  const std::string root = pathscope::host::AbsOrClean(root_);
  for (const std::string& file : files_) {
    auto rel = pathscope::Relative(root, pathscope::host::AbsOrClean(file));
    if (!rel) continue;
    if (std::find(out.begin(), out.end(), *rel) == out.end()) out.push_back(*rel);
  }
  return out;
}

Result<ResolvedWorkspace> ResolveWithFlags(std::string_view start, std::string_view namedRoot, const FlagOverlay& overlay,
                                           EnvLookup base) {
  auto w = Resolve(start, namedRoot, overlay.Lookup(std::move(base)));
  if (!w) return std::unexpected(w.error());
  return w->WithFlags(overlay);
}

HoldResult ResolveOrHold(std::string_view start, std::string_view namedRoot, const FlagOverlay& overlay, EnvLookup base) {
  HoldResult out;
  auto first = ResolveWithFlags(start, namedRoot, overlay, base);
  if (first) {
    out.Workspace = std::move(*first);
    return out;
  }
  if (!Is(first.error(), Error(readscope::ErrReadLeadsOutOfWorkspace()))) {
    out.Err = first.error();
    return out;
  }
  holdRecord hold;
  auto second = resolve({std::string(start), std::string(namedRoot), overlay.Lookup(std::move(base)), "", false, &hold});
  if (!second) {
    out.Err = second.error();
  } else if (!*second && !hold.files.empty()) {
    out.Held.emplace(hold.root, hold.marker, hold.files, first.error());
  } else {
    out.Err = first.error();
  }
  return out;
}

Result<ResolvedWorkspace> ResolvedWorkspace::ForSubject(std::string_view subject) const {
  if (!start_.empty() || marker_ != Marker::kNoWorkspace || !pathscope::host::IsAbs(subject)) return *this;
  const std::string dir = pathscope::host::Dir(pathscope::host::Clean(subject));
  auto info = os::Stat(dir);
  if (!info || !info->IsDir()) return *this;
  auto w = resolve({dir, "", lookup_, platform_, withoutGlobal_, nullptr});
  if (!w) return std::unexpected(w.error());
  return (**w).WithFlags(flags_);
}

Error ResolvedWorkspace::CacheWriteRefusal() const {
  if (marker_ != Marker::kNoWorkspace) return nullptr;
  return Error::Make<CacheWriteRefusedError>(root_);
}

}  // namespace vorlane::workspaceconfig
