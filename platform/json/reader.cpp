#include "platform/json/reader.h"

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/utf8.h"

namespace vorlane::json {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A byte as Go's scanner names it in messages: 'x', '\'', '"', '\x01'.
std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string q = strconv::Quote(utf8::EncodeRune(c));
  return "'" + q.substr(1, q.size() - 2) + "'";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kUnexpectedEnd = "unexpected end of JSON input";

}  // namespace

std::string Token::String() const {
  switch (Kind) {
    case TokenKind::kBeginObject: return "{";
    case TokenKind::kEndObject: return "}";
    case TokenKind::kBeginArray: return "[";
    case TokenKind::kEndArray: return "]";
    case TokenKind::kString: return std::string(Text);
    case TokenKind::kNumber: return NumberIsText ? std::string(Text) : Sprint(Number);
    case TokenKind::kTrue: return "true";
    case TokenKind::kFalse: return "false";
    case TokenKind::kNull: return "<nil>";
  }
  return "";
}

fmt::Arg FormatArg(const Token& t) {
  if (t.Kind == TokenKind::kNull) return fmt::Nil();
  return fmt::StringCopy(t.String(), "json.Token");
}

Reader::Reader(std::string_view input, ReaderOptions options) : in_(input), opt_(options) {}

void Reader::skipSpace() {
  const size_t n = in_.size();
  for (;;) {
    while (pos_ < n && isSpace(in_[pos_])) ++pos_;
    if (!opt_.Comments || pos_ + 1 >= n || in_[pos_] != '/') return;
    if (in_[pos_ + 1] == '/') {
      const size_t eol = in_.find('\n', pos_ + 2);
      pos_ = eol == std::string_view::npos ? n : eol + 1;
    } else if (in_[pos_ + 1] == '*') {
      const size_t close = in_.find("*/", pos_ + 2);
      if (close == std::string_view::npos) {
        unterminatedComment_ = static_cast<int64_t>(pos_);
        pos_ = n;
        return;
      }
      pos_ = close + 2;
    } else {
      return;
    }
  }
}

std::optional<char> Reader::Peek() {
  skipSpace();
  if (pos_ >= in_.size()) return std::nullopt;
  return in_[pos_];
}

bool Reader::More() {
  auto c = Peek();
  return c.has_value() && *c != ']' && *c != '}';
}

bool Reader::valueAllowed() const {
  return state_ == State::kTopValue || state_ == State::kArrayStart || state_ == State::kArrayValue ||
         state_ == State::kObjectValue;
}

void Reader::afterValue() {
  switch (state_) {
    case State::kArrayStart:
    case State::kArrayValue: state_ = State::kArrayComma; break;
    case State::kObjectValue: state_ = State::kObjectComma; break;
    default: break;
  }
}

Error Reader::syntax(std::string msg, size_t at) const {
  return Error::Make<SyntaxError>(std::move(msg), static_cast<int64_t>(at));
}

Error Reader::unexpected(size_t at, std::string_view context) const {
  if (at >= in_.size()) return syntax(std::string(kUnexpectedEnd), in_.size());
  return syntax("invalid character " + quoteChar(static_cast<unsigned char>(in_[at])) + " " + std::string(context), at);
}

Result<size_t> Reader::scanLiteral(size_t start, std::string_view word) {
  for (size_t k = 0; k < word.size(); ++k) {
    size_t i = start + k;
    if (i >= in_.size()) return std::unexpected(syntax(std::string(kUnexpectedEnd), in_.size()));
    if (in_[i] != word[k]) {
      return std::unexpected(unexpected(
          i, "in literal " + std::string(word) + " (expecting " + quoteChar(static_cast<unsigned char>(word[k])) + ")"));
    }
  }
  return start + word.size();
}

Result<size_t> Reader::scanNumber(size_t start) {
  const size_t n = in_.size();
  size_t i = start;
  if (in_[i] == '-') ++i;
  if (i >= n) return std::unexpected(syntax(std::string(kUnexpectedEnd), n));
  if (in_[i] == '0') {
    ++i;
  } else if (in_[i] >= '1' && in_[i] <= '9') {
    while (i < n && isDigit(in_[i])) ++i;
  } else {
    return std::unexpected(unexpected(i, "in numeric literal"));
  }
  if (i < n && in_[i] == '.') {
    ++i;
    if (i >= n) return std::unexpected(syntax(std::string(kUnexpectedEnd), n));
    if (!isDigit(in_[i])) return std::unexpected(unexpected(i, "after decimal point in numeric literal"));
    while (i < n && isDigit(in_[i])) ++i;
  }
  if (i < n && (in_[i] == 'e' || in_[i] == 'E')) {
    ++i;
    if (i < n && (in_[i] == '+' || in_[i] == '-')) ++i;
    if (i >= n) return std::unexpected(syntax(std::string(kUnexpectedEnd), n));
    if (!isDigit(in_[i])) return std::unexpected(unexpected(i, "in exponent of numeric literal"));
    while (i < n && isDigit(in_[i])) ++i;
  }
  return i;
}

