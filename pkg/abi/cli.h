#pragma once

// The input of a command-extension plug-in's cli_run export: the resolved subcommand and the
// arguments after it. The host hands it over as the bytes of its JSON form; the plug-in writes
// its output through host functions, so the socket has no output record.

#include <string>
#include <vector>

#include "pkg/abi/codec.h"

namespace vorlane::abi {

struct CLIRunInput {
  std::string Command;            // verbatim, so a plug-in with several commands can route on it
  std::vector<std::string> Args;  // in invocation order; written also when empty
  friend bool operator==(const CLIRunInput&, const CLIRunInput&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::CLIRunInput> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("command", &abi::CLIRunInput::Command),
                                      field("args", &abi::CLIRunInput::Args));
};

}  // namespace vorlane::record
