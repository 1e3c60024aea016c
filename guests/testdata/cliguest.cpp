// Test guest: a command-extension plug-in. cli_run writes its input to standard output and a line
// to standard error, and returns the status its first argument names (0 without arguments).
#include <cstdint>
#include <string>

#include "guests/kit/hostfuncs.h"
#include "guests/kit/records.h"
#include "pkg/abi/cli.h"

namespace kit = vorlane::kit;

VORLANE_EXPORT(describe) {
  return kit::Output(
             R"({"abi_version":"v1beta1","plugin_type":"cli","exports":[{"name":"cli_run","host_functions":)"
             R"(["vorlane_cli_write_stderr","vorlane_cli_write_stdout"]}],"commands":[{"name":"hello",)"
             R"("description":"Says hello","flags":[{"name":"loud","shorthand":"l","type":"bool","default":"false"}]}]})")
             ? 0
             : kit::kFailed;
}

VORLANE_EXPORT(cli_run) {
  const std::string in = kit::InputString();
  auto input = kit::ReadInputJSON<vorlane::abi::CLIRunInput>();
  if (!input) return kit::kFailed;
  kit::WriteStdout(in);
  kit::WriteStderr("ran " + input->Command + "\n");
  int32_t status = 0;
  if (!input->Args.empty()) {
    for (char c : input->Args.front()) {
      if (c < '0' || c > '9') break;
      status = status * 10 + (c - '0');
    }
  }
  return status;
}
