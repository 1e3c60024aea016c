#pragma once

// The two notices the lazy workspace prints on its single resolution, for commands that run
// against a workspace: the directory is not inside one, and no configuration file exists at all.

#include "pkg/workspaceconfig/resolved.h"
#include "platform/os/io.h"

namespace vorlane::shell {

// When no workspace was found; written whether or not w is a terminal.
void noWorkspaceNotice(os::Writer& w, const workspaceconfig::ResolvedWorkspace* ws);
// When no configuration file contributed and w is a terminal: redirected output never carries it.
void firstRunConfigNotice(os::Writer& w, const workspaceconfig::ResolvedWorkspace* ws);

}  // namespace vorlane::shell
