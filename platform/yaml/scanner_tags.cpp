// The scanner's directives, anchors, aliases and tags.

#include "platform/yaml/scanner.h"

#include "platform/base/hex.h"

namespace vorlane::yaml::detail {

bool Scanner::scanDirective(Token& token) {
  Mark start = mark_;
  skip();
  std::string name;
  if (!scanDirectiveName(start, name)) return false;
  if (name == "YAML") {
    int major = 0, minor = 0;
    if (!scanVersionDirectiveValue(start, major, minor)) return false;
    token = Token{};
    token.type = TokenType::kVersionDirective;
    token.start = start;
    token.end = mark_;
    token.major = major;
    token.minor = minor;
  } else if (name == "TAG") {
    std::string handle, prefix;
    if (!scanTagDirectiveValue(start, handle, prefix)) return false;
    token = Token{};
    token.type = TokenType::kTagDirective;
    token.start = start;
    token.end = mark_;
    token.value = std::move(handle);
    token.suffix = std::move(prefix);
  } else {
    // Other directives are reserved: their parameters are skipped. The reference refuses them.
    ScanError e;
    e.set = true;
    e.scanner = true;
    e.hasContext = true;
    e.contextMark = start;
    e.problem = "found unknown directive name";
    e.problemMark = mark_;
    NoteReferenceFailure(e);
    token = Token{};
    token.type = TokenType::kReservedDirective;
    while (!isBreakZ() && !(isBlank() && at(1) == '#')) skip();
    token.start = start;
    token.end = mark_;
    token.value = name;
  }
  bool blank = false;
  while (isBlank()) {
    skip();
    blank = true;
  }
  if (at() == '#') {
    // YAML wants white space before the comment; the reference reads it as one all the same.
    if (!blank) defer("while scanning a directive", start, "did not find expected comment or line break");
    while (!isBreakZ()) skip();
  }
  if (!isBreakZ()) return fail("while scanning a directive", start, "did not find expected comment or line break");
  if (isBreak()) skipLine();
  return true;
}

bool Scanner::scanDirectiveName(Mark start, std::string& name) {
  std::string s;
  while (isAlpha()) read(s);
  if (s.empty()) return fail("while scanning a directive", start, "could not find expected directive name");
  if (!isBlankZ()) return fail("while scanning a directive", start, "found unexpected non-alphabetical character");
  name = std::move(s);
  return true;
}

bool Scanner::scanVersionDirectiveValue(Mark start, int& major, int& minor) {
  while (isBlank()) skip();
  if (!scanVersionDirectiveNumber(start, major)) return false;
  if (at() != '.') {
    return fail("while scanning a %YAML directive", start, "did not find expected digit or '.' character");
  }
  skip();
  return scanVersionDirectiveNumber(start, minor);
}

bool Scanner::scanVersionDirectiveNumber(Mark start, int& number) {
  int value = 0, length = 0;
  while (at() >= '0' && at() <= '9') {
    if (++length > 2) return fail("while scanning a %YAML directive", start, "found extremely long version number");
    value = value * 10 + (at() - '0');
    skip();
  }
  if (length == 0) return fail("while scanning a %YAML directive", start, "did not find expected version number");
  number = value;
  return true;
}

bool Scanner::scanTagDirectiveValue(Mark start, std::string& handle, std::string& prefix) {
  while (isBlank()) skip();
  std::string h, p;
  if (!scanTagHandle(true, start, h)) return false;
  if (!isBlank()) return fail("while scanning a %TAG directive", start, "did not find expected whitespace");
  while (isBlank()) skip();
  if (!scanTagUri(true, true, {}, start, p)) return false;
  if (!isBlankZ()) {
    return fail("while scanning a %TAG directive", start, "did not find expected whitespace or line break");
  }
  handle = std::move(h);
  prefix = std::move(p);
  return true;
}

bool Scanner::scanAnchor(Token& token, TokenType type) {
  Mark start = mark_;
  skip();
  std::string s;
  // A name is a run of [0-9A-Za-z_-] that a blank or one of "?:,]}%@`" ends, as the reference
  // reads it; there the name ends, also where YAML would read on ("&a:b" names "a"). An empty name,
  // or one that runs into another character, fails where the run stops.
  size_t k = 0;
  while (isAlpha(k)) k++;
  const unsigned char c = at(k);
  const bool ended = k > 0 && (isBlankZ(k) || c == '?' || c == ':' || c == ',' || c == ']' || c == '}' ||
                               c == '%' || c == '@' || c == '`');
  if (!ended) {
    Mark problem = mark_;
    problem.index += k;
    problem.column += int(k);
    return failAt(type == TokenType::kAnchor ? "while scanning an anchor" : "while scanning an alias", start,
                  "did not find expected alphabetic or numeric character", problem);
  }
  while (k-- > 0) read(s);
  Mark end = mark_;
  token = Token{};
  token.type = type;
  token.start = start;
  token.end = end;
  token.value = std::move(s);
  return true;
}

bool Scanner::scanTag(Token& token) {
  Mark start = mark_;
  std::string handle, suffix;
  if (at(1) == '<') {
    skip();
    skip();
    if (!scanTagUri(true, false, {}, start, suffix)) return false;
    if (at() != '>') return fail("while scanning a tag", start, "did not find the expected '>'");
    skip();
  } else {
    if (!scanTagHandle(false, start, handle)) return false;
    if (handle.size() > 1 && handle.front() == '!' && handle.back() == '!') {
      if (!scanTagUri(false, false, {}, start, suffix)) return false;
    } else {
      if (!scanTagUri(false, false, handle, start, suffix)) return false;
      handle = "!";
      if (suffix.empty()) std::swap(handle, suffix);
    }
  }
  if (!isBlankZ() && !(flowLevel_ > 0 && isFlowIndicator())) {
    return fail("while scanning a tag", start, "did not find expected whitespace or line break");
  }
  token = Token{};
  token.type = TokenType::kTag;
  token.start = start;
  token.end = mark_;
  token.value = std::move(handle);
  token.suffix = std::move(suffix);
  return true;
}

bool Scanner::scanTagHandle(bool directive, Mark start, std::string& handle) {
  if (at() != '!') {
    return fail(directive ? "while parsing a %TAG directive" : "while parsing a tag", start,
                "did not find expected '!'");
  }
  std::string s;
  read(s);
  while (isAlpha()) read(s);
  if (at() == '!') {
    read(s);
  } else if (directive && s != "!") {
    return fail("while parsing a %TAG directive", start, "did not find expected '!'");
  }
  handle = std::move(s);
  return true;
}

bool Scanner::scanTagUri(bool uriChar, bool directive, std::string_view head, Mark start, std::string& uri) {
  std::string s;
  bool hasTag = !head.empty();
  if (head.size() > 1) s.append(head.substr(1));
  for (;;) {
    unsigned char c = at();
    bool ok = isAlpha() || c == ';' || c == '/' || c == '?' || c == ':' || c == '@' || c == '&' || c == '=' ||
              c == '+' || c == '$' || c == '.' || c == '%' || c == '!' || c == '~' || c == '*' || c == '\'' ||
              c == '(' || c == ')';
    // Flow indicators belong to a verbatim tag or a %TAG prefix, never to a tag shorthand.
    if (uriChar && (c == ',' || c == '[' || c == ']')) ok = true;
    if (!ok) break;
    if (c == '%') {
      if (!scanUriEscapes(directive, start, s)) return false;
    } else {
      read(s);
    }
    hasTag = true;
  }
  if (!hasTag) {
    return fail(directive ? "while parsing a %TAG directive" : "while parsing a tag", start,
                "did not find expected tag URI");
  }
  uri = std::move(s);
  return true;
}

bool Scanner::scanUriEscapes(bool directive, Mark start, std::string& s) {
  const char* context = directive ? "while parsing a %TAG directive" : "while parsing a tag";
  int w = 1024;
  while (w > 0) {
    if (!(at() == '%' && hex::DigitValue(at(1)) >= 0 && hex::DigitValue(at(2)) >= 0)) {
      return fail(context, start, "did not find URI escaped octet");
    }
    unsigned char octet = static_cast<unsigned char>((hex::DigitValue(at(1)) << 4) + hex::DigitValue(at(2)));
    if (w == 1024) {
      if ((octet & 0x80) == 0) {
        w = 1;
      } else if ((octet & 0xE0) == 0xC0) {
        w = 2;
      } else if ((octet & 0xF0) == 0xE0) {
        w = 3;
      } else if ((octet & 0xF8) == 0xF0) {
        w = 4;
      } else {
        return fail(context, start, "found an incorrect leading UTF-8 octet");
      }
    } else if ((octet & 0xC0) != 0x80) {
      return fail(context, start, "found an incorrect trailing UTF-8 octet");
    }
    s.push_back(char(octet));
    skip();
    skip();
    skip();
    w--;
  }
  return true;
}

}  // namespace vorlane::yaml::detail