Result<size_t> Reader::scanString(size_t start, bool decode, std::string_view& text) {
  const size_t n = in_.size();
  size_t i = start + 1;
  size_t run = i;  // start of the bytes not yet copied to out
  std::string* out = nullptr;
  auto beginOut = [&] {
    if (decode && out == nullptr) {
      scratch_.clear();
      out = &scratch_;
    }
    if (out != nullptr) out->append(in_.data() + run, i - run);
  };
  for (;;) {
    if (i >= n) return std::unexpected(syntax(std::string(kUnexpectedEnd), n));
    unsigned char c = static_cast<unsigned char>(in_[i]);
    if (c == '"') {
      if (out != nullptr) {
        out->append(in_.data() + run, i - run);
        text = *out;
      } else {
        text = in_.substr(start + 1, i - start - 1);
      }
      return i + 1;
    }
    if (c == '\\') {
      beginOut();
      if (i + 1 >= n) return std::unexpected(syntax(std::string(kUnexpectedEnd), n));
      char e = in_[i + 1];
      char plain = 0;
      switch (e) {
        case '"': case '\\': case '/': plain = e; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return std::unexpected(unexpected(i + 1, "in string escape code"));
      }
      if (e != 'u') {
        if (out != nullptr) out->push_back(plain);
        i += 2;
        run = i;
        continue;
      }
      auto hex4 = [&](size_t at) -> Result<int32_t> {
        int32_t v = 0;
        for (size_t k = at; k < at + 4; ++k) {
          if (k >= n) return std::unexpected(syntax(std::string(kUnexpectedEnd), n));
          int h = hexValue(in_[k]);
          if (h < 0) return std::unexpected(unexpected(k, "in \\u hexadecimal character escape"));
          v = v * 16 + h;
        }
        return v;
      };
      auto r = hex4(i + 2);
      if (!r) return std::unexpected(r.error());
      i += 6;
      Rune rune = *r;
      if (rune >= 0xD800 && rune < 0xE000) {
        rune = utf8::kRuneError;
        // A high half followed by an escaped low half is one character; any other half is
        // U+FFFD, and what follows is read on its own.
        if (*r < 0xDC00 && i + 1 < n && in_[i] == '\\' && in_[i + 1] == 'u') {
          auto lo = hex4(i + 2);
          if (lo && *lo >= 0xDC00 && *lo < 0xE000) {
            rune = 0x10000 + ((*r - 0xD800) << 10) + (*lo - 0xDC00);
            i += 6;
          }
        }
      }
      if (out != nullptr) utf8::AppendRune(*out, rune);
      run = i;
      continue;
    }
    if (c < 0x20) return std::unexpected(unexpected(i, "in string literal"));
    if (c >= 0x80) {
      utf8::Decoded d = utf8::DecodeRune(in_.substr(i));
      if (d.rune == utf8::kRuneError && d.size == 1) {
        if (!opt_.ReplaceInvalidUTF8) return std::unexpected(syntax("invalid UTF-8 in string", i));
        beginOut();
        if (out != nullptr) out->append("\xEF\xBF\xBD");
        ++i;
        run = i;
        continue;
      }
      i += static_cast<size_t>(d.size);
      continue;
    }
    ++i;
  }
}

Result<Token> Reader::Next() { return next(true); }

