#include "cmd/vorlane/notices.h"
#include "internal/clisurface/clisurface.h"
#include "platform/base/fmt.h"
#include "platform/cli/terminal.h"

namespace vorlane::shell {

void firstRunConfigNotice(os::Writer& w, const workspaceconfig::ResolvedWorkspace* ws) {
  if (ws == nullptr || ws->ConfigFileContributed() || !cli::fileTerminal(w)) return;
  std::string configInit = "vorlane config init";
  if (auto row = clisurface::Availability("config-init"); row && row->IsExposed()) configInit = row->Names.front();
  (void)w.Write(
      Sprintf("No configuration file found; run '%s' to seed one with a registry and its trust policy.\n", configInit));
}

}  // namespace vorlane::shell
