#pragma once

// The program's root command: the five global flags, the pre-run step every command inherits,
// and the mapping of a run's outcome to the exit status.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pkg/workspaceconfig/resolved.h"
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

// The configuration layer's lookup: a variable's value, nothing when unset or empty.
using EnvLookup = workspaceconfig::EnvLookup;

std::unique_ptr<cli::Command> newRootCmd();
int executeRoot(const os::Context& ctx, cli::Command& root);
void Execute(std::vector<std::string> args);

// Wraps every run action in the tree so that usage is printed only for errors found before a
// run action starts.
void silenceUsageOnRun(cli::Command& cmd);
bool strayPositionalOnParentCommand(cli::Command* cmd);
std::pair<std::string, std::string> workspaceRootFromFlagOrEnv(cli::Command& cmd, const std::string& value,
                                                               const EnvLookup& lookup);
workspaceconfig::FlagOverlay flagOverlayFromCommand(cli::Command& cmd, bool offline, const std::string& config);

// Makes the plug-in host take its compiled-module cache cap, when it next needs it, from the
// workspace resolved through ctx; 50 GiB when that fails. Arming resolves nothing.
void armCompiledModuleCacheCap(const os::Context& ctx);

// Attach a command under its registration key, a grouping command, or a command contributed by
// a command-extension plug-in; a refusal is a fault of the program, which stops with its text.
void mustAttach(cli::Command& parent, std::unique_ptr<cli::Command> cmd, std::string_view key);
void mustAttachGroup(cli::Command& parent, std::unique_ptr<cli::Command> group);
void mustAttachContributed(cli::Command& parent, std::unique_ptr<cli::Command> cmd);

// Commands built elsewhere in this directory.
std::unique_ptr<cli::Command> newVersionCmd();

}  // namespace vorlane::shell
