#pragma once

// The reading of a rendered template's text as a condition.

#include <string_view>

namespace vorlane::truthy {

// False for the empty text (after trimming), for "false", "False" and "FALSE", and for any number
// equal to zero; true for every other text, "no" and "off" included.
bool Bool(std::string_view text);

}  // namespace vorlane::truthy
