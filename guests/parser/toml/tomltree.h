#pragma once

// The toml parser's tree: a TOML 1.0.0 document as one JSON object. Tables and inline tables are
// objects, keys in order of definition; arrays of tables are arrays; strings are decoded;
// integers are decimal numbers and floats their number text (without "+" and "_"); inf and nan
// are the strings "inf", "-inf" and "nan" with a warning; date-times, dates and times are
// strings with an upper-case "T" and "Z". A redefined key or table, or any other violation, is
// one halt and the null tree.

#include <string_view>

#include "guests/parser/common/parse.h"
#include "pkg/abi/parse.h"

namespace vorlane::parser {

// Nesting of tables, arrays and inline tables together.
inline constexpr int kTOMLMaxDepth = 512;
// The tree is built whole before it is written (tables may be extended out of order), so the
// bound leaves room for it next to the input and the reply in the parser's 256 MiB.
inline constexpr size_t kTOMLMaxInput = size_t{16} << 20;
// The tree's values and tables together: each costs some hundred bytes while it is built, so a
// dense document (a long array of digits) is a halt rather than a parser out of memory.
inline constexpr size_t kTOMLMaxValues = size_t{1} << 19;

abi::ParseOutput ParseTOML(std::string_view input, const Options& options);

}  // namespace vorlane::parser
