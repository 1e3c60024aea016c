#include "guests/parser/hcl/hcllex.h"

#include "platform/base/fmt.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::parser::hcl {

std::string Lexer::describe(const token& t) const {
  switch (t.type) {
    case tok::kEOF: return "end of input";
    case tok::kNewline: return in_[t.start] == '\n' || in_[t.start] == '\r' ? "line break" : "comment";
    case tok::kQuote: return "string";
    case tok::kHeredoc: return "heredoc";
    default: return Sprintf("%q", std::string(in_.substr(t.start, t.end - t.start)));
  }
}

bool Lexer::unexpected(const token& t, std::string_view context) {
  return fail(Sprintf("unexpected %s %s", describe(t), context), t.start);
}

size_t Lexer::identifierAt(size_t i) const {
  size_t j = i;
  while (j < in_.size()) {
    const unsigned char c = static_cast<unsigned char>(in_[j]);
    if (c < 0x80) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      if (!(letter || (j > i && (isDigit(static_cast<char>(c)) || c == '-')))) break;
      ++j;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(in_.substr(j));
    if (!(unicode::IsLetter(d.rune) || (j > i && (unicode::IsDigit(d.rune) || unicode::IsMark(d.rune))))) break;
    j += static_cast<size_t>(d.size);
  }
  return j - i;
}

token Lexer::lex() {
  size_t i = p_;
  for (;;) {
    while (i < in_.size() && (in_[i] == ' ' || in_[i] == '\t')) ++i;
    const char c = ch(i);
    if (c == '#' || (c == '/' && ch(i + 1) == '/')) {
      const size_t start = i;
      while (i < in_.size() && in_[i] != '\n') ++i;
      if (i < in_.size()) ++i;
      if (newlines_) return token{tok::kNewline, start, i};
      continue;
    }
    if (c == '/' && ch(i + 1) == '*') {
      const size_t close = in_.find("*/", i + 2);
      if (close == std::string_view::npos) {
        fail("unterminated comment", i);
        return token{tok::kEOF, i, i};
      }
      i = close + 2;
      continue;
    }
    if (c == '\n' || (c == '\r' && ch(i + 1) == '\n')) {
      const size_t len = c == '\n' ? 1 : 2;
      if (newlines_) return token{tok::kNewline, i, i + len};
      i += len;
      continue;
    }
    break;
  }
  const size_t s = i;
  if (atEnd(s)) return token{tok::kEOF, s, s};
  auto one = [&](tok t, size_t n = 1) { return token{t, s, s + n}; };
  const char c = in_[s];
  const char n1 = ch(s + 1);
  switch (c) {
    case '{': return one(tok::kLBrace);
    case '}': return one(tok::kRBrace);
    case '[': return one(tok::kLBrack);
    case ']': return one(tok::kRBrack);
    case '(': return one(tok::kLParen);
    case ')': return one(tok::kRParen);
    case ',': return one(tok::kComma);
    case '.': return n1 == '.' && ch(s + 2) == '.' ? one(tok::kEllipsis, 3) : one(tok::kDot);
    case '=': return n1 == '=' ? one(tok::kEqEq, 2) : n1 == '>' ? one(tok::kArrow, 2) : one(tok::kEq);
    case '!': return n1 == '=' ? one(tok::kNotEq, 2) : one(tok::kBang);
    case '>': return n1 == '=' ? one(tok::kGe, 2) : one(tok::kGt);
    case '+': return one(tok::kPlus);
    case '-': return one(tok::kMinus);
    case '*': return one(tok::kStar);
    case '/': return one(tok::kSlash);
    case '%': return one(tok::kPercent);
    case '?': return one(tok::kQuestion);
    case ':': return one(tok::kColon);
    case '~': return one(tok::kTilde);
    case '"': return one(tok::kQuote);
    case '&':
      if (n1 == '&') return one(tok::kAnd, 2);
      break;
    case '|':
      if (n1 == '|') return one(tok::kOr, 2);
      break;
    case '<': {
      if (n1 != '<') return n1 == '=' ? one(tok::kLe, 2) : one(tok::kLt);
      // A heredoc opener: "<<" or "<<-", its marker and the line break.
      size_t j = s + 2;
      if (ch(j) == '-') ++j;
      const size_t marker = identifierAt(j);
      j += marker;
      if (marker > 0 && (ch(j) == '\n' || (ch(j) == '\r' && ch(j + 1) == '\n'))) return token{tok::kHeredoc, s, j};
      break;
    }
    default: break;
  }
  if (isDigit(c)) {
    size_t j = s;
    while (isDigit(ch(j))) ++j;
    if (ch(j) == '.' && isDigit(ch(j + 1))) {
      ++j;
      while (isDigit(ch(j))) ++j;
    }
    if (ch(j) == 'e' || ch(j) == 'E') {
      size_t k = j + 1;
      if (ch(k) == '+' || ch(k) == '-') ++k;
      if (isDigit(ch(k))) {
        while (isDigit(ch(k))) ++k;
        j = k;
      }
    }
    return token{tok::kNumber, s, j};
  }
  if (const size_t n = identifierAt(s); n > 0) return token{tok::kIdent, s, s + n};
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7f) {
    fail(Sprintf("invalid character U+%04X", static_cast<int>(u)), s);
  } else {
    const utf8::Decoded d = utf8::DecodeRune(in_.substr(s));
    fail(Sprintf("invalid character %q", std::string(in_.substr(s, static_cast<size_t>(d.size)))), s);
  }
  return token{tok::kEOF, s, s};
}

}  // namespace vorlane::parser::hcl
