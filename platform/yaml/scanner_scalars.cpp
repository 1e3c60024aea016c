// The scanner's scalars: block (literal and folded), flow (single- and double-quoted) and plain.

#include "platform/yaml/scanner.h"

#include "platform/base/hex.h"
#include "platform/base/utf8.h"

namespace vorlane::yaml::detail {

bool Scanner::scanBlockScalar(Token& token, bool literal) {
  Mark start = mark_;
  skip();
  int chomping = 0, increment = 0;
  if (at() == '+' || at() == '-') {
    chomping = at() == '+' ? 1 : -1;
    skip();
    if (at() >= '0' && at() <= '9') {
      if (at() == '0') return fail("while scanning a block scalar", start, "found an indentation indicator equal to 0");
      increment = at() - '0';
      skip();
    }
  } else if (at() >= '0' && at() <= '9') {
    if (at() == '0') return fail("while scanning a block scalar", start, "found an indentation indicator equal to 0");
    increment = at() - '0';
    skip();
    if (at() == '+' || at() == '-') {
      chomping = at() == '+' ? 1 : -1;
      skip();
    }
  }
  bool blankBefore = false;
  while (isBlank()) {
    skip();
    blankBefore = true;
  }
  if (at() == '#') {
    // YAML wants white space before the comment; the reference reads it as one all the same.
    if (!blankBefore) defer("while scanning a block scalar", start, "did not find expected comment or line break");
    if (!scanLineComment(start)) return false;
    while (!isBreakZ()) skip();
  }
  if (!isBreakZ()) return fail("while scanning a block scalar", start, "did not find expected comment or line break");
  if (isBreak()) skipLine();

  Mark end = mark_;
  // 0 while the indentation is still to be found from the first non-empty line.
  int indent = 0;
  if (increment > 0) indent = indent_ >= 0 ? indent_ + increment : increment;

  std::string s, leadingBreak, trailingBreaks;
  bool autoIndent = indent == 0;
  if (!scanBlockScalarBreaks(indent, autoIndent, trailingBreaks, start, end)) return false;
  unsigned char first = at();
  if (indent == 0 && !isZ() && !checkDocumentIndicator() && first != '#' && first != '%' && first != '@' &&
      first != '`' && first != '\t') {
    // The reference indents top-level block scalars by one at least: its scalar ends empty here and
    // the line left over is no document start.
    ScanError e;
    e.set = true;
    e.scanner = false;
    e.problem = "did not find expected <document start>";
    e.problemMark = mark_;
    NoteReferenceFailure(e);
  }

  bool leadingBlank = false, trailingBlank = false;
  while (mark_.column == indent && !isZ()) {
    if (checkDocumentIndicator()) break;
    trailingBlank = isBlank();
    if (!literal && !leadingBlank && !trailingBlank && !leadingBreak.empty() && leadingBreak[0] == '\n') {
      if (trailingBreaks.empty()) s.push_back(' ');
    } else {
      s += leadingBreak;
    }
    leadingBreak.clear();
    s += trailingBreaks;
    trailingBreaks.clear();
    leadingBlank = isBlank();
    bool onlyBlanks = true;
    while (!isBreakZ()) {
      if (!isBlank()) onlyBlanks = false;
      read(s);
    }
    if (isZ()) {
      // A last line of white space without its break still ends as a line.
      if (onlyBlanks) leadingBreak = "\n";
      break;
    }
    readLine(leadingBreak);
    if (!scanBlockScalarBreaks(indent, autoIndent, trailingBreaks, start, end)) return false;
  }
  if (chomping != -1) s += leadingBreak;
  if (chomping == 1) s += trailingBreaks;

  token = Token{};
  token.type = TokenType::kScalar;
  token.start = start;
  token.end = end;
  token.value = std::move(s);
  token.style = literal ? ScalarStyle::kLiteral : ScalarStyle::kFolded;
  return true;
}

bool Scanner::scanBlockScalarBreaks(int& indent, bool& autoIndent, std::string& breaks, Mark start, Mark& end) {
  end = mark_;
  int maxIndent = 0;
  for (;;) {
    bool lineStart = mark_.column == 0;
    while ((autoIndent || mark_.column < indent) && at() == ' ') skip();
    if (mark_.column > maxIndent) maxIndent = mark_.column;
    if (at() == '\t' && (autoIndent ? mark_.column <= indent_ : mark_.column < indent)) {
      return fail("while scanning a block scalar", start, "found a tab character where an indentation space is expected");
    }
    if (isZ() && lineStart && mark_.column > 0) {
      // A last line of spaces without its break is an empty line.
      breaks.push_back('\n');
      end = mark_;
      break;
    }
    if (!isBreak()) break;
    readLine(breaks);
    end = mark_;
  }
  if (autoIndent) {
    indent = maxIndent;
    if (indent < indent_ + 1) indent = indent_ + 1;
    // At the top level the content may start in the first column.
    if (indent < 1 && indent_ >= 0) indent = 1;
    autoIndent = false;
  }
  return true;
}

bool Scanner::scanFlowScalar(Token& token, bool single) {
  Mark start = mark_;
  skip();
  std::string s, leadingBreak, trailingBreaks, whitespaces;
  for (;;) {
    if (checkDocumentIndicator()) {
      return fail("while scanning a quoted scalar", start, "found unexpected document indicator");
    }
    if (isZ()) return fail("while scanning a quoted scalar", start, "found unexpected end of stream");
    bool leadingBlanks = false;
    while (!isBlankZ()) {
      if (single && at() == '\'' && at(1) == '\'') {
        s.push_back('\'');
        skip();
        skip();
      } else if (single && at() == '\'') {
        break;
      } else if (!single && at() == '"') {
        break;
      } else if (!single && at() == '\\' && isBreak(1)) {
        skip();
        skipLine();
        leadingBlanks = true;
        break;
      } else if (!single && at() == '\\') {
        int codeLength = 0;
        switch (at(1)) {
          case '0': s.push_back('\0'); break;
          case 'a': s.push_back('\x07'); break;
          case 'b': s.push_back('\x08'); break;
          case 't':
          case '\t': s.push_back('\x09'); break;
          case 'n': s.push_back('\x0A'); break;
          case 'v': s.push_back('\x0B'); break;
          case 'f': s.push_back('\x0C'); break;
          case 'r': s.push_back('\x0D'); break;
          case 'e': s.push_back('\x1B'); break;
          case ' ': s.push_back(' '); break;
          case '"': s.push_back('"'); break;
          case '/': s.push_back('/'); break;
          case '\'':
            // Not an escape of YAML 1.2; the reference reads it as a quote.
            defer("while parsing a quoted scalar", start, "found unknown escape character");
            s.push_back('\'');
            break;
          case '\\': s.push_back('\\'); break;
          case 'N': s += "\xC2\x85"; break;
          case '_': s += "\xC2\xA0"; break;
          case 'L': s += "\xE2\x80\xA8"; break;
          case 'P': s += "\xE2\x80\xA9"; break;
          case 'x': codeLength = 2; break;
          case 'u': codeLength = 4; break;
          case 'U': codeLength = 8; break;
          default:
            return fail("while parsing a quoted scalar", start, "found unknown escape character");
        }
        skip();
        skip();
        if (codeLength > 0) {
          uint32_t value = 0;
          for (int k = 0; k < codeLength; k++) {
            if (hex::DigitValue(at(size_t(k))) < 0) {
              return fail("while parsing a quoted scalar", start, "did not find expected hexdecimal number");
            }
            value = (value << 4) + uint32_t(hex::DigitValue(at(size_t(k))));
          }
          if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            return fail("while parsing a quoted scalar", start, "found invalid Unicode character escape code");
          }
          utf8::AppendRune(s, static_cast<Rune>(value));
          for (int k = 0; k < codeLength; k++) skip();
        }
      } else {
        read(s);
      }
    }
    if (single ? at() == '\'' : at() == '"') break;

    while (isBlank() || isBreak()) {
      if (isBlank()) {
        if (!leadingBlanks) {
          read(whitespaces);
        } else {
          skip();
        }
      } else {
        if (!leadingBlanks) {
          whitespaces.clear();
          readLine(leadingBreak);
          leadingBlanks = true;
        } else {
          readLine(trailingBreaks);
        }
      }
    }
    if (leadingBlanks) {
      if (!leadingBreak.empty() && leadingBreak[0] == '\n') {
        if (trailingBreaks.empty()) {
          s.push_back(' ');
        } else {
          s += trailingBreaks;
        }
      } else {
        s += leadingBreak;
        s += trailingBreaks;
      }
      trailingBreaks.clear();
      leadingBreak.clear();
    } else {
      s += whitespaces;
      whitespaces.clear();
    }
  }
  skip();
  token = Token{};
  token.type = TokenType::kScalar;
  token.start = start;
  token.end = mark_;
  token.value = std::move(s);
  token.style = single ? ScalarStyle::kSingleQuoted : ScalarStyle::kDoubleQuoted;
  token.multiline = token.end.line != start.line;
  return true;
}

