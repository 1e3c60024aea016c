#pragma once

// The json parser's tree: one RFC 8259 value written compactly, member order and number text as
// written, strings re-escaped; a syntax error, a duplicate key, invalid UTF-8 or nesting past
// kMaxDepth is one halt and the null tree.

#include <string_view>

#include "guests/parser/common/parse.h"
#include "pkg/abi/parse.h"

namespace vorlane::parser {

inline constexpr int kJSONMaxDepth = 10000;
// Inputs above this are refused before reading: the request, the tree and the reply must all fit
// in the parser's memory (1 GiB) at once.
inline constexpr size_t kJSONMaxInput = size_t{256} << 20;

// The jsonc parser's bound: its memory is a quarter of the json parser's, and an object's keys
// are kept to find a repeated one.
inline constexpr size_t kJSONCMaxInput = size_t{16} << 20;

abi::ParseOutput ParseJSON(std::string_view input, const Options& options);

// JSON with comments: "//" and "/* */" comments wherever white space may stand and one trailing
// comma per array or object; the tree is the json parser's tree of the text without them. An
// unterminated comment is a halt.
abi::ParseOutput ParseJSONC(std::string_view input, const Options& options);

}  // namespace vorlane::parser
