#pragma once

// Test support: running reference programs (oracles, Python peers) over a prepared input.

#include <optional>
#include <string>
#include <vector>

namespace vorlane::testsupport {

// Runs the shell command with input on its standard input; its standard output, or nothing when
// it cannot be started or exits with a failure.
std::optional<std::string> RunWithInput(const std::string& command, const std::string& input);

// The text split at line feeds (a final line feed ends the last line, it opens no new one).
std::vector<std::string> Lines(const std::string& text);

}  // namespace vorlane::testsupport
