#pragma once

// The process environment and the terminal.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::os {

// The value, or empty when unset (use LookupEnv to tell the two apart).
std::string Getenv(const std::string& key);
std::optional<std::string> LookupEnv(const std::string& key);
Error Setenv(const std::string& key, const std::string& value);
Error Unsetenv(const std::string& key);
// "KEY=value" entries.
std::vector<std::string> Environ();

// Whether the descriptor is a terminal.
bool IsTerminal(int fd);
// The terminal's width in columns.
Result<int> TerminalWidth(int fd);

}  // namespace vorlane::os
