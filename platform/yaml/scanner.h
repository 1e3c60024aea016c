#pragma once

// The YAML scanner: turns decoded UTF-8 text into tokens, tracking indentation, possible simple
// keys and the comments around tokens. Internal to the YAML layer (the parser drives it).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlane::yaml::detail {

// A position: index and column count characters, all 0-based.
struct Mark {
  size_t index = 0;
  int line = 0;
  int column = 0;
};

enum class TokenType : uint8_t {
  kNone,
  kStreamStart,
  kStreamEnd,
  kVersionDirective,
  kTagDirective,
  kReservedDirective,
  kDocumentStart,
  kDocumentEnd,
  kBlockSequenceStart,
  kBlockMappingStart,
  kBlockEnd,
  kFlowSequenceStart,
  kFlowSequenceEnd,
  kFlowMappingStart,
  kFlowMappingEnd,
  kBlockEntry,
  kFlowEntry,
  kKey,
  kValue,
  kAlias,
  kAnchor,
  kTag,
  kScalar,
};

enum class ScalarStyle : uint8_t { kAny, kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

struct Token {
  TokenType type = TokenType::kNone;
  Mark start, end;
  std::string value;   // scalar text, anchor or alias name, tag handle, %TAG handle
  std::string suffix;  // tag suffix, %TAG prefix
  ScalarStyle style = ScalarStyle::kAny;
  int major = 0, minor = 0;  // %YAML
  // A plain scalar that ran over more than one line (it cannot be an implicit key).
  bool multiline = false;
};

// A comment seen by the scanner, waiting to be attached to the token at tokenMark.
struct Comment {
  Mark scanMark;   // where the whitespace and comment scan began
  Mark tokenMark;  // the token the comment belongs to
  Mark startMark;  // the comment's first character
  Mark endMark;
  std::string head, line, foot;
};

// The tokens fetched and not yet taken: a few at a time, inserted near the back (keys and block
// starts) and taken from the front. A vector with a moving front keeps their storage between
// tokens, where a deque would allocate and shift through its blocks.
class TokenQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  size_t size() const { return items_.size() - head_; }
  Token& front() { return items_[head_]; }
  const Token& items(size_t i) const { return items_[head_ + i]; }
  Token& back() { return items_.back(); }
  const Token& back() const { return items_.back(); }
  Token& operator[](size_t i) { return items_[head_ + i]; }
  void push_back(Token&& token) { items_.push_back(std::move(token)); }
  void insert(size_t at, Token&& token) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head_ + at), std::move(token));
  }
  void pop_front() {
    if (++head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= 32) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  std::vector<Token> items_;
  size_t head_ = 0;
};

struct ScanError {
  bool set = false;
  bool scanner = true;  // scanner (true) or parser (false) error: they report lines differently
  std::string problem;
  std::string context;  // "while scanning a simple key", or empty
  Mark contextMark, problemMark;
  bool hasContext = false;
  bool deferred = false;  // raised at the end of its document (see Scanner::Defer)
};

class Scanner {
 public:
  // input: valid UTF-8 text without control characters (the reader's checks are done first).
  explicit Scanner(std::string input);

  // The next token, without consuming it; nullptr on error (see error()).
  Token* Peek();
  void Skip();
  // The first token not yet taken, when already read; else nullptr.
  const Token* Front() const { return tokens_.empty() ? nullptr : &tokens_.items(0); }
  // The token after the next one, when already read (the scanner keeps a lookahead); else nullptr.
  const Token* PeekSecond() { return tokens_.size() > 1 ? &tokens_[1] : nullptr; }

  const ScanError& error() const { return error_; }
  ScanError& mutableError() { return error_; }

  // Failures YAML 1.2 requires where the reference reads on: the first is kept and raised at the
  // end of its document, unless the reading fails before that on its own.
  void Defer(const ScanError& e) {
    if (!deferred_.set) deferred_ = e;
  }
  // Where the reference fails although YAML 1.2 reads on: if the reading fails later for any
  // reason, the failure is worded as the reference's. The first one is kept.
  void NoteReferenceFailure(const ScanError& e) {
    if (!referenceFailure_.set) referenceFailure_ = e;
  }
  const ScanError& referenceFailure() const { return referenceFailure_; }
  // Raises the kept failure, if any, when it lies before the given index (the scanner reads ahead
  // into the next document, whose failures wait for its own end); false when it did.
  bool RaiseDeferred(size_t before = SIZE_MAX) {
    if (!deferred_.set || deferred_.problemMark.index >= before) return true;
    error_ = deferred_;
    error_.deferred = true;
    return false;
  }

  // The comments the parser has not taken yet, in order.
  std::vector<Comment>& comments() { return comments_; }
  size_t& commentsHead() { return commentsHead_; }

 private:
  struct SimpleKey {
    bool possible = false;
    bool required = false;
    size_t tokenNumber = 0;
    Mark mark;
    bool inFlowMapping = false;  // keys of flow mappings may span lines before their ':'
    bool afterTab = false;       // separated from what came before by a tab
  };

