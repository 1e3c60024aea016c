#pragma once

// Test support: running reference programs (oracles, Python peers) over a prepared input.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::testsupport {

// Runs the shell command with input on its standard input; its standard output, or nothing when
// it cannot be started or exits with a failure.
std::optional<std::string> RunWithInput(const std::string& command, const std::string& input);

// The text split at line feeds (a final line feed ends the last line, it opens no new one).
std::vector<std::string> Lines(const std::string& text);

// A request line for the oracles that take their arguments in hexadecimal: the operation, then
// each argument, separated by tabs.
std::string HexRequest(std::string_view op, const std::vector<std::string>& args);
// The oracle program's answer lines to the request lines; none when it cannot run.
std::vector<std::string> AskOracle(const std::string& program, const std::vector<std::string>& requests);

}  // namespace vorlane::testsupport
