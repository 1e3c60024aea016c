#pragma once

// The advice line added to the parser's unknown-command error: the mistyped word may be a
// command-extension plug-in the user has not added yet.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::shell {

// The workspace under which the advice looks; none until the program's entry installs
// workingDirectoryWorkspace (the advice runs without the pre-run step's lazy workspace).
extern std::function<std::optional<workspaceconfig::ResolvedWorkspace>()> unknownCommandWorkspace;
// Resolved from the working directory with no root override and the process environment; none on
// any failure.
std::optional<workspaceconfig::ResolvedWorkspace> workingDirectoryWorkspace();

// 2 when the default registry's local index lists a command-extension plug-in of that name, 1 when
// it was searched without a find, 0 when that cannot be told.
int cliPluginInLocalIndex(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace* ws, std::string_view name);

// rendered, a line feed and one advice line when err is the parser's unknown-command error;
// rendered unchanged otherwise.
std::string unknownCommandSuggestion(const os::Context& ctx, const std::string& rendered, const Error& err);
std::optional<std::string> unknownCommandName(const Error& err);
std::string searchSuggestion(std::string_view name);
std::string addSuggestion(std::string_view name);
// The text as one word of a POSIX shell command line.
std::string shellWord(std::string_view text);

}  // namespace vorlane::shell
