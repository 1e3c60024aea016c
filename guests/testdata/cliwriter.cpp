// Test guest: writes to the terminal through the cli host functions.
#include <cstdint>

#include "guests/kit/hostfuncs.h"

// The input to standard output, "err:" and the input to standard error.
VORLANE_EXPORT(write) {
  const std::string in = vorlane::kit::InputString();
  vorlane::kit::WriteStdout(in);
  vorlane::kit::WriteStderr("err:" + in);
  return 0;
}

// A range past the end of the block space, then an empty write.
VORLANE_EXPORT(write_bad) {
  vorlane_cli_write_stdout(0xFFFFFF00u, 0x1000);
  vorlane_cli_write_stdout(0, 0);
  return 0;
}
