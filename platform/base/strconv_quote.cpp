// Go-syntax quoting and unquoting of strings and runes.

#include <string>

#include "platform/base/strconv.h"
#include "platform/base/strconv_internal.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::strconv {

namespace {

enum class Mode { kPrint, kASCII, kGraphic };

void appendEscapedRune(std::string& out, Rune r, char quote, Mode mode) {
  if (r == static_cast<unsigned char>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (mode == Mode::kASCII) {
    if (r < utf8::kRuneSelf && unicode::IsPrint(r)) {
      out += static_cast<char>(r);
      return;
    }
  } else if (unicode::IsPrint(r) || (mode == Mode::kGraphic && unicode::IsGraphic(r))) {
    utf8::AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if ((r >= 0 && r < ' ') || r == 0x7f) {
    out += "\\x";
    out += detail::kLowerHex[(r >> 4) & 0xF];
    out += detail::kLowerHex[r & 0xF];
    return;
  }
  if (!utf8::ValidRune(r)) r = utf8::kRuneError;
  const bool small = r < 0x10000;
  out += small ? "\\u" : "\\U";
  for (int s = small ? 12 : 28; s >= 0; s -= 4) out += detail::kLowerHex[(r >> s) & 0xF];
}

std::string quoteWith(std::string_view s, char quote, Mode mode) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  while (!s.empty()) {
    Rune r = static_cast<unsigned char>(s[0]);
    int width = 1;
    if (r >= utf8::kRuneSelf) {
      utf8::Decoded dec = utf8::DecodeRune(s);
      r = dec.rune;
      width = dec.size;
    }
    if (width == 1 && r == utf8::kRuneError) {  // an invalid byte
      out += "\\x";
      out += detail::kLowerHex[static_cast<unsigned char>(s[0]) >> 4];
      out += detail::kLowerHex[static_cast<unsigned char>(s[0]) & 0xF];
    } else {
      appendEscapedRune(out, r, quote, mode);
    }
    s.remove_prefix(static_cast<size_t>(width));
  }
  out += quote;
  return out;
}

std::string quoteRuneWith(Rune r, Mode mode) {
  std::string out = "'";
  if (!utf8::ValidRune(r)) r = utf8::kRuneError;
  appendEscapedRune(out, r, '\'', mode);
  out += '\'';
  return out;
}

int unhex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::unexpected<Error> syntax() { return std::unexpected(ErrSyntax()); }

}  // namespace

std::string Quote(std::string_view s) { return quoteWith(s, '"', Mode::kPrint); }
std::string QuoteToASCII(std::string_view s) { return quoteWith(s, '"', Mode::kASCII); }
std::string QuoteToGraphic(std::string_view s) { return quoteWith(s, '"', Mode::kGraphic); }
std::string QuoteRune(Rune r) { return quoteRuneWith(r, Mode::kPrint); }
std::string QuoteRuneToASCII(Rune r) { return quoteRuneWith(r, Mode::kASCII); }
std::string QuoteRuneToGraphic(Rune r) { return quoteRuneWith(r, Mode::kGraphic); }

bool CanBackquote(std::string_view s) {
  while (!s.empty()) {
    utf8::Decoded dec = utf8::DecodeRune(s);
    s.remove_prefix(static_cast<size_t>(dec.size));
    if (dec.size > 1) {
      if (dec.rune == 0xFEFF) return false;  // an invisible byte order mark
      continue;
    }
    if (dec.rune == utf8::kRuneError) return false;
    if ((dec.rune < ' ' && dec.rune != '\t') || dec.rune == '`' || dec.rune == 0x7F) return false;
  }
  return true;
}

Result<UnquotedChar> UnquoteChar(std::string_view s, char quote) {
  if (s.empty()) return syntax();
  const unsigned char c0 = static_cast<unsigned char>(s[0]);
  if (c0 == static_cast<unsigned char>(quote) && (quote == '\'' || quote == '"')) return syntax();
  if (c0 >= utf8::kRuneSelf) {
    utf8::Decoded dec = utf8::DecodeRune(s);
    return UnquotedChar{dec.rune, true, s.substr(static_cast<size_t>(dec.size))};
  }
  if (c0 != '\\') return UnquotedChar{c0, false, s.substr(1)};
  if (s.size() <= 1) return syntax();
  const char c = s[1];
  s.remove_prefix(2);
  Rune value = 0;
  bool multibyte = false;
  switch (c) {
    case 'a': value = '\a'; break;
    case 'b': value = '\b'; break;
    case 'f': value = '\f'; break;
    case 'n': value = '\n'; break;
    case 'r': value = '\r'; break;
    case 't': value = '\t'; break;
    case 'v': value = '\v'; break;
    case 'x':
    case 'u':
    case 'U': {
      const size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (s.size() < n) return syntax();
      uint32_t v = 0;
      for (size_t j = 0; j < n; ++j) {
        int x = unhex(static_cast<unsigned char>(s[j]));
        if (x < 0) return syntax();
        v = (v << 4) | static_cast<uint32_t>(x);
      }
      s.remove_prefix(n);
      if (c == 'x') {  // a single byte, possibly not UTF-8
        value = static_cast<Rune>(v);
        break;
      }
      if (v > static_cast<uint32_t>(utf8::kMaxRune) || !utf8::ValidRune(static_cast<Rune>(v))) {
        return syntax();
      }
      value = static_cast<Rune>(v);
      multibyte = true;
      break;
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      Rune v = c - '0';
      if (s.size() < 2) return syntax();
      for (size_t j = 0; j < 2; ++j) {
        int x = s[j] - '0';
        if (x < 0 || x > 7) return syntax();
        v = (v << 3) | x;
      }
      s.remove_prefix(2);
      if (v > 255) return syntax();
      value = v;
      break;
    }
    case '\\': value = '\\'; break;
    case '\'':
    case '"':
      if (c != quote) return syntax();
      value = c;
      break;
    default:
      return syntax();
  }
  return UnquotedChar{value, multibyte, s};
}

Result<std::string> Unquote(std::string_view in) {
  if (in.size() < 2) return syntax();
  const char quote = in[0];
  const size_t close = in.find(quote, 1);
  if (close == std::string_view::npos) return syntax();
  const size_t end = close + 1;  // just past the first closing quote candidate

  if (quote == '`') {
    if (end != in.size()) return syntax();
    std::string out;
    // Carriage returns inside raw strings are discarded; the body is not checked for UTF-8.
    for (char c : in.substr(1, end - 2)) {
      if (c != '\r') out += c;
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return syntax();

  std::string_view head = in.substr(0, end);
  if (head.find('\\') == std::string_view::npos && head.find('\n') == std::string_view::npos) {
    std::string_view body = in.substr(1, end - 2);
    bool valid;
    if (quote == '"') {
      valid = utf8::ValidString(body);
    } else {
      utf8::Decoded dec = utf8::DecodeRune(body);
      valid = static_cast<size_t>(dec.size) + 2 == end && (dec.rune != utf8::kRuneError || dec.size != 1);
    }
    if (valid) {
      if (end != in.size()) return syntax();
      return std::string(body);
    }
  }

  std::string out;
  std::string_view rest = in.substr(1);
  while (!rest.empty() && rest[0] != quote) {
    if (rest[0] == '\n') return syntax();
    Result<UnquotedChar> ch = UnquoteChar(rest, quote);
    if (!ch.has_value()) return syntax();
    rest = ch->tail;
    if (ch->value < utf8::kRuneSelf || !ch->multibyte) {
      out += static_cast<char>(ch->value);
    } else {
      utf8::AppendRune(out, ch->value);
    }
    if (quote == '\'') break;  // a rune literal holds one character
  }
  if (rest.empty() || rest[0] != quote) return syntax();
  rest.remove_prefix(1);
  if (!rest.empty()) return syntax();
  return out;
}

}  // namespace vorlane::strconv
