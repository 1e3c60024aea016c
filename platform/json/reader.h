#pragma once

// A streaming JSON token reader over a byte buffer, in the model of Go's json.Decoder.Token:
// commas and colons are checked and consumed between tokens, object keys and values come as
// separate tokens, and several top-level values may follow each other. Every token carries its
// byte offset and its exact bytes; numbers keep their literal text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/json/errors.h"

namespace vorlane::json {

// Go's scanner bound; callers that read untrusted nesting set their own.
inline constexpr int kDefaultMaxDepth = 10000;

enum class TokenKind : uint8_t {
  kBeginObject,  // {
  kEndObject,    // }
  kBeginArray,   // [
  kEndArray,     // ]
  kString,
  kNumber,
  kTrue,
  kFalse,
  kNull,
};

struct Token {
  TokenKind Kind = TokenKind::kNull;
  bool IsKey = false;     // a string in key position of an object
  int64_t Offset = 0;     // offset of the token's first byte
  std::string_view Raw;   // the token's bytes as written (strings with their quotes)
  // Strings: the text with escapes resolved; numbers: the literal text. Borrowed from the input
  // or from the reader: valid until the next call on the reader.
  std::string_view Text;
  // Numbers, unless the reader keeps numbers as text: the value as a double.
  double Number = 0;

  bool IsDelim() const { return Kind <= TokenKind::kEndArray; }
  // The token in its plain form, as Go's %v prints a decoder token: the delimiter, a string's
  // text, the number (a double as %v prints it, or the literal), true, false, or "<nil>".
  std::string String() const;
  // Set when the reader keeps numbers as text only (Number is then 0).
  bool NumberIsText = false;
};

fmt::Arg FormatArg(const Token& t);

struct ReaderOptions {
  // Nesting bound: opening a container deeper than this fails with a DepthError.
  int MaxDepth = kDefaultMaxDepth;
  // Numbers keep only their literal text (Go's UseNumber); otherwise they are also converted to
  // doubles, and a literal beyond the double range is refused.
  bool NumbersAsText = false;
  // Invalid UTF-8 inside strings is refused by default; this reads it as U+FFFD instead, as
  // Go's decoder does.
  bool ReplaceInvalidUTF8 = false;
  // JSON with comments: "//" to the end of the line and "/* */" wherever white space may stand
  // (an unterminated "/*" is a syntax error).
  bool Comments = false;
  // One comma after the last element of an array or member of an object ("[1,]"; "[,]" and
  // "[1,,]" stay errors).
  bool TrailingCommas = false;
};

class Reader {
 public:
  explicit Reader(std::string_view input, ReaderOptions options = {});

  // The next token; ErrEndOfInput when only white space is left (also inside an unfinished
  // container: callers that need the close check Depth()).
  Result<Token> Next();

  // Whether another element or member follows: the next significant byte exists and is
  // neither ']' nor '}'.
  bool More();

  // The next byte that is not white space, without consuming it.
  std::optional<char> Peek();

  // The first byte of the next value, consuming a pending ',' or ':' first; nothing at the end.
  std::optional<char> PeekValue();

  // The offset of the next unread byte.
  int64_t Offset() const { return static_cast<int64_t>(pos_); }

  // Open containers.
  int Depth() const { return static_cast<int>(stack_.size()); }

  // Cuts out the next whole value after checking it: its exact bytes, without surrounding white
  // space, borrowed from the input. ErrEndOfInput when nothing is left.
  Result<std::string_view> RawValue();

  // Consumes the rest of a value whose first token was just read (nothing for a scalar).
  Error SkipRest(const Token& first);

  std::string_view Input() const { return in_; }

 private:
  enum class State : uint8_t {
    kTopValue,
    kArrayStart,
    kArrayValue,
    kArrayComma,
    kObjectStart,
    kObjectKey,
    kObjectColon,
    kObjectValue,
    kObjectComma,
  };

  Result<Token> next(bool decode);
  bool valueAllowed() const;
  Error consumeSeparator();
  void afterValue();
  void skipSpace();
  Error syntax(std::string msg, size_t at) const;
  Error unexpected(size_t at, std::string_view context) const;
  Result<size_t> scanString(size_t start, bool decode, std::string_view& text);
  Result<size_t> scanNumber(size_t start);
  Result<size_t> scanLiteral(size_t start, std::string_view word);

  std::string_view in_;
  size_t pos_ = 0;
  ReaderOptions opt_;
  State state_ = State::kTopValue;
  std::vector<bool> stack_;  // true for an object
  int64_t unterminatedComment_ = -1;  // where an unterminated "/*" starts
  std::string scratch_;
};

}  // namespace vorlane::json
