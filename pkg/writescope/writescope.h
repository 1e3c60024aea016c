#pragma once

// Refuses a write or deletion whose target, once links are resolved, leaves the directory it must
// stay inside (E0320), including a write through a link that leads nowhere yet. A path that
// simply lies elsewhere is not refused: the guard acts when the target's path enters the root and
// a link carries it out. The guard judges the disk when called; nothing protects the gap between
// the check and the write that follows it.

#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::writescope {

// Registers write-leads-out-of-workspace (E0320); part of the start-up list.
void Init();

const errors::Identity& ErrWriteLeadsOutOfWorkspace();

// The root a path beneath directory must stay inside: the workspace root when directory is empty
// or resolves inside the workspace, else directory itself.
std::string RootFor(std::string_view workspaceRoot, std::string_view directory);
// The root for writes into the artifact cache, configured relative to the workspace root. A cache
// inside the workspace that a link carries out yields the workspace root, so every write into it
// is refused.
std::string RootForCache(std::string_view workspaceRoot, std::string_view cacheDir);

Error CheckWrite(std::string_view root, std::string_view target);
Error CheckDelete(std::string_view root, std::string_view target);

// Where a whole-file replacement of path lands: the end of the chain of links path names (up to
// 40 links), so that a rename over it replaces the file a link leads to and the link stays a
// link. A path that is no link is its own target.
std::string WriteTarget(const std::string& path);

}  // namespace vorlane::writescope
