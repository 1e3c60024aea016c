#pragma once

// The lexer of HCL's native syntax: tokens from a position in the input, with line breaks counted
// (in bodies and object constructors) or skipped, comments skipped or taken as the line break that
// ends them, and the first fault of the reading, which the parser shares.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vorlane::parser::hcl {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class tok : uint8_t {
  kEOF, kNewline, kIdent, kNumber, kQuote, kHeredoc, kLBrace, kRBrace, kLBrack, kRBrack, kLParen, kRParen,
  kComma, kDot, kEllipsis, kEq, kEqEq, kArrow, kBang, kNotEq, kLt, kLe, kGt, kGe, kPlus, kMinus, kStar,
  kSlash, kPercent, kAnd, kOr, kQuestion, kColon, kTilde,
};

struct token {
  tok type = tok::kEOF;
  size_t start = 0, end = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view input) : in_(input) {}

 protected:
  // ---- faults ----

  bool fail(std::string message, size_t offset, std::string_view code = "syntax-error") {
    if (!failed_) {
      failed_ = true;
      message_ = std::move(message);
      code_ = std::string(code);
      at_ = offset;
    }
    return false;
  }

  std::string describe(const token& t) const;
  bool unexpected(const token& t, std::string_view context);

  // ---- tokens ----

  bool atEnd(size_t i) const { return i >= in_.size(); }
  char ch(size_t i) const { return i < in_.size() ? in_[i] : '\0'; }

  // The length of an identifier at i (letters, digits, marks, "_" and "-", not starting with a
  // digit or "-"), 0 when none starts there.
  size_t identifierAt(size_t i) const;

  // The next token at p_: white space skipped, comments skipped or, where line breaks count, a
  // line comment taken as the line break that ends it.
  token lex();

  token peek() {
    if (!cached_ || cachedAt_ != p_ || cachedMode_ != newlines_) {
      cur_ = lex();
      cached_ = true;
      cachedAt_ = p_;
      cachedMode_ = newlines_;
    }
    return cur_;
  }
  token next() {
    const token t = peek();
    p_ = t.end;
    last_ = t.end;
    return t;
  }
  // The token after the next one, in the same mode.
  token peekSecond() {
    const token first = peek();
    const size_t saved = p_;
    p_ = first.end;
    cached_ = false;
    const token second = lex();
    p_ = saved;
    cached_ = false;
    return second;
  }
  bool isIdent(const token& t, std::string_view word) const {
    return t.type == tok::kIdent && in_.substr(t.start, t.end - t.start) == word;
  }
  std::string_view text(const token& t) const { return in_.substr(t.start, t.end - t.start); }

  // Line breaks count in bodies and object constructors, not inside brackets, parentheses and
  // template sequences.
  class lines {
   public:
    lines(Lexer& r, bool on) : r_(r), saved_(r.newlines_) { r.newlines_ = on; }
    ~lines() { r_.newlines_ = saved_; }
    lines(const lines&) = delete;
    lines& operator=(const lines&) = delete;

   private:
    Lexer& r_;
    bool saved_;
  };

  std::string_view in_;
  size_t p_ = 0;
  size_t last_ = 0;
  bool newlines_ = true;
  token cur_;
  bool cached_ = false;
  size_t cachedAt_ = 0;
  bool cachedMode_ = true;
  bool failed_ = false;
  std::string message_, code_;
  size_t at_ = 0;
};

}  // namespace vorlane::parser::hcl
