// The scanner's core: input, faults, the token queue, simple keys, indentation and flow levels, and
// the indicator tokens. Directives and tags, scalars and comments have files of their own.

#include "platform/yaml/scanner.h"

#include <utility>

#include "platform/base/utf8.h"

namespace vorlane::yaml::detail {

namespace {

// Nesting beyond this many flow levels or indentation levels is refused.
constexpr int kMaxDepth = 10000;
// An implicit key's ':' must come within this many characters of its start.
constexpr size_t kMaxSimpleKeyLength = 1024;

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

}  // namespace vorlane::yaml::detail
