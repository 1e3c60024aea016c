#include <string>
#include <vector>

#include "cmd/vorlane/root.h"
#include "internal/startup/startup.h"

int main(int argc, char** argv) {
  vorlane::startup::Run();
  // Start-up hooks: the working-directory workspace for the unknown-command advice and the
  // installed command-extension plug-ins are installed here once the workspace and plug-in
  // subsystems exist; until then both keep their inert defaults.
  vorlane::shell::Execute(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