  // Input access: bytes ahead of the current position; past the end reads NUL.
  unsigned char at(size_t k = 0) const { return static_cast<unsigned char>(buf_[pos_ + k]); }
  bool isZ(size_t k = 0) const { return at(k) == 0; }
  bool isBlank(size_t k = 0) const { return at(k) == ' ' || at(k) == '\t'; }
  bool isBreak(size_t k = 0) const;
  bool isBreakZ(size_t k = 0) const { return isBreak(k) || isZ(k); }
  bool isBlankZ(size_t k = 0) const { return isBlank(k) || isBreakZ(k); }
  bool isAlpha(size_t k = 0) const;
  bool isFlowIndicator(size_t k = 0) const;
  size_t width(size_t k = 0) const;

  void skip();
  void skipLine();
  void read(std::string& s);
  void readLine(std::string& s);

  bool fail(const char* context, Mark contextMark, std::string problem);
  void defer(const char* context, Mark contextMark, std::string problem);
  bool failAt(const char* context, Mark contextMark, std::string problem, Mark problemMark);
  // Leading spaces of the current line (a tab ends them).
  int lineIndentSpaces() const;
  // Whether only spaces stand between the start of the line and the current position.
  bool onlySpacesBefore() const;
  bool failTabIndentation();
  // Notes a failure of the reference's parser in flow context (see NoteReferenceFailure).
  void noteFlowFailure(const char* problem, Mark contextMark, Mark problemMark);
  // Notes the reference's failure on a nameless anchor or alias k bytes ahead, after the '?' at where.
  void noteAnchorAfterKeyIndicator(size_t k, Mark where);

  bool fetchMoreTokens();
  bool fetchNextToken();
  bool simpleKeyIsValid(SimpleKey& key, bool& valid);
  bool saveSimpleKey();
  bool removeSimpleKey();
  bool increaseFlowLevel(bool mapping);
  void decreaseFlowLevel();
  bool rollIndent(int column, long number, TokenType type, Mark mark);
  void unrollIndent(int column, Mark scanMark);
  void insertToken(long number, Token&& token);

  bool fetchStreamStart();
  bool fetchStreamEnd();
  bool fetchDirective();
  bool fetchDocumentIndicator(TokenType type);
  bool fetchFlowCollectionStart(TokenType type);
  bool fetchFlowCollectionEnd(TokenType type);
  bool fetchFlowEntry();
  bool fetchBlockEntry();
  bool fetchKey();
  bool fetchValue();
  bool fetchAnchor(TokenType type);
  bool fetchTag();
  bool fetchBlockScalar(bool literal);
  bool fetchFlowScalar(bool single);
  bool fetchPlainScalar();

  bool scanToNextToken();
  bool scanDirective(Token& token);
  bool scanDirectiveName(Mark start, std::string& name);
  bool scanVersionDirectiveValue(Mark start, int& major, int& minor);
  bool scanVersionDirectiveNumber(Mark start, int& number);
  bool scanTagDirectiveValue(Mark start, std::string& handle, std::string& prefix);
  bool scanAnchor(Token& token, TokenType type);
  bool scanTag(Token& token);
  bool scanTagHandle(bool directive, Mark start, std::string& handle);
  bool scanTagUri(bool uriChar, bool directive, std::string_view head, Mark start, std::string& uri);
  bool scanUriEscapes(bool directive, Mark start, std::string& s);
  bool scanBlockScalar(Token& token, bool literal);
  bool scanBlockScalarBreaks(int& indent, bool& autoIndent, std::string& breaks, Mark start, Mark& end);
  bool scanFlowScalar(Token& token, bool single);
  bool scanPlainScalar(Token& token);
  bool scanLineComment(Mark tokenMark);
  bool scanComments(Mark scanMark);
  bool checkDocumentIndicator() const;

  std::string buf_;
  size_t pos_ = 0;
  Mark mark_;
  int newlines_ = 0;

  bool streamStartProduced_ = false;
  bool streamEndProduced_ = false;
  ScanError error_;
  ScanError deferred_;
  ScanError referenceFailure_;
  std::vector<Mark> flowStartMarks_;

  TokenQueue tokens_;
  size_t tokensParsed_ = 0;
  bool tokenAvailable_ = false;

  int indent_ = -1;
  std::vector<int> indents_;
  bool simpleKeyAllowed_ = false;
  std::vector<SimpleKey> simpleKeys_;
  std::unordered_map<size_t, size_t> simpleKeysByToken_;
  int flowLevel_ = 0;
  std::vector<bool> flowIsMapping_;
  // The white space before the next token held a tab (on the token's line).
  bool tabBeforeToken_ = false;
  Mark tabMark_;
  // The last token ended a flow node that a ':' may follow directly in flow context.
  bool adjacentValueAllowed_ = false;
  std::vector<Comment> comments_;
  size_t commentsHead_ = 0;
};

}  // namespace vorlane::yaml::detail
