#include "platform/yaml/scanner.h"

#include <utility>

#include "platform/base/utf8.h"

namespace vorlane::yaml::detail {

namespace {

// Nesting beyond this many flow levels or indentation levels is refused.
constexpr int kMaxDepth = 10000;
// An implicit key's ':' must come within this many characters of its start.
constexpr size_t kMaxSimpleKeyLength = 1024;
// How far a line comment may be looked for after a token.
constexpr int kCommentLookahead = 512;

bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int asHex(unsigned char c) {
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - '0';
}

}  // namespace

Scanner::Scanner(std::string input) : buf_(std::move(input)) {
  // NUL padding: lookahead of a few bytes never leaves the buffer, and NUL ends the input.
  buf_.append(8, '\0');
}

bool Scanner::isBreak(size_t k) const {
  unsigned char c = at(k);
  if (c == '\r' || c == '\n') return true;
  if (c == 0xC2 && at(k + 1) == 0x85) return true;
  if (c == 0xE2 && at(k + 1) == 0x80 && (at(k + 2) == 0xA8 || at(k + 2) == 0xA9)) return true;
  return false;
}

bool Scanner::isAlpha(size_t k) const {
  unsigned char c = at(k);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-';
}

bool Scanner::isFlowIndicator(size_t k) const {
  unsigned char c = at(k);
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

size_t Scanner::width(size_t k) const {
  unsigned char c = at(k);
  if ((c & 0x80) == 0) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

void Scanner::skip() {
  if (!isBlank()) newlines_ = 0;
  mark_.index++;
  mark_.column++;
  pos_ += width();
}

void Scanner::skipLine() {
  if (at() == '\r' && at(1) == '\n') {
    mark_.index += 2;
    mark_.column = 0;
    mark_.line++;
    pos_ += 2;
    newlines_++;
  } else if (isBreak()) {
    mark_.index++;
    mark_.column = 0;
    mark_.line++;
    pos_ += width();
    newlines_++;
  }
}

void Scanner::read(std::string& s) {
  if (!isBlank()) newlines_ = 0;
  size_t w = width();
  s.append(buf_, pos_, w);
  pos_ += w;
  mark_.index++;
  mark_.column++;
}

void Scanner::readLine(std::string& s) {
  if (at() == '\r' && at(1) == '\n') {
    s.push_back('\n');
    pos_ += 2;
    mark_.index++;
  } else if (at() == '\r' || at() == '\n') {
    s.push_back('\n');
    pos_ += 1;
  } else if (at() == 0xC2 && at(1) == 0x85) {
    s.push_back('\n');
    pos_ += 2;
  } else if (at() == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) {
    s.append(buf_, pos_, 3);
    pos_ += 3;
  } else {
    return;
  }
  mark_.index++;
  mark_.column = 0;
  mark_.line++;
  newlines_++;
}

bool Scanner::fail(const char* context, Mark contextMark, std::string problem) {
  return failAt(context, contextMark, std::move(problem), mark_);
}

void Scanner::defer(const char* context, Mark contextMark, std::string problem) {
  ScanError e;
  e.set = true;
  e.scanner = true;
  e.hasContext = context != nullptr && *context != '\0';
  if (e.hasContext) e.context = context;
  e.contextMark = contextMark;
  e.problem = std::move(problem);
  e.problemMark = mark_;
  Defer(e);
}

bool Scanner::failAt(const char* context, Mark contextMark, std::string problem, Mark problemMark) {
  error_.set = true;
  error_.scanner = true;
  error_.hasContext = context != nullptr && *context != '\0';
  error_.context = error_.hasContext ? context : "";
  error_.contextMark = contextMark;
  error_.problem = std::move(problem);
  error_.problemMark = problemMark;
  return false;
}

int Scanner::lineIndentSpaces() const {
  size_t start = pos_;
  while (start > 0 && buf_[start - 1] != '\n' && buf_[start - 1] != '\r') start--;
  int n = 0;
  while (buf_[start + size_t(n)] == ' ') n++;
  return n;
}

bool Scanner::onlySpacesBefore() const {
  size_t p = pos_;
  while (p > 0 && buf_[p - 1] == ' ') p--;
  return p == 0 || buf_[p - 1] == '\n' || buf_[p - 1] == '\r';
}

// A tab may separate tokens, but block structure never starts after one: it would hide the
// indentation.
bool Scanner::failTabIndentation() {
  return failAt("while scanning for the next token", tabMark_, "found character that cannot start any token",
                tabMark_);
}

Token* Scanner::Peek() {
  if (error_.set) return nullptr;
  if (!tokenAvailable_ && !fetchMoreTokens()) return nullptr;
  return &tokens_.front();
}

void Scanner::Skip() {
  tokenAvailable_ = false;
  tokensParsed_++;
  if (tokens_.front().type == TokenType::kStreamEnd) streamEndProduced_ = true;
  tokens_.pop_front();
}

bool Scanner::fetchMoreTokens() {
  for (;;) {
    // Comments need a lookahead of two tokens, so that foot comments are attached in time.
    if (tokens_.size() > 2) {
      auto it = simpleKeysByToken_.find(tokensParsed_);
      if (it == simpleKeysByToken_.end()) break;
      bool valid = false;
      if (!simpleKeyIsValid(simpleKeys_[it->second], valid)) return false;
      if (!valid) break;
    }
    if (streamEndProduced_ || (!tokens_.empty() && tokens_.back().type == TokenType::kStreamEnd)) {
      if (!tokens_.empty()) {
        // Nothing follows the end; a key still possible at the head is checked all the same, as
        // the reference does (an unclosed flow collection at a block key's column fails there).
        auto it = simpleKeysByToken_.find(tokensParsed_);
        bool valid = false;
        if (it != simpleKeysByToken_.end() && !simpleKeyIsValid(simpleKeys_[it->second], valid)) return false;
        break;
      }
    }
    if (!fetchNextToken()) return false;
  }
  tokenAvailable_ = true;
  return true;
}

bool Scanner::checkDocumentIndicator() const {
  return mark_.column == 0 &&
         ((at(0) == '-' && at(1) == '-' && at(2) == '-') || (at(0) == '.' && at(1) == '.' && at(2) == '.')) &&
         isBlankZ(3);
}

bool Scanner::fetchNextToken() {
  if (!streamStartProduced_) return fetchStreamStart();
  if (!tokens_.empty() && tokens_.back().type == TokenType::kStreamEnd) return true;

  Mark scanMark = mark_;
  if (!scanToNextToken()) return false;

  unrollIndent(mark_.column, scanMark);

  if (isZ()) return fetchStreamEnd();

  unsigned char c = at();
  if (flowLevel_ > 0 && mark_.line != scanMark.line && indent_ >= 0 && lineIndentSpaces() <= indent_ &&
      c != ']' && c != '}' && c != ',' && c != '[' && c != '{' && c != ':' && c != '?') {
    // Content lines of a flow collection inside a block are indented past the block (the
    // reference writes indicators at the block's own column, so those pass).
    defer("while scanning for the next token", mark_, "found insufficient indentation in a flow collection");
  }
  // In flow context too, as the reference reads it: its parser then refuses the directive.
  if (mark_.column == 0 && c == '%') return fetchDirective();
  if (mark_.column == 0 && c == '-' && at(1) == '-' && at(2) == '-' && isBlankZ(3)) {
    return fetchDocumentIndicator(TokenType::kDocumentStart);
  }
  if (mark_.column == 0 && c == '.' && at(1) == '.' && at(2) == '.' && isBlankZ(3)) {
    return fetchDocumentIndicator(TokenType::kDocumentEnd);
  }

  Mark commentMark = mark_;
  if (!tokens_.empty() && ((flowLevel_ == 0 && c == ':') || (flowLevel_ > 0 && c == ','))) {
    // Comments after these indicators belong to the token before them.
    commentMark = tokens_.back().start;
  }

  bool ok = false;
  bool handled = true;
  bool adjacent = adjacentValueAllowed_;
  adjacentValueAllowed_ = false;
  if (c == '[') {
    ok = fetchFlowCollectionStart(TokenType::kFlowSequenceStart);
  } else if (c == '{') {
    ok = fetchFlowCollectionStart(TokenType::kFlowMappingStart);
  } else if (c == ']') {
    ok = fetchFlowCollectionEnd(TokenType::kFlowSequenceEnd);
  } else if (c == '}') {
    ok = fetchFlowCollectionEnd(TokenType::kFlowMappingEnd);
  } else if (c == ',') {
    ok = fetchFlowEntry();
  } else if (c == '-' && isBlankZ(1)) {
    ok = fetchBlockEntry();
  } else if (c == '?' && (isBlankZ(1) || (flowLevel_ > 0 && isFlowIndicator(1)))) {
    // Before a flow indicator a '?' starts no plain scalar; the reference reads a key indicator.
    ok = fetchKey();
  } else if (c == ':' && (isBlankZ(1) || (flowLevel_ > 0 && (isFlowIndicator(1) || adjacent)))) {
    ok = fetchValue();
  } else if (c == '*') {
    ok = fetchAnchor(TokenType::kAlias);
  } else if (c == '&') {
    ok = fetchAnchor(TokenType::kAnchor);
  } else if (c == '!') {
    ok = fetchTag();
  } else if (c == '|' && flowLevel_ == 0) {
    ok = fetchBlockScalar(true);
  } else if (c == '>' && flowLevel_ == 0) {
    ok = fetchBlockScalar(false);
  } else if (c == '\'') {
    ok = fetchFlowScalar(true);
  } else if (c == '"') {
    ok = fetchFlowScalar(false);
  } else {
    bool indicator = isBlankZ() || c == '-' || c == '?' || c == ':' || c == ',' || c == '[' || c == ']' ||
                     c == '{' || c == '}' || c == '#' || c == '&' || c == '*' || c == '!' || c == '|' ||
                     c == '>' || c == '\'' || c == '"' || c == '%' || c == '@' || c == '`';
    bool safeAfter = !isBlankZ(1) && (flowLevel_ == 0 || !isFlowIndicator(1));
    if (!indicator || ((c == '-' || c == '?' || c == ':') && safeAfter)) {
      if (c == ':' && flowLevel_ > 0 && !simpleKeys_.back().possible) {
        // The reference takes every ':' in flow context for a value indicator, here one without a key.
        noteFlowFailure("did not find expected node content", mark_, mark_);
      }
      ok = fetchPlainScalar();
    } else if (c == '-' && flowLevel_ > 0 && isFlowIndicator(1)) {
      // "-" before a flow indicator starts no plain scalar in YAML; the reference reads one.
      defer("while scanning for the next token", mark_, "found character that cannot start any token");
      ok = fetchPlainScalar();
    } else {
      handled = false;
    }
  }
  if (!handled) {
    return fail("while scanning for the next token", mark_, "found character that cannot start any token");
  }
  if (!ok) return false;
  if (!tokens_.empty() && tokens_.back().type == TokenType::kBlockEntry) {
    // A sequence indicator alone has no line comment: it heads whatever follows.
    return true;
  }
  return scanLineComment(commentMark);
}

void Scanner::noteFlowFailure(const char* problem, Mark contextMark, Mark problemMark) {
  if (referenceFailure_.set) return;
  ScanError e;
  e.set = true;
  e.scanner = false;
  e.hasContext = true;
  const std::string_view p = problem;
  e.context = p == "did not find expected node content" ? "while parsing a flow node"
              : p.ends_with("'}'")                      ? "while parsing a flow mapping"
                                                        : "while parsing a flow sequence";
  e.contextMark = contextMark;
  e.problem = problem;
  e.problemMark = problemMark;
  NoteReferenceFailure(e);
}

void Scanner::noteAnchorAfterKeyIndicator(size_t k, Mark where) {
  // The reference's scanner reads on past the key indicator it takes a '?' in flow context for,
  // before its parser fails there: an anchor or alias after it without a name fails first.
  if (referenceFailure_.set) return;
  where.index++;
  where.column++;
  while (at(k) == ' ' || at(k) == '\t') {
    k++;
    where.index++;
    where.column++;
  }
  if (at(k) != '*' && at(k) != '&') return;
  Mark start = where;
  size_t n = 1;
  while (isAlpha(k + n)) n++;
  unsigned char c = at(k + n);
  if (n > 1 && (isBlankZ(k + n) || c == '?' || c == ':' || c == ',' || c == ']' || c == '}' || c == '%' ||
                c == '@' || c == '`')) {
    return;
  }
  ScanError e;
  e.set = true;
  e.scanner = true;
  e.hasContext = true;
  e.context = at(k) == '&' ? "while scanning an anchor" : "while scanning an alias";
  e.contextMark = start;
  e.problem = "did not find expected alphabetic or numeric character";
  e.problemMark = start;
  e.problemMark.index += n;
  e.problemMark.column += int(n);
  NoteReferenceFailure(e);
}

bool Scanner::simpleKeyIsValid(SimpleKey& key, bool& valid) {
  valid = false;
  if (!key.possible) return true;
  if ((key.mark.line < mark_.line && !key.inFlowMapping) || key.mark.index + kMaxSimpleKeyLength < mark_.index) {
    if (key.required) return fail("while scanning a simple key", key.mark, "could not find expected ':'");
    key.possible = false;
    return true;
  }
  valid = true;
  return true;
}

bool Scanner::saveSimpleKey() {
  bool required = flowLevel_ == 0 && indent_ == mark_.column;
  if (simpleKeyAllowed_) {
    SimpleKey key;
    key.possible = true;
    key.required = required;
    key.tokenNumber = tokensParsed_ + tokens_.size();
    key.mark = mark_;
    key.inFlowMapping = flowLevel_ > 0 && flowIsMapping_.back();
    key.afterTab = tabBeforeToken_;
    if (!removeSimpleKey()) return false;
    simpleKeys_.back() = key;
    simpleKeysByToken_[key.tokenNumber] = simpleKeys_.size() - 1;
  }
  return true;
}

bool Scanner::removeSimpleKey() {
  SimpleKey& key = simpleKeys_.back();
  if (key.possible) {
    if (key.required) return fail("while scanning a simple key", key.mark, "could not find expected ':'");
    key.possible = false;
    simpleKeysByToken_.erase(key.tokenNumber);
  }
  return true;
}

bool Scanner::increaseFlowLevel(bool mapping) {
  flowIsMapping_.push_back(mapping);
  flowStartMarks_.push_back(mark_);
  SimpleKey key;
  key.tokenNumber = tokensParsed_ + tokens_.size();
  key.mark = mark_;
  simpleKeys_.push_back(key);
  flowLevel_++;
  if (flowLevel_ > kMaxDepth) {
    return fail("while increasing flow level", simpleKeys_.back().mark, "exceeded max depth of 10000");
  }
  return true;
}

void Scanner::decreaseFlowLevel() {
  if (flowLevel_ > 0) {
    flowLevel_--;
    flowIsMapping_.pop_back();
    flowStartMarks_.pop_back();
    simpleKeysByToken_.erase(simpleKeys_.back().tokenNumber);
    simpleKeys_.pop_back();
  }
}

void Scanner::insertToken(long number, Token&& token) {
  if (number < 0 || size_t(number) >= tokens_.size()) {
    tokens_.push_back(std::move(token));
  } else {
    tokens_.insert(size_t(number), std::move(token));
  }
}

bool Scanner::rollIndent(int column, long number, TokenType type, Mark mark) {
  if (flowLevel_ > 0) return true;
  if (indent_ < column) {
    indents_.push_back(indent_);
    indent_ = column;
    if (indents_.size() > size_t(kMaxDepth)) {
      return fail("while increasing indent level", simpleKeys_.back().mark, "exceeded max depth of 10000");
    }
    Token token;
    token.type = type;
    token.start = mark;
    token.end = mark;
    if (number > -1) number -= long(tokensParsed_);
    insertToken(number, std::move(token));
  }
  return true;
}

void Scanner::unrollIndent(int column, Mark scanMark) {
  if (flowLevel_ > 0) return;
  Mark blockMark = scanMark;
  if (blockMark.index > 0) blockMark.index--;
  while (indent_ > column) {
    // Place the end before following foot comments of enclosing blocks: look back for comments
    // at the indentation of the block that ends here.
    size_t stopIndex = blockMark.index;
    for (size_t i = comments_.size(); i-- > commentsHead_;) {
      const Comment& comment = comments_[i];
      if (comment.endMark.index < stopIndex) break;
      if (comment.startMark.column == indent_ + 1) blockMark = comment.startMark;
      stopIndex = comment.scanMark.index;
    }
    Token token;
    token.type = TokenType::kBlockEnd;
    token.start = blockMark;
    token.end = blockMark;
    insertToken(-1, std::move(token));
    indent_ = indents_.back();
    indents_.pop_back();
  }
}

bool Scanner::fetchStreamStart() {
  indent_ = -1;
  simpleKeys_.push_back(SimpleKey{});
  simpleKeyAllowed_ = true;
  streamStartProduced_ = true;
  // A byte order mark at the very start is not content.
  if (at() == 0xEF && at(1) == 0xBB && at(2) == 0xBF) pos_ += 3;
  Token token;
  token.type = TokenType::kStreamStart;
  token.start = mark_;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchStreamEnd() {
  if (mark_.column != 0) {
    mark_.column = 0;
    mark_.line++;
  }
  unrollIndent(-1, mark_);
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Token token;
  token.type = TokenType::kStreamEnd;
  token.start = mark_;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchDirective() {
  unrollIndent(-1, mark_);
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Token token;
  if (!scanDirective(token)) return false;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchDocumentIndicator(TokenType type) {
  unrollIndent(-1, mark_);
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Mark start = mark_;
  skip();
  skip();
  skip();
  Token token;
  token.type = type;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchFlowCollectionStart(TokenType type) {
  if (!saveSimpleKey()) return false;
  if (!increaseFlowLevel(type == TokenType::kFlowMappingStart)) return false;
  simpleKeyAllowed_ = true;
  Mark start = mark_;
  skip();
  Token token;
  token.type = type;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchFlowCollectionEnd(TokenType type) {
  if (!removeSimpleKey()) return false;
  decreaseFlowLevel();
  simpleKeyAllowed_ = false;
  Mark start = mark_;
  skip();
  Token token;
  token.type = type;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  adjacentValueAllowed_ = true;
  return true;
}

bool Scanner::fetchFlowEntry() {
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = true;
  Mark start = mark_;
  skip();
  Token token;
  token.type = TokenType::kFlowEntry;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchBlockEntry() {
  if (flowLevel_ == 0) {
    if (!simpleKeyAllowed_) return fail("", mark_, "block sequence entries are not allowed in this context");
    if (tabBeforeToken_) return failTabIndentation();
    if (!rollIndent(mark_.column, -1, TokenType::kBlockSequenceStart, mark_)) return false;
  }
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = true;
  Mark start = mark_;
  skip();
  Token token;
  token.type = TokenType::kBlockEntry;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchKey() {
  if (flowLevel_ == 0) {
    if (!simpleKeyAllowed_) return fail("", mark_, "mapping keys are not allowed in this context");
    if (tabBeforeToken_) return failTabIndentation();
    if (!rollIndent(mark_.column, -1, TokenType::kBlockMappingStart, mark_)) return false;
  }
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = flowLevel_ == 0;
  Mark start = mark_;
  skip();
  Token token;
  token.type = TokenType::kKey;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchValue() {
  SimpleKey& key = simpleKeys_.back();
  bool valid = false;
  if (!simpleKeyIsValid(key, valid)) return false;
  if (valid) {
    if (key.inFlowMapping && key.mark.line < mark_.line) {
      // The reference keeps implicit keys on one line, also in flow mappings.
      ScanError e;
      e.set = true;
      e.scanner = false;
      e.hasContext = true;
      e.context = "while parsing a flow mapping";
      e.contextMark = flowStartMarks_.empty() ? key.mark : flowStartMarks_.back();
      e.problem = "did not find expected ',' or '}'";
      e.problemMark = mark_;
      NoteReferenceFailure(e);
    }
    Token token;
    token.type = TokenType::kKey;
    token.start = key.mark;
    token.end = key.mark;
    if (key.afterTab && flowLevel_ == 0 && indent_ < key.mark.column) {
      tabMark_ = key.mark;
      return failTabIndentation();
    }
    insertToken(long(key.tokenNumber - tokensParsed_), std::move(token));
    if (!rollIndent(key.mark.column, long(key.tokenNumber), TokenType::kBlockMappingStart, key.mark)) return false;
    key.possible = false;
    simpleKeysByToken_.erase(key.tokenNumber);
    simpleKeyAllowed_ = false;
  } else {
    if (flowLevel_ == 0) {
      if (!simpleKeyAllowed_) return fail("", mark_, "mapping values are not allowed in this context");
      if (tabBeforeToken_) return failTabIndentation();
      if (!rollIndent(mark_.column, -1, TokenType::kBlockMappingStart, mark_)) return false;
    }
    simpleKeyAllowed_ = flowLevel_ == 0;
  }
  Mark start = mark_;
  skip();
  Token token;
  token.type = TokenType::kValue;
  token.start = start;
  token.end = mark_;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchAnchor(TokenType type) {
  if (!saveSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Token token;
  if (!scanAnchor(token, type)) return false;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchTag() {
  if (!saveSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Token token;
  if (!scanTag(token)) return false;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchBlockScalar(bool literal) {
  if (!removeSimpleKey()) return false;
  simpleKeyAllowed_ = true;
  Token token;
  if (!scanBlockScalar(token, literal)) return false;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::fetchFlowScalar(bool single) {
  if (!saveSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Token token;
  if (!scanFlowScalar(token, single)) return false;
  insertToken(-1, std::move(token));
  adjacentValueAllowed_ = true;
  return true;
}

bool Scanner::fetchPlainScalar() {
  if (!saveSimpleKey()) return false;
  simpleKeyAllowed_ = false;
  Token token;
  if (!scanPlainScalar(token)) return false;
  insertToken(-1, std::move(token));
  return true;
}

bool Scanner::scanToNextToken() {
  Mark scanMark = mark_;
  tabBeforeToken_ = false;
  for (;;) {
    // A byte order mark after the start of the stream is content, as the reference reads it.
    // Tabs separate tokens, but never count as indentation.
    for (;;) {
      if (at() == ' ') {
        skip();
        continue;
      }
      if (at() != '\t') break;
      if (flowLevel_ > 0 || !simpleKeyAllowed_) {
        skip();
        continue;
      }
      // Where a key could start, the reference takes a tab for the start of a token and fails.
      {
        ScanError e;
        e.set = true;
        e.scanner = true;
        e.hasContext = true;
        e.context = "while scanning for the next token";
        e.contextMark = mark_;
        e.problem = "found character that cannot start any token";
        e.problemMark = mark_;
        NoteReferenceFailure(e);
      }
      if (onlySpacesBefore()) {
        size_t k = 0;
        while (isBlank(k)) k++;
        bool emptyLine = isBreakZ(k) || at(k) == '#';
        if (!emptyLine && lineIndentSpaces() <= indent_) break;  // a tab where indentation is due
        if (!emptyLine && !tabBeforeToken_) {
          tabBeforeToken_ = true;
          tabMark_ = mark_;
        }
        skip();
        continue;
      }
      if (!tabBeforeToken_) {
        tabBeforeToken_ = true;
        tabMark_ = mark_;
      }
      skip();
    }

    // A line comment after a lone sequence indicator heads the content that follows it.
    if (comments_.size() > commentsHead_ && tokens_.size() > 1) {
      const Token& tokenA = tokens_[tokens_.size() - 2];
      const Token& tokenB = tokens_.back();
      Comment& comment = comments_.back();
      if (tokenA.type == TokenType::kBlockSequenceStart && tokenB.type == TokenType::kBlockEntry &&
          !comment.line.empty() && !isBreak()) {
        comment.head = std::move(comment.line);
        comment.line.clear();
        if (comment.startMark.line == mark_.line - 1) comment.tokenMark = mark_;
      }
    }

    if (at() == '#') {
      // A comment is separated from the token before it by white space.
      if (pos_ > 0 && buf_[pos_ - 1] != ' ' && buf_[pos_ - 1] != '\t' && buf_[pos_ - 1] != '\n' &&
          buf_[pos_ - 1] != '\r' && !(pos_ == 3 && buf_.compare(0, 3, "\xEF\xBB\xBF") == 0)) {
        defer("while scanning for the next token", mark_, "found character that cannot start any token");
      }
      if (!scanComments(scanMark)) return false;
    }
    if (isBreak()) {
      tabBeforeToken_ = false;
      skipLine();
      if (flowLevel_ == 0) simpleKeyAllowed_ = true;
    } else {
      break;
    }
  }
  return true;
}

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
    if (!(at() == '%' && isHex(at(1)) && isHex(at(2)))) {
      return fail(context, start, "did not find URI escaped octet");
    }
    unsigned char octet = static_cast<unsigned char>((asHex(at(1)) << 4) + asHex(at(2)));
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
            if (!isHex(at(size_t(k)))) {
              return fail("while parsing a quoted scalar", start, "did not find expected hexdecimal number");
            }
            value = (value << 4) + uint32_t(asHex(at(size_t(k))));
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

bool Scanner::scanLineComment(Mark tokenMark) {
  if (newlines_ > 0) return true;
  Mark start;
  std::string text;
  for (int peek = 0; peek < kCommentLookahead; peek++) {
    if (isBlank(size_t(peek))) continue;
    if (at(size_t(peek)) == '#') {
      if (peek == 0 && pos_ > 0 && buf_[pos_ - 1] != ' ' && buf_[pos_ - 1] != '\t') {
        // Not separated from the token: no comment for YAML, one for the reference.
        defer("while scanning for the next token", mark_, "found character that cannot start any token");
      }
      size_t seen = mark_.index + size_t(peek);
      for (;;) {
        if (isBreakZ()) {
          if (mark_.index >= seen) break;
          skipLine();
        } else if (mark_.index >= seen) {
          if (text.empty()) start = mark_;
          read(text);
        } else {
          skip();
        }
      }
    }
    break;
  }
  if (!text.empty()) {
    Comment comment;
    comment.tokenMark = tokenMark;
    comment.startMark = start;
    comment.line = std::move(text);
    comments_.push_back(std::move(comment));
  }
  return true;
}

bool Scanner::scanComments(Mark scanMark) {
  const Token* token = &tokens_.back();
  if (token->type == TokenType::kFlowEntry && tokens_.size() > 1) token = &tokens_[tokens_.size() - 2];
  Mark tokenMark = token->start;
  TokenType tokenType = token->type;
  Mark start;
  int nextIndent = indent_ < 0 ? 0 : indent_;
  bool recentEmpty = false;
  bool firstEmpty = newlines_ <= 1;
  int line = mark_.line;
  int column = mark_.column;
  std::string text;

  // The line where a comment must start to still be a foot of the content before it.
  int footLine = -1;
  if (scanMark.line > 0) {
    footLine = mark_.line - newlines_ + 1;
    if (newlines_ == 0 && mark_.column > 1) footLine++;
  }

  // A comment ended by a dedented line stays with the prior token, even when it is itself dedented:
  // only the split at an empty line moves a dedented comment to the token after it.
  auto pushFoot = [&](size_t peek) {
    Comment comment;
    comment.scanMark = scanMark;
    comment.tokenMark = tokenMark;
    comment.startMark = start;
    comment.endMark = Mark{mark_.index + peek, line, column};
    comment.foot = std::move(text);
    comments_.push_back(std::move(comment));
    scanMark = Mark{mark_.index + peek, line, column};
    tokenMark = scanMark;
    text.clear();
  };

  size_t peek = 0;
  for (; peek < size_t(kCommentLookahead); peek++) {
    column++;
    if (isBlank(peek)) continue;
    unsigned char c = at(peek);
    bool closeFlow = flowLevel_ > 0 && (c == ']' || c == '}');
    if (closeFlow || isBreakZ(peek)) {
      if (closeFlow || !recentEmpty) {
        if (closeFlow || (firstEmpty && ((start.line == footLine && tokenType != TokenType::kValue) ||
                                         start.column - 1 < nextIndent))) {
          // The first part of the comment, before an empty line, is a foot of the prior token
          // rather than a head of the next one; and the last comment in a flow is a foot.
          if (!text.empty()) {
            if (start.column - 1 < nextIndent) tokenMark = start;
            Comment comment;
            comment.scanMark = scanMark;
            comment.tokenMark = tokenMark;
            comment.startMark = start;
            comment.endMark = Mark{mark_.index + peek, line, column};
            comment.foot = std::move(text);
            comments_.push_back(std::move(comment));
            scanMark = Mark{mark_.index + peek, line, column};
            tokenMark = scanMark;
            text.clear();
          }
        } else if (!text.empty() && at(peek) != 0) {
          text.push_back('\n');
        }
      }
      if (!isBreak(peek)) break;
      firstEmpty = false;
      recentEmpty = true;
      column = 0;
      line++;
      continue;
    }
    if (!text.empty() && (closeFlow || (column - 1 < nextIndent && column != start.column))) {
      // A comment at another indentation is a foot of the data before it.
      pushFoot(peek);
    }
    if (c != '#') break;
    if (text.empty()) {
      start = Mark{mark_.index + peek, line, column};
    } else {
      text.push_back('\n');
    }
    recentEmpty = false;
    // Consume through the comment line.
    size_t seen = mark_.index + peek;
    for (;;) {
      if (isBreakZ()) {
        if (mark_.index >= seen) break;
        skipLine();
      } else if (mark_.index >= seen) {
        read(text);
      } else {
        skip();
      }
    }
    // Like the lookahead from the comment's line break: the increment skips the break itself.
    peek = 0;
    column = 0;
    line = mark_.line;
    nextIndent = indent_ < 0 ? 0 : indent_;
  }
  if (!text.empty()) {
    Comment comment;
    comment.scanMark = scanMark;
    comment.tokenMark = start;
    comment.startMark = start;
    comment.endMark = Mark{mark_.index + peek - 1, line, column};
    comment.head = std::move(text);
    comments_.push_back(std::move(comment));
  }
  return true;
}

}  // namespace vorlane::yaml::detail