bool Scanner::scanPlainScalar(Token& token) {
  std::string s, leadingBreak, trailingBreaks, whitespaces;
  bool leadingBlanks = false;
  int indent = indent_ + 1;
  Mark start = mark_;
  Mark end = mark_;
  for (;;) {
    if (checkDocumentIndicator()) break;
    if (at() == '#') break;
    while (!isBlankZ()) {
      if (at() == ':' && (isBlankZ(1) || (flowLevel_ > 0 && isFlowIndicator(1)))) break;
      if (flowLevel_ > 0 && isFlowIndicator()) break;
      if (leadingBlanks || !whitespaces.empty()) {
        if (leadingBlanks) {
          if (leadingBreak[0] == '\n') {
            if (trailingBreaks.empty()) {
              s.push_back(' ');
            } else {
              s += trailingBreaks;
            }
          } else {
            s += leadingBreak;
            s += trailingBreaks;
          }
          trailingBreaks.clear();
          leadingBreak.clear();
          leadingBlanks = false;
        } else {
          s += whitespaces;
          whitespaces.clear();
        }
      }
      // A run of printable ASCII that cannot end the scalar is taken in one piece.
      size_t run = 0;
      for (;;) {
        unsigned char c = at(run);
        if (c <= ' ' || c >= 0x80 || c == ':') break;
        if (flowLevel_ > 0 && (c == ',' || c == '[' || c == ']' || c == '{' || c == '}')) break;
        if (c == '?' && flowLevel_ > 0 && (run > 0 || mark_.index > start.index)) {
          // The reference ends a plain scalar in flow context at "?", and the key indicator it reads
          // there follows a node without a ',' between.
          Mark at = mark_;
          at.index += run;
          at.column += int(run);
          noteAnchorAfterKeyIndicator(run + 1, at);
          noteFlowFailure(flowIsMapping_.back() ? "did not find expected ',' or '}'" : "did not find expected ',' or ']'",
                          flowStartMarks_.back(), at);
        }
        run++;
      }
      if (run > 0) {
        s.append(buf_, pos_, run);
        pos_ += run;
        mark_.index += run;
        mark_.column += int(run);
        newlines_ = 0;
      } else {
        read(s);
      }
      end = mark_;
    }
    if (!(isBlank() || isBreak())) break;
    while (isBlank() || isBreak()) {
      if (isBlank()) {
        if (leadingBlanks && mark_.column < indent && at() == '\t') {
          // A tab at the start of a continuation line: only white space when more follows.
          size_t k = 0;
          while (isBlank(k)) k++;
          if (!isBreakZ(k) && flowLevel_ == 0) {
            return fail("while scanning a plain scalar", start, "found a tab character that violates indentation");
          }
          ScanError e;  // the reference fails on such a tab all the same
          e.set = true;
          e.scanner = true;
          e.hasContext = true;
          e.contextMark = start;
          e.problem = "found a tab character that violates indentation";
          e.problemMark = mark_;
          NoteReferenceFailure(e);
        }
        if (!leadingBlanks) {
          read(whitespaces);
        } else {
          skip();
        }
      } else {
        if (!leadingBlanks) {
          whitespaces.clear();
          readLine(leadingBreak);
          leadingBlanks = true;
        } else {
          readLine(trailingBreaks);
        }
      }
    }
    if (flowLevel_ == 0 && mark_.column < indent) break;
  }
  token = Token{};
  token.type = TokenType::kScalar;
  token.start = start;
  token.end = end;
  token.value = std::move(s);
  token.style = ScalarStyle::kPlain;
  token.multiline = end.line != start.line;
  if (leadingBlanks) simpleKeyAllowed_ = true;
  return true;
}

}  // namespace vorlane::yaml::detail
