// The lexer: Go's state machine, run to the end before parsing starts (its items do not depend on
// the parser), with the same positions, lines and error texts.

#include "platform/template/lex.h"

#include <deque>

#include "platform/base/fmt.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::tmpl::detail {

namespace {

constexpr Rune kEof = -1;
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";
constexpr size_t kTrimMarkerLen = 2;

bool isSpace(Rune r) { return r == ' ' || r == '\t' || r == '\r' || r == '\n'; }
bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isAlphaNumeric(Rune r) { return r == '_' || unicode::IsLetter(r) || unicode::IsDigit(r); }

bool hasLeftTrimMarker(std::string_view s) { return s.size() >= 2 && s[0] == '-' && isSpaceByte(s[1]); }
bool hasRightTrimMarker(std::string_view s) { return s.size() >= 2 && isSpaceByte(s[0]) && s[1] == '-'; }

size_t rightTrimLength(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && isSpaceByte(s[n - 1])) --n;
  return s.size() - n;
}
size_t leftTrimLength(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && isSpaceByte(s[n])) ++n;
  return n;
}
int countNewlines(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

ItemType keyword(std::string_view w) {
  if (w == ".") return ItemType::kDot;
  if (w == "block") return ItemType::kBlock;
  if (w == "break") return ItemType::kBreak;
  if (w == "continue") return ItemType::kContinue;
  if (w == "define") return ItemType::kDefine;
  if (w == "else") return ItemType::kElse;
  if (w == "end") return ItemType::kEnd;
  if (w == "if") return ItemType::kIf;
  if (w == "range") return ItemType::kRange;
  if (w == "nil") return ItemType::kNil;
  if (w == "template") return ItemType::kTemplate;
  if (w == "with") return ItemType::kWith;
  return ItemType::kError;
}

enum class State : uint8_t {
  kText, kLeftDelim, kComment, kRightDelim, kInsideAction, kSpace, kIdentifier, kField,
  kVariable, kChar, kNumber, kQuote, kRawQuote, kDone,
};

class Lexer {
 public:
  Lexer(std::string_view input, std::string_view left, std::string_view right, std::vector<std::string>& errors)
      : input_(input), left_(left.empty() ? "{{" : left), right_(right.empty() ? "}}" : right), errors_(errors) {}

  std::vector<Item> Run() {
    State s = State::kText;
    while (s != State::kDone) s = step(s);
    return std::move(items_);
  }

 private:
  std::string_view input_, left_, right_;
  std::vector<std::string>& errors_;
  std::vector<Item> items_;
  size_t pos_ = 0, start_ = 0;
  bool atEOF_ = false;
  int parenDepth_ = 0;
  int line_ = 1, startLine_ = 1;

  Rune next() {
    if (pos_ >= input_.size()) {
      atEOF_ = true;
      return kEof;
    }
    utf8::Decoded d = utf8::DecodeRune(input_.substr(pos_));
    pos_ += static_cast<size_t>(d.size);
    if (d.rune == '\n') ++line_;
    return d.rune;
  }
  Rune peek() {
    Rune r = next();
    backup();
    return r;
  }
  void backup() {
    if (!atEOF_ && pos_ > 0) {
      utf8::Decoded d = utf8::DecodeLastRune(input_.substr(0, pos_));
      pos_ -= static_cast<size_t>(d.size);
      if (d.rune == '\n') --line_;
    }
  }
  void emit(ItemType t) {
    items_.push_back(Item{t, start_, input_.substr(start_, pos_ - start_), startLine_});
    start_ = pos_;
    startLine_ = line_;
  }
  void ignore() {
    line_ += countNewlines(input_.substr(start_, pos_ - start_));
    start_ = pos_;
    startLine_ = line_;
  }
  bool accept(std::string_view valid) {
    Rune r = next();
    if (r >= 0 && r < 0x80 && valid.find(static_cast<char>(r)) != std::string_view::npos) return true;
    backup();
    return false;
  }
  void acceptRun(std::string_view valid) {
    for (;;) {
      Rune r = next();
      if (!(r >= 0 && r < 0x80 && valid.find(static_cast<char>(r)) != std::string_view::npos)) break;
    }
    backup();
  }
  State errorf(std::string text) {
    errors_.push_back(std::move(text));
    items_.push_back(Item{ItemType::kError, start_, errors_.back(), startLine_});
    return State::kDone;
  }
  std::string_view rest() const { return input_.substr(pos_); }

  std::pair<bool, bool> atRightDelim() const {
    std::string_view r = rest();
    if (hasRightTrimMarker(r) && r.substr(kTrimMarkerLen).starts_with(right_)) return {true, true};
    if (r.starts_with(right_)) return {true, false};
    return {false, false};
  }

  bool atTerminator() {
    Rune r = peek();
    if (isSpace(r)) return true;
    switch (r) {
      case kEof: case '.': case ',': case '|': case ':': case ')': case '(':
        return true;
      default:
        break;
    }
    return rest().starts_with(right_);
  }

  State step(State s) {
    switch (s) {
      case State::kText: return lexText();
      case State::kLeftDelim: return lexLeftDelim();
      case State::kComment: return lexComment();
      case State::kRightDelim: return lexRightDelim();
      case State::kInsideAction: return lexInsideAction();
      case State::kSpace: return lexSpace();
      case State::kIdentifier: return lexIdentifier();
      case State::kField: return lexFieldOrVariable(ItemType::kField);
      case State::kVariable:
        if (atTerminator()) {
          emit(ItemType::kVariable);
          return State::kInsideAction;
        }
        return lexFieldOrVariable(ItemType::kVariable);
      case State::kChar: return lexChar();
      case State::kNumber: return lexNumber();
      case State::kQuote: return lexQuote();
      case State::kRawQuote: return lexRawQuote();
      case State::kDone: return State::kDone;
    }
    return State::kDone;
  }

  State lexText() {
    size_t x = rest().find(left_);
    if (x != std::string_view::npos) {
      size_t ldn = left_.size();
      pos_ += x;
      size_t trimLength = 0;
      if (hasLeftTrimMarker(input_.substr(pos_ + ldn))) {
        trimLength = rightTrimLength(input_.substr(start_, pos_ - start_));
      }
      pos_ -= trimLength;
      if (pos_ > start_) {
        line_ += countNewlines(input_.substr(start_, pos_ - start_));
        emit(ItemType::kText);
      }
      pos_ += trimLength;
      ignore();
      return State::kLeftDelim;
    }
    pos_ = input_.size();
    if (pos_ > start_) {
      line_ += countNewlines(input_.substr(start_, pos_ - start_));
      emit(ItemType::kText);
    }
    emit(ItemType::kEOF);
    return State::kDone;
  }

  State lexLeftDelim() {
    pos_ += left_.size();
    bool trimSpace = hasLeftTrimMarker(rest());
    size_t afterMarker = trimSpace ? kTrimMarkerLen : 0;
    if (input_.substr(pos_ + afterMarker).starts_with(kLeftComment)) {
      pos_ += afterMarker;
      ignore();
      return State::kComment;
    }
    emit(ItemType::kLeftDelim);
    pos_ += afterMarker;
    ignore();
    parenDepth_ = 0;
    return State::kInsideAction;
  }

  State lexComment() {
    pos_ += kLeftComment.size();
    size_t i = rest().find(kRightComment);
    if (i == std::string_view::npos) return errorf("unclosed comment");
    pos_ += i + kRightComment.size();
    auto [delim, trimSpace] = atRightDelim();
    if (!delim) return errorf("comment ends before closing delimiter");
    if (trimSpace) pos_ += kTrimMarkerLen;
    pos_ += right_.size();
    if (trimSpace) pos_ += leftTrimLength(rest());
    ignore();
    return State::kText;
  }

  State lexRightDelim() {
    bool trimSpace = hasRightTrimMarker(rest());
    if (trimSpace) {
      pos_ += kTrimMarkerLen;
      ignore();
    }
    pos_ += right_.size();
    emit(ItemType::kRightDelim);
    if (trimSpace) {
      pos_ += leftTrimLength(rest());
      ignore();
    }
    return State::kText;
  }

  State lexInsideAction() {
    auto [delim, trim] = atRightDelim();
    (void)trim;
    if (delim) {
      if (parenDepth_ == 0) return State::kRightDelim;
      return errorf("unclosed left paren");
    }
    Rune r = next();
    if (r == kEof) return errorf("unclosed action");
    if (isSpace(r)) {
      backup();  // Put the space back in case we have " -}}".
      return State::kSpace;
    }
    switch (r) {
      case '=':
        emit(ItemType::kAssign);
        return State::kInsideAction;
      case ':':
        if (next() != '=') return errorf("expected :=");
        emit(ItemType::kDeclare);
        return State::kInsideAction;
      case '|':
        emit(ItemType::kPipe);
        return State::kInsideAction;
      case '"':
        return State::kQuote;
      case '`':
        return State::kRawQuote;
      case '$':
        return State::kVariable;
      case '\'':
        return State::kChar;
      case '.':
        if (pos_ < input_.size()) {
          char c = input_[pos_];
          if (c < '0' || '9' < c) return State::kField;
        }
        backup();
        return State::kNumber;
      case '(':
        emit(ItemType::kLeftParen);
        ++parenDepth_;
        return State::kInsideAction;
      case ')':
        emit(ItemType::kRightParen);
        --parenDepth_;
        if (parenDepth_ < 0) return errorf(vorlane::Sprintf("unexpected right paren %#U", static_cast<char32_t>(r)));
        return State::kInsideAction;
      default:
        break;
    }
    if (r == '+' || r == '-' || ('0' <= r && r <= '9')) {
      backup();
      return State::kNumber;
    }
    if (isAlphaNumeric(r)) {
      backup();
      return State::kIdentifier;
    }
    if (r <= unicode::kMaxASCII && unicode::IsPrint(r)) {
      emit(ItemType::kChar);
      return State::kInsideAction;
    }
    return errorf(vorlane::Sprintf("unrecognized character in action: %#U", static_cast<char32_t>(r)));
  }

  State lexSpace() {
    int numSpaces = 0;
    for (;;) {
      Rune r = peek();
      if (!isSpace(r)) break;
      next();
      ++numSpaces;
    }
    if (hasRightTrimMarker(input_.substr(pos_ - 1)) &&
        input_.substr(pos_ - 1 + kTrimMarkerLen).starts_with(right_)) {
      backup();  // Before the space.
      if (numSpaces == 1) return State::kRightDelim;
    }
    emit(ItemType::kSpace);
    return State::kInsideAction;
  }

  State lexIdentifier() {
    for (;;) {
      Rune r = next();
      if (isAlphaNumeric(r)) continue;
      backup();
      std::string_view word = input_.substr(start_, pos_ - start_);
      if (!atTerminator()) return errorf(vorlane::Sprintf("bad character %#U", static_cast<char32_t>(r)));
      ItemType k = keyword(word);
      if (k > ItemType::kKeyword) {
        emit(k);
      } else if (word[0] == '.') {
        emit(ItemType::kField);
      } else if (word == "true" || word == "false") {
        emit(ItemType::kBool);
      } else {
        emit(ItemType::kIdentifier);
      }
      return State::kInsideAction;
    }
  }

  State lexFieldOrVariable(ItemType typ) {
    if (atTerminator()) {
      emit(typ == ItemType::kVariable ? ItemType::kVariable : ItemType::kDot);
      return State::kInsideAction;
    }
    Rune r;
    for (;;) {
      r = next();
      if (!isAlphaNumeric(r)) {
        backup();
        break;
      }
    }
    if (!atTerminator()) return errorf(vorlane::Sprintf("bad character %#U", static_cast<char32_t>(r)));
    emit(typ);
    return State::kInsideAction;
  }

  State lexChar() {
    for (;;) {
      Rune r = next();
      if (r == '\\') {
        Rune e = next();
        if (e != kEof && e != '\n') continue;
        return errorf("unterminated character constant");
      }
      if (r == kEof || r == '\n') return errorf("unterminated character constant");
      if (r == '\'') break;
    }
    emit(ItemType::kCharConstant);
    return State::kInsideAction;
  }

  bool scanNumber() {
    accept("+-");
    std::string_view digits = "0123456789_";
    if (accept("0")) {
      if (accept("xX")) {
        digits = "0123456789abcdefABCDEF_";
      } else if (accept("oO")) {
        digits = "01234567_";
      } else if (accept("bB")) {
        digits = "01_";
      }
    }
    acceptRun(digits);
    if (accept(".")) acceptRun(digits);
    if (digits.size() == 10 + 1 && accept("eE")) {
      accept("+-");
      acceptRun("0123456789_");
    }
    if (digits.size() == 16 + 6 + 1 && accept("pP")) {
      accept("+-");
      acceptRun("0123456789_");
    }
    accept("i");
    if (isAlphaNumeric(peek())) {
      next();
      return false;
    }
    return true;
  }

  State lexNumber() {
    if (!scanNumber()) return errorf(vorlane::Sprintf("bad number syntax: %q", input_.substr(start_, pos_ - start_)));
    Rune sign = peek();
    if (sign == '+' || sign == '-') {
      if (!scanNumber() || input_[pos_ - 1] != 'i') {
        return errorf(vorlane::Sprintf("bad number syntax: %q", input_.substr(start_, pos_ - start_)));
      }
      emit(ItemType::kComplex);
    } else {
      emit(ItemType::kNumber);
    }
    return State::kInsideAction;
  }

  State lexQuote() {
    for (;;) {
      Rune r = next();
      if (r == '\\') {
        Rune e = next();
        if (e != kEof && e != '\n') continue;
        return errorf("unterminated quoted string");
      }
      if (r == kEof || r == '\n') return errorf("unterminated quoted string");
      if (r == '"') break;
    }
    emit(ItemType::kString);
    return State::kInsideAction;
  }

  State lexRawQuote() {
    for (;;) {
      Rune r = next();
      if (r == kEof) return errorf("unterminated raw quoted string");
      if (r == '`') break;
    }
    emit(ItemType::kRawString);
    return State::kInsideAction;
  }
};

}  // namespace

std::string Item::String() const {
  if (typ == ItemType::kEOF) return "EOF";
  if (typ == ItemType::kError) return std::string(val);
  if (typ > ItemType::kKeyword) return vorlane::Sprintf("<%s>", val);
  if (val.size() > 10) return vorlane::Sprintf("%.10q...", val);
  return vorlane::Sprintf("%q", val);
}

std::vector<Item> Lex(std::string_view input, std::string_view left, std::string_view right,
                      std::vector<std::string>& errors) {
  // The error texts must not move once items point at them.
  errors.reserve(1);
  return Lexer(input, left, right, errors).Run();
}

}  // namespace vorlane::tmpl::detail
