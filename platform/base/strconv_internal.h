#pragma once

// Shared between the strconv_*.cpp files; not part of the interface.

#include <cstdint>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::strconv::detail {

// A NumError carrying the value Go returns beside it.
Error MakeNumError(std::string_view func, std::string_view num, Error cause, int64_t i = 0,
                   uint64_t u = 0, double f = 0);

// Go's rule for underscores in number texts: only between digits, or between a base prefix and a
// digit.
bool UnderscoreOK(std::string_view s);

// An ASCII letter in lower case (other bytes come out changed, as the number readers expect).
inline unsigned char LowerASCII(unsigned char c) { return c | 0x20; }

inline constexpr char kLowerHex[] = "0123456789abcdef";
inline constexpr char kUpperHex[] = "0123456789ABCDEF";

}  // namespace vorlane::strconv::detail
