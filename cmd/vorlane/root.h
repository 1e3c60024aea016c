#pragma once

// The program's root command: the five global flags, the pre-run step every command inherits,
// and the mapping of a run's outcome to the exit status.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/error.h"
#include "platform/cli/command.h"
#include "platform/os/context.h"

namespace vorlane::shell {

// An error that carries the exit status of a command that ran something else (a command-extension
// plug-in); the shell exits with the status and prints nothing.
class exitCodeError final : public ErrorNode {
 public:
  explicit exitCodeError(int status) : Status(status) {}
  std::string Text() const override;
  int Status;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// The command-line configuration layer as the pre-run step records it. The configuration
// subsystem's own overlay type takes its place when it lands.
struct FlagOverlay {
  std::string ConfigPath;       // --config, possibly empty
  std::optional<bool> Offline;  // --offline, only when the command line gave it
};

// What the pre-run step records for the command's run, in its context.
struct RunSettings {
  std::string WorkspaceRoot;  // named root, empty when none
  std::string RootSource;     // where it came from, empty when none
  FlagOverlay Flags;
};
struct runSettingsKey {};

// The settings the pre-run step put into the context, if it ran.
const RunSettings* runSettingsFromContext(const os::Context& ctx);

std::unique_ptr<cli::Command> newRootCmd();
int executeRoot(const os::Context& ctx, cli::Command& root);
void Execute(std::vector<std::string> args);

// Wraps every run action in the tree so that usage is printed only for errors found before a
// run action starts.
void silenceUsageOnRun(cli::Command& cmd);
bool strayPositionalOnParentCommand(cli::Command* cmd);
std::pair<std::string, std::string> workspaceRootFromFlagOrEnv(cli::Command& cmd, const std::string& value,
                                                               const EnvLookup& lookup);
FlagOverlay flagOverlayFromCommand(cli::Command& cmd, bool offline, const std::string& config);

// Commands built elsewhere in this directory.
std::unique_ptr<cli::Command> newVersionCmd();

}  // namespace vorlane::shell
