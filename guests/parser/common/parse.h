#pragma once

// What the parsers share: their options, the halt and warning diagnostics, JSON Pointers, and
// the one answer of a parse (a tree, or a halt and the null tree).
//
// A document the parser cannot read is a halt, never an error: format detection takes a halt for
// "not this format" and an error for a broken parser. An error answers only a request the parser
// cannot serve (another format, unusable options).

#include <string>
#include <string_view>

#include "guests/parser/common/position.h"
#include "pkg/abi/parse.h"
#include "platform/base/error.h"

namespace vorlane::parser {

struct Options {
  bool Spans = false;         // a span per member value and array element
  bool AllDocuments = false;  // yaml: every document of the stream, as an array
};

// The options of a request: an absent or empty text gives the defaults; unknown keys are ignored;
// anything but a JSON object, or a known key of the wrong type or value, fails with the reason.
// withDocuments: the "documents" key is known.
Result<Options> ReadOptions(std::string_view raw, bool withDocuments);

// "<message> at line L, column C" as one halt at the position, with the null tree and no spans.
void Halt(abi::ParseOutput& out, std::string_view message, const Position& at, int64_t inputSize,
          std::string_view code);
// The same with a text that already names the position ("while scanning a simple key at line 3,
// column 3: could not find expected ':'").
void HaltPositioned(abi::ParseOutput& out, std::string_view text, const Position& at, int64_t inputSize,
                    std::string_view code);
void Warn(abi::ParseOutput& out, std::string_view message, const Position& at, std::string_view code);

// The offset of the first byte that does not start a valid UTF-8 sequence, npos when there is none.
size_t FirstInvalidUTF8(std::string_view input);

// Appends one reference token to a JSON Pointer ("~" as "~0", "/" as "~1").
void AppendPointer(std::string& pointer, std::string_view token);

// The whole answer for a request whose format is not the parser's own.
abi::ParseOutput WrongFormat(std::string_view parser, std::string_view format);

}  // namespace vorlane::parser
