#pragma once

// The one yes/no gate before a destructive or trust-changing step.

#include <functional>
#include <string>

#include "platform/base/error.h"
#include "platform/os/io.h"

namespace vorlane::shell {

// Whether the process's standard input is an interactive console; replaceable for tests.
extern std::function<bool()> isTerminal;

struct confirmation {
  std::string prompt;    // ends with "[y/N] ", no newline
  std::string refusal;   // when standard input is not interactive: names the flag that answers ahead
  std::string declined;  // when the answer is not yes: the command's prefix and "aborted"

  // Nothing when the answer is yes (or assumeYes, which neither prompts nor reads); the refusal or
  // the declined text otherwise. The interactivity test is of the process's standard input,
  // whatever in is.
  Error ask(os::Writer& promptOut, bool assumeYes, os::Reader& in) const;
};

}  // namespace vorlane::shell
