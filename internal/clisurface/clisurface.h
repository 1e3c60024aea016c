#pragma once

// The command line's declaration of where it carries each operation, and the guard that keeps the
// command tree honest to it: every runnable command is attached under the operation it carries
// and must land at a path the availability table declares.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/cli/command.h"

namespace vorlane::clisurface {

inline constexpr std::string_view kScopeWorkspace = "workspace";
inline constexpr std::string_view kScopeMachine = "machine";

inline constexpr std::string_view kWaitSteps = "steps";
inline constexpr std::string_view kWaitOwn = "own";
inline constexpr std::string_view kWaitNone = "none";

// The command paths that expose an operation (the first is the canonical one), or the reason the
// command line does not carry it.
struct OperationAvailability {
  std::vector<std::string> Names;
  std::string UnavailabilityReason;
  bool IsExposed() const { return !Names.empty(); }
};

struct surfaceRow {
  std::string_view Operation;
  OperationAvailability Availability;
  std::string_view Scope;
  std::string_view Wait;
};
// Every operation, in catalogue order.
const std::vector<surfaceRow>& surfaceRows();

// The row for an operation; none for an identifier the table does not hold.
std::optional<OperationAvailability> Availability(std::string_view operation);

// Attaches a runnable command under parent for the operation when the table exposes the operation
// at the command's full path; otherwise refuses and leaves parent unchanged.
Error Attach(cli::Command* parent, std::unique_ptr<cli::Command> command, std::string_view operation);
// A grouping command (no run action), without any table check.
Error AttachGroup(cli::Command* parent, std::unique_ptr<cli::Command> command);
// A command contributed by an installed command-extension plug-in, without any table check.
Error AttachContributed(cli::Command* parent, std::unique_ptr<cli::Command> command);

// The operation whose availability lists the full command path; an operation exposed only there
// wins over one that lists several paths.
std::optional<std::string> CommandOperation(std::string_view path);
std::optional<std::string> OperationWorkspaceScope(std::string_view operation);
std::optional<std::string> CommandWorkspaceScope(std::string_view path);
// "steps", "own" or "none"; empty for an identifier the table does not hold.
std::string OperationWaitDisplay(std::string_view operation);

// The sentence shown when dir is not inside a workspace.
std::string NoWorkspaceWarning(std::string_view dir);

}  // namespace vorlane::clisurface
