#pragma once

// The reader's checks: the input's encoding (UTF-8, or UTF-16 by its byte order mark) decoded
// to UTF-8, refusing ill-formed sequences and the characters YAML does not allow.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlane::yaml::detail {

struct ReaderError {
  std::string problem;  // "" when the input was accepted
  size_t offset = 0;    // byte offset of the problem in the input
};

// Decodes input into out (UTF-8, without a leading byte order mark). False on a reader error.
bool DecodeInput(std::string_view input, std::string& out, ReaderError& error);

}  // namespace vorlane::yaml::detail
