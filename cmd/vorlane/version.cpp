#include "cmd/vorlane/root.h"

#include "platform/base/fmt.h"

namespace vorlane::shell {

// The identity record, -o json, --verbose and --licenses come with the toolchain stamp; until
// then the command prints the version line.
std::unique_ptr<cli::Command> newVersionCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->Use = "version";
  cmd->Short = "Print the vorlane CLI version";
  cmd->Args = cli::NoArgs();
  cmd->RegistrationKey = "version";
  cmd->Run = [](cli::Command& c, const std::vector<std::string>&) -> Error {
    return c.OutOrStdout().Write(Sprintf("vorlane %s\n", VORLANE_VERSION));
  };
  return cmd;
}

}  // namespace vorlane::shell
