// Test guest: warns and logs through the host, also from blocks that do not exist.
#include <cstdint>

#include "guests/kit/hostfuncs.h"

namespace {
constexpr uint64_t kNoBlock = uint64_t{1} << 40;
}

// Two warnings, the first with code W1, message late and path a/b.
VORLANE_EXPORT(warn_twice) {
  vorlane::kit::EmitWarning("W1", "late", "a/b");
  vorlane::kit::EmitWarning("", "", "");
  return 0;
}

// Code and message readable, the path block missing.
VORLANE_EXPORT(warn_bad_path) {
  const uint64_t code = vorlane::kit::WriteBlock("W1");
  const uint64_t message = vorlane::kit::WriteBlock("late");
  vorlane_emit_warning(code, message, kNoBlock);
  return 0;
}

// One line at each level the input names ("3 7"), then one from a missing block.
VORLANE_EXPORT(log_levels) {
  const std::string in = vorlane::kit::InputString();
  for (char c : in) {
    if (c >= '0' && c <= '9') vorlane::kit::HostLog(static_cast<vorlane::kit::LogLevel>(c - '0'), "hello");
  }
  return 0;
}

VORLANE_EXPORT(log_bad) {
  vorlane_log(2, kNoBlock);
  return 0;
}
