#pragma once

// The hcl parser's tree: a file of HCL's native syntax (the .tf format) as its body in HCL's
// JSON-syntax form. A body is an object, members in order of first appearance; an attribute is its
// name and value; a block nests an object per label under its type, ending in its body object, and
// when one type with the same labels occurs more than once the innermost value is an array of the
// body objects in order. Literals are JSON values (numbers as written, leading zeros dropped; a
// negated number literal is the negative number), tuples arrays, object constructors objects; a
// template is a string holding its template text (literal parts decoded, "${" and "%{" written
// "$${" and "%%{", sequences as written; a "<<-" heredoc without its indentation); any other
// expression is "${", its source text and "}". Comments are dropped. A repeated attribute, an
// attribute and a block of one name, one block type with different numbers of labels, a repeated
// object key, or any syntax error is one halt and the null tree.

#include <string_view>

#include "guests/parser/common/parse.h"
#include "pkg/abi/parse.h"

namespace vorlane::parser {

// Nesting of blocks, collections, parentheses, operands and templates together. Each level costs a
// few stack frames of the guest's 1 MiB stack.
inline constexpr int kHCLMaxDepth = 256;
// The tree is built whole before it is written (blocks of one type merge wherever they stand), so
// the bound leaves room for it next to the input and the reply in the parser's 256 MiB.
inline constexpr size_t kHCLMaxInput = size_t{16} << 20;
// The tree's values, objects and arrays together.
inline constexpr size_t kHCLMaxValues = size_t{1} << 19;

abi::ParseOutput ParseHCL(std::string_view input, const Options& options);

}  // namespace vorlane::parser
