#include <string>
#include <vector>

#include "cmd/vorlane/root.h"
#include "cmd/vorlane/unknown_command.h"
#include "internal/startup/startup.h"

int main(int argc, char** argv) {
  vorlane::startup::Run();
  // The installed command-extension plug-ins' registrations are installed here once the plug-in
  // command subsystem exists; until then none are mounted.
  vorlane::shell::unknownCommandWorkspace = vorlane::shell::workingDirectoryWorkspace;
  vorlane::shell::Execute(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
