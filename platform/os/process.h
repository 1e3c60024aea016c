#pragma once

// Child processes: a program with its arguments, working directory and environment, run to its
// end with its output captured, killed when the context ends.

#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::os {

struct Command {
  std::string Program;             // found on PATH when it holds no "/"
  std::vector<std::string> Args;   // after the program name
  std::string Dir;                 // working directory; empty: ours
  std::optional<std::vector<std::string>> Env;  // "KEY=value"; absent: ours
  std::string Stdin;               // given on standard input, then closed
};

struct ProcessResult {
  int ExitCode = 0;    // -1 when a signal ended it
  int Signal = 0;      // that signal
  std::string Stdout;
  std::string Stderr;
};

// "exit status 3" or "signal: killed".
class ExitError final : public ErrorNode {
 public:
  explicit ExitError(ProcessResult result) : Result(std::move(result)) {}
  std::string Text() const override;
  ProcessResult Result;
};

// Where program is found on PATH: `exec: "x": executable file not found in $PATH` when nowhere.
// A program found only through a relative PATH entry (or an empty one) is refused with an error
// that matches ErrDot().
Result<std::string> LookPath(const std::string& program);
// "cannot run executable found relative to current directory".
const Error& ErrDot();

// Runs the command to its end. A non-zero exit gives an ExitError (carrying the output); a
// context that ends first kills the child and gives the context's error.
Result<ProcessResult> Run(const Context& ctx, const Command& cmd);

}  // namespace vorlane::os
