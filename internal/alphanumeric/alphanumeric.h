#pragma once

// Capitalised words: the template function that turns "my-app_name" into "MyAppName".

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace vorlane::alphanumeric {

// An ASCII letter or digit.
bool IsRune(Rune r);

// Keeps ASCII letters and digits, upper-casing a lower-case letter that starts a word; every other
// character (non-ASCII letters included) is dropped and starts a new word.
std::string CapitalizedWords(std::string_view text);

}  // namespace vorlane::alphanumeric
