#include "cmd/vorlane/notices.h"
#include "internal/clisurface/clisurface.h"

namespace vorlane::shell {

void noWorkspaceNotice(os::Writer& w, const workspaceconfig::ResolvedWorkspace* ws) {
  if (ws == nullptr || !ws->FoundNoWorkspace()) return;
  (void)w.Write("warning: " + clisurface::NoWorkspaceWarning(ws->Root()) + "\n");
}

}  // namespace vorlane::shell