Result<Token> Reader::next(bool decode) {
  const size_t n = in_.size();
  for (;;) {
    skipSpace();
    if (unterminatedComment_ >= 0) return std::unexpected(syntax("unterminated comment", static_cast<size_t>(unterminatedComment_)));
    if (pos_ >= n) return std::unexpected(ErrEndOfInput());
    const char c = in_[pos_];
    Token t;
    t.Offset = static_cast<int64_t>(pos_);
    switch (c) {
      case ':':
        if (state_ != State::kObjectColon) break;
        state_ = State::kObjectValue;
        ++pos_;
        continue;
      case ',':
        if (state_ == State::kArrayComma) {
          state_ = State::kArrayValue;
        } else if (state_ == State::kObjectComma) {
          state_ = State::kObjectKey;
        } else {
          break;
        }
        ++pos_;
        continue;
      case '[':
      case '{':
        if (!valueAllowed()) break;
        if (static_cast<int>(stack_.size()) >= opt_.MaxDepth) {
          return std::unexpected(Error::Make<DepthError>(opt_.MaxDepth, static_cast<int64_t>(pos_)));
        }
        stack_.push_back(c == '{');
        state_ = c == '{' ? State::kObjectStart : State::kArrayStart;
        t.Kind = c == '{' ? TokenKind::kBeginObject : TokenKind::kBeginArray;
        t.Raw = in_.substr(pos_, 1);
        ++pos_;
        return t;
      case ']':
      case '}': {
        const bool obj = c == '}';
        // After a comma the state waits for a value or key: a trailing comma when allowed.
        const bool trailing = opt_.TrailingCommas && state_ == (obj ? State::kObjectKey : State::kArrayValue);
        if (!trailing && (obj ? (state_ != State::kObjectStart && state_ != State::kObjectComma)
                              : (state_ != State::kArrayStart && state_ != State::kArrayComma))) {
          break;
        }
        stack_.pop_back();
        state_ = stack_.empty() ? State::kTopValue : stack_.back() ? State::kObjectComma : State::kArrayComma;
        t.Kind = obj ? TokenKind::kEndObject : TokenKind::kEndArray;
        t.Raw = in_.substr(pos_, 1);
        ++pos_;
        return t;
      }
      default: break;
    }
    // Anything else must be a key or a scalar value.
    const bool key = c == '"' && (state_ == State::kObjectStart || state_ == State::kObjectKey);
    if (!key && !valueAllowed()) {
      std::string_view context = "looking for beginning of value";
      switch (state_) {
        case State::kObjectStart:
        case State::kObjectKey: context = "looking for beginning of object key string"; break;
        case State::kObjectColon: context = "after object key"; break;
        case State::kObjectComma: context = "after object key:value pair"; break;
        case State::kArrayComma: context = "after array element"; break;
        default: break;
      }
      return std::unexpected(unexpected(pos_, context));
    }
    Result<size_t> end = size_t{0};
    if (c == '"') {
      t.Kind = TokenKind::kString;
      end = scanString(pos_, decode, t.Text);
    } else if (c == '-' || isDigit(c)) {
      t.Kind = TokenKind::kNumber;
      end = scanNumber(pos_);
    } else if (c == 't') {
      t.Kind = TokenKind::kTrue;
      end = scanLiteral(pos_, "true");
    } else if (c == 'f') {
      t.Kind = TokenKind::kFalse;
      end = scanLiteral(pos_, "false");
    } else if (c == 'n') {
      t.Kind = TokenKind::kNull;
      end = scanLiteral(pos_, "null");
    } else {
      return std::unexpected(unexpected(pos_, key ? "looking for beginning of object key string"
                                                  : "looking for beginning of value"));
    }
    if (!end) return std::unexpected(end.error());
    t.Raw = in_.substr(pos_, *end - pos_);
    if (t.Kind == TokenKind::kNumber) {
      t.Text = t.Raw;
      t.NumberIsText = opt_.NumbersAsText;
      if (!opt_.NumbersAsText && decode) {
        auto f = strconv::ParseFloat(t.Raw, 64);
        if (!f) return std::unexpected(syntax("number " + std::string(t.Raw) + " does not fit a double", pos_));
        t.Number = *f;
      }
    }
    // A scalar at the top must be followed by white space or the end: "01" and "1true" are
    // malformed, not two values.
    if (state_ == State::kTopValue && *end < n && !isSpace(in_[*end]) && !(opt_.Comments && in_[*end] == '/')) {
      return std::unexpected(unexpected(*end, "after top-level value"));
    }
    pos_ = *end;
    if (key) {
      t.IsKey = true;
      state_ = State::kObjectColon;
    } else {
      afterValue();
    }
    return t;
  }
}

Error Reader::SkipRest(const Token& first) {
  if (first.Kind != TokenKind::kBeginObject && first.Kind != TokenKind::kBeginArray) return nullptr;
  const size_t depth = stack_.size() - 1;
  while (stack_.size() > depth) {
    auto t = next(false);
    if (!t) {
      if (t.error() == ErrEndOfInput()) return syntax(std::string(kUnexpectedEnd), in_.size());
      return t.error();
    }
  }
  return nullptr;
}

Error Reader::consumeSeparator() {
  skipSpace();
  if (state_ == State::kArrayComma || state_ == State::kObjectColon) {
    const bool comma = state_ == State::kArrayComma;
    if (pos_ >= in_.size()) return syntax(std::string(kUnexpectedEnd), in_.size());
    if (in_[pos_] != (comma ? ',' : ':')) return unexpected(pos_, comma ? "after array element" : "after object key");
    ++pos_;
    state_ = comma ? State::kArrayValue : State::kObjectValue;
    skipSpace();
  }
  return nullptr;
}

std::optional<char> Reader::PeekValue() {
  if (consumeSeparator()) return std::nullopt;
  return Peek();
}

Result<std::string_view> Reader::RawValue() {
  if (Error err = consumeSeparator()) return std::unexpected(err);
  if (!valueAllowed()) return std::unexpected(syntax("not at beginning of value", pos_));
  if (pos_ >= in_.size()) {
    if (stack_.empty()) return std::unexpected(ErrEndOfInput());
    return std::unexpected(syntax(std::string(kUnexpectedEnd), in_.size()));
  }
  if (in_[pos_] == ']' || in_[pos_] == '}') return std::unexpected(unexpected(pos_, "looking for beginning of value"));
  const size_t begin = pos_;
  auto first = next(false);
  if (!first) return std::unexpected(first.error());
  if (Error err = SkipRest(*first)) return std::unexpected(err);
  return in_.substr(begin, pos_ - begin);
}

}  // namespace vorlane::json
