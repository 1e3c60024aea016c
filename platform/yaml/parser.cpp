#include "platform/yaml/parser.h"

#include <utility>

namespace vorlane::yaml::detail {

namespace {

void appendComment(std::string& to, const std::string& text) {
  if (!to.empty()) to.push_back('\n');
  to += text;
}

}  // namespace

Token* Parser::peek() {
  Token* token = scanner_.Peek();
  if (token != nullptr) {
    unfoldComments(*token);
    reached_ = token->start.index;
  }
  return token;
}

// Moves the comments that belong before this token into the pending head, line and foot texts.
void Parser::unfoldComments(const Token& token) {
  std::vector<Comment>& comments = scanner_.comments();
  size_t& head = scanner_.commentsHead();
  while (head < comments.size() && token.start.index >= comments[head].tokenMark.index) {
    Comment& comment = comments[head];
    if (!comment.head.empty()) {
      if (token.type == TokenType::kBlockEnd) break;
      appendComment(headComment_, comment.head);
    }
    if (!comment.foot.empty()) appendComment(footComment_, comment.foot);
    if (!comment.line.empty()) appendComment(lineComment_, comment.line);
    comment = Comment{};
    head++;
  }
  if (head == comments.size() && head > 64) {
    comments.clear();
    head = 0;
  }
}

void Parser::setEventComments(Event& event) {
  event.headComment = std::move(headComment_);
  event.lineComment = std::move(lineComment_);
  event.footComment = std::move(footComment_);
  headComment_.clear();
  lineComment_.clear();
  footComment_.clear();
  tailComment_.clear();
  stemComment_.clear();
  hasStemComment_ = false;
}

void Parser::deferFailure(std::string problem, Mark contextMark, Mark problemMark) {
  ScanError e;
  e.set = true;
  e.scanner = false;
  e.hasContext = true;
  e.contextMark = contextMark;
  e.problem = std::move(problem);
  e.problemMark = problemMark;
  scanner_.Defer(e);
}

bool Parser::fail(std::string problem, Mark problemMark) {
  ScanError& e = scanner_.mutableError();
  e.set = true;
  e.scanner = false;
  e.hasContext = false;
  e.context.clear();
  e.contextMark = Mark{};
  e.problem = std::move(problem);
  e.problemMark = problemMark;
  return false;
}

bool Parser::failContext(const char* context, Mark contextMark, std::string problem, Mark problemMark) {
  ScanError& e = scanner_.mutableError();
  e.set = true;
  e.scanner = false;
  e.hasContext = context != nullptr;
  e.context = e.hasContext ? context : "";
  e.contextMark = contextMark;
  e.problem = std::move(problem);
  e.problemMark = problemMark;
  return false;
}

Parser::State Parser::popState() {
  State s = states_.back();
  states_.pop_back();
  return s;
}

const ScanError& Parser::error() const {
  // The reference would have stopped at its own failure if it reached it first: its scanner
  // fails while reading ahead, its parser only at the tokens it has come to, and it never comes to
  // a failure raised at the end of a document. A failure of our scanner about an earlier token (a
  // key still waiting for its ':') stops the reference's scanner there too, before its parser.
  const ScanError& noted = scanner_.referenceFailure();
  const ScanError& own = scanner_.error();
  if (!own.set || !noted.set) return own;
  if (noted.scanner || own.deferred) return noted;
  size_t ownAt = own.problemMark.index;
  if (own.scanner && own.hasContext && own.contextMark.index < ownAt) ownAt = own.contextMark.index;
  // While our parser waits on a token for a key on the line of our failure, the reference's
  // scanner reads on to that failure too.
  const Token* waiting = scanner_.Front();
  bool scannerFirst = own.scanner && waiting != nullptr && waiting->start.line == own.problemMark.line;
  if (noted.problemMark.index <= reached_ || (noted.problemMark.index <= ownAt && !scannerFirst)) return noted;
  return own;
}

void Parser::noteReferenceFailure(const char* context, Mark contextMark, std::string problem, Mark problemMark) {
  ScanError e;
  e.set = true;
  e.scanner = false;
  e.hasContext = context != nullptr;
  if (e.hasContext) e.context = context;
  e.contextMark = contextMark;
  e.problem = std::move(problem);
  e.problemMark = problemMark;
  scanner_.NoteReferenceFailure(e);
}

void Parser::noteFlowKeyIndicator(const Token& token) {
  // In flow context the reference takes every '?' for a key indicator, and a key cannot stand
  // where a value is wanted.
  if (token.type == TokenType::kScalar && token.style == ScalarStyle::kPlain && !token.value.empty() &&
      token.value[0] == '?') {
    noteReferenceFailure("while parsing a flow node", token.start, "did not find expected node content", token.start);
  }
}

bool Parser::Next(Event& event) {
  // Reset in place: the strings keep their storage for the next event.
  event.type = EventType::kNone;
  event.start = event.end = Mark{};
  event.anchor.clear();
  event.tag.clear();
  event.value.clear();
  event.style = ScalarStyle::kAny;
  event.flow = false;
  event.implicit = false;
  event.headComment.clear();
  event.lineComment.clear();
  event.footComment.clear();
  if (scanner_.error().set) return false;
  if (state_ == State::kEnd) return true;
  switch (state_) {
    case State::kStreamStart: return parseStreamStart(event);
    case State::kImplicitDocumentStart: return parseDocumentStart(event, true);
    case State::kDocumentStart: return parseDocumentStart(event, false);
    case State::kDocumentContent: return parseDocumentContent(event);
    case State::kDocumentEnd: return parseDocumentEnd(event);
    case State::kBlockNode: return parseNode(event, true, false);
    case State::kBlockNodeOrIndentlessSequence: return parseNode(event, true, true);
    case State::kFlowNode: return parseNode(event, false, false);
    case State::kBlockSequenceFirstEntry: return parseBlockSequenceEntry(event, true);
    case State::kBlockSequenceEntry: return parseBlockSequenceEntry(event, false);
    case State::kIndentlessSequenceEntry: return parseIndentlessSequenceEntry(event);
    case State::kBlockMappingFirstKey: return parseBlockMappingKey(event, true);
    case State::kBlockMappingKey: return parseBlockMappingKey(event, false);
    case State::kBlockMappingValue: return parseBlockMappingValue(event);
    case State::kFlowSequenceFirstEntry: return parseFlowSequenceEntry(event, true);
    case State::kFlowSequenceEntry: return parseFlowSequenceEntry(event, false);
    case State::kFlowSequenceEntryMappingKey: return parseFlowSequenceEntryMappingKey(event);
    case State::kFlowSequenceEntryMappingValue: return parseFlowSequenceEntryMappingValue(event);
    case State::kFlowSequenceEntryMappingEmptyKey: {
      Token* token = peek();
      if (token == nullptr) return false;
      state_ = State::kFlowSequenceEntryMappingValue;
      return processEmptyScalar(event, token->start);
    }
    case State::kFlowSequenceEntryMappingEnd: return parseFlowSequenceEntryMappingEnd(event);
    case State::kFlowMappingFirstKey: return parseFlowMappingKey(event, true);
    case State::kFlowMappingKey: return parseFlowMappingKey(event, false);
    case State::kFlowMappingValue: return parseFlowMappingValue(event, false);
    case State::kFlowMappingEmptyValue: return parseFlowMappingValue(event, true);
    case State::kEnd: return true;
  }
  return true;
}

bool Parser::parseStreamStart(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type != TokenType::kStreamStart) return fail("did not find expected <stream-start>", token->start);
  state_ = State::kImplicitDocumentStart;
  event.type = EventType::kStreamStart;
  event.start = token->start;
  event.end = token->end;
  skip();
  return true;
}

bool Parser::parseDocumentStart(Event& event, bool implicit) {
  Token* token = peek();
  if (token == nullptr) return false;
  int endLine = endLine_;
  endLine_ = -1;
  if (implicit && token->type == TokenType::kDocumentEnd) {
    // The reference takes a "..." before the first document for its content.
    noteReferenceFailure("while parsing a block node", token->start, "did not find expected node content", token->start);
  }
  while (token->type == TokenType::kDocumentEnd) {
    explicitEnd_ = true;
    endLine = token->end.line;
    skip();
    token = peek();
    if (token == nullptr) return false;
  }
  if (endLine >= 0 && token->start.line == endLine && token->type != TokenType::kStreamEnd) {
    // Nothing but a comment follows "..." on its line.
    return fail("did not find expected <document start>", token->start);
  }
  // After "..." a document may start without "---"; the reference wants "---" there.
  bool directive = token->type == TokenType::kVersionDirective || token->type == TokenType::kTagDirective ||
                   token->type == TokenType::kReservedDirective;
  if (!implicit && explicitEnd_ && !directive && token->type != TokenType::kDocumentStart &&
      token->type != TokenType::kStreamEnd) {
    noteReferenceFailure(nullptr, Mark{}, "did not find expected <document start>", token->start);
  }
  if (!implicit) implicit = explicitEnd_;
  if (implicit && !directive && token->type != TokenType::kDocumentStart &&
      token->type != TokenType::kStreamEnd) {
    bool hasVersion = false;
    if (!processDirectives(hasVersion)) return false;
    states_.push_back(State::kDocumentEnd);
    state_ = State::kBlockNode;
    explicitEnd_ = false;
    documentStartLine_ = -1;
    // A head comment separated from the content by an empty line belongs to the document.
    std::string head;
    if (!headComment_.empty()) {
      for (size_t i = headComment_.size() - 1; i > 0; i--) {
        if (headComment_[i] != '\n') continue;
        if (i == headComment_.size() - 1) {
          head = headComment_.substr(0, i);
          headComment_ = headComment_.substr(i + 1);
          break;
        }
        if (headComment_[i - 1] == '\n') {
          head = headComment_.substr(0, i - 1);
          headComment_ = headComment_.substr(i + 1);
          break;
        }
      }
    }
    event.type = EventType::kDocumentStart;
    event.start = token->start;
    event.end = token->end;
    event.implicit = true;
    event.headComment = std::move(head);
    return true;
  }
  if (token->type != TokenType::kStreamEnd) {
    Mark start = token->start;
    bool hasVersion = false;
    if (!processDirectives(hasVersion)) return false;
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kDocumentStart) return fail("did not find expected <document start>", token->start);
    states_.push_back(State::kDocumentEnd);
    state_ = State::kDocumentContent;
    explicitEnd_ = false;
    documentStartLine_ = token->start.line;
    event.type = EventType::kDocumentStart;
    event.start = start;
    event.end = token->end;
    event.implicit = false;
    skip();
    return true;
  }
  if (!scanner_.RaiseDeferred()) return false;
  state_ = State::kEnd;
  event.type = EventType::kStreamEnd;
  event.start = token->start;
  event.end = token->end;
  skip();
  return true;
}

bool Parser::parseDocumentContent(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type == TokenType::kVersionDirective || token->type == TokenType::kTagDirective ||
      token->type == TokenType::kReservedDirective || token->type == TokenType::kDocumentStart ||
      token->type == TokenType::kDocumentEnd || token->type == TokenType::kStreamEnd) {
    state_ = popState();
    return processEmptyScalar(event, token->start);
  }
  if ((token->type == TokenType::kBlockMappingStart || token->type == TokenType::kBlockSequenceStart) &&
      token->start.line == documentStartLine_) {
    // A block collection cannot start on the line of "---".
    deferFailure("did not find expected node content", token->start, token->start);
  }
  return parseNode(event, true, false);
}

bool Parser::parseDocumentEnd(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  Mark start = token->start;
  Mark end = token->start;
  bool implicit = true;
  if (token->type == TokenType::kDocumentEnd) {
    end = token->end;
    endLine_ = token->end.line;
    skip();
    implicit = false;
    explicitEnd_ = true;
  }
  // Content after an implicit end fails the reading at the next document's start, as the
  // reference's does, before a failure kept for this document's end.
  bool contentFollows = implicit && token->type != TokenType::kVersionDirective &&
                        token->type != TokenType::kTagDirective && token->type != TokenType::kReservedDirective &&
                        token->type != TokenType::kDocumentStart && token->type != TokenType::kStreamEnd;
  if (!contentFollows && !scanner_.RaiseDeferred(start.index)) return false;
  if (implicit && (token->type == TokenType::kVersionDirective || token->type == TokenType::kTagDirective ||
                   token->type == TokenType::kReservedDirective)) {
    // Directives start a new document only after an explicit end of the one before.
    deferFailure("did not find expected <document end>", token->start, token->start);
  }
  tagDirectives_.clear();
  state_ = State::kDocumentStart;
  event.type = EventType::kDocumentEnd;
  event.start = start;
  event.end = end;
  event.implicit = implicit;
  setEventComments(event);
  if (!event.headComment.empty() && event.footComment.empty()) {
    event.footComment = std::move(event.headComment);
    event.headComment.clear();
  }
  return true;
}

bool Parser::parseNode(Event& event, bool block, bool indentlessSequence) {
  Token* token = peek();
  if (token == nullptr) return false;
  documentStartLine_ = -1;
  if (token->type == TokenType::kAlias) {
    state_ = popState();
    event.type = EventType::kAlias;
    event.start = token->start;
    event.end = token->end;
    event.anchor = token->value;
    setEventComments(event);
    skip();
    return true;
  }

  Mark start = token->start;
  Mark end = token->start;
  bool tagToken = false;
  std::string tagHandle, tagSuffix, anchor;
  Mark tagMark;
  bool hasAnchor = false;
  // Properties must sit on one line with each other, or be followed by a break before the content.
  if (token->type == TokenType::kAnchor) {
    anchor = token->value;
    hasAnchor = true;
    start = token->start;
    end = token->end;
    skip();
    token = peek();
    if (token == nullptr) return false;
    if (token->type == TokenType::kTag) {
      tagToken = true;
      tagHandle = token->value;
      tagSuffix = token->suffix;
      tagMark = token->start;
      end = token->end;
      skip();
      token = peek();
      if (token == nullptr) return false;
    }
  } else if (token->type == TokenType::kTag) {
    tagToken = true;
    tagHandle = token->value;
    tagSuffix = token->suffix;
    start = token->start;
    tagMark = token->start;
    end = token->end;
    skip();
    token = peek();
    if (token == nullptr) return false;
    if (token->type == TokenType::kAnchor) {
      anchor = token->value;
      hasAnchor = true;
      end = token->end;
      skip();
      token = peek();
      if (token == nullptr) return false;
    }
  }

  if (!block && (hasAnchor || tagToken) && !states_.empty() && token->type == TokenType::kScalar &&
      token->style == ScalarStyle::kPlain && !token->value.empty() && token->value[0] == '?') {
    // The reference takes the '?' for a key indicator: the properties stand on an empty node, and
    // the collection wants a ',' or its end there.
    State in = states_.back();
    bool mapping = in == State::kFlowMappingKey || in == State::kFlowMappingValue || in == State::kFlowMappingEmptyValue;
    noteReferenceFailure(mapping ? "while parsing a flow mapping" : "while parsing a flow sequence", marks_.back(),
                         mapping ? "did not find expected ',' or '}'" : "did not find expected ',' or ']'", token->start);
  }
  std::string tag;
  if (tagToken) {
    if (tagHandle.empty()) {
      tag = std::move(tagSuffix);
    } else {
      bool found = false;
      for (const TagDirective& d : tagDirectives_) {
        if (d.handle == tagHandle) {
          tag = d.prefix + tagSuffix;
          found = true;
          break;
        }
      }
      if (!found || tag.empty()) {
        return failContext("while parsing a node", start, "found undefined tag handle", tagMark);
      }
    }
  }

  bool hasProperties = hasAnchor || tagToken;
  if (hasProperties && (token->type == TokenType::kBlockMappingStart || token->type == TokenType::kBlockSequenceStart ||
                        (indentlessSequence && token->type == TokenType::kBlockEntry)) &&
      token->start.line == end.line) {
    // Properties of a block collection stand on a line of their own.
    deferFailure("did not find expected node content", start, token->start);
  }

  if (indentlessSequence && token->type == TokenType::kBlockEntry) {
    end = token->end;
    state_ = State::kIndentlessSequenceEntry;
    event.type = EventType::kSequenceStart;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    return true;
  }
  if (token->type == TokenType::kScalar) {
    end = token->end;
    state_ = popState();
    event.type = EventType::kScalar;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    event.value = std::move(token->value);  // the token is passed over just below
    event.style = token->style;
    setEventComments(event);
    skip();
    return true;
  }
  if (token->type == TokenType::kFlowSequenceStart) {
    end = token->end;
    state_ = State::kFlowSequenceFirstEntry;
    event.type = EventType::kSequenceStart;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    event.flow = true;
    setEventComments(event);
    return true;
  }
  if (token->type == TokenType::kFlowMappingStart) {
    end = token->end;
    state_ = State::kFlowMappingFirstKey;
    event.type = EventType::kMappingStart;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    event.flow = true;
    setEventComments(event);
    return true;
  }
  if (block && token->type == TokenType::kBlockSequenceStart) {
    end = token->end;
    state_ = State::kBlockSequenceFirstEntry;
    event.type = EventType::kSequenceStart;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    if (hasStemComment_) {
      event.headComment = std::move(stemComment_);
      stemComment_.clear();
      hasStemComment_ = false;
    }
    return true;
  }
  if (block && token->type == TokenType::kBlockMappingStart) {
    end = token->end;
    state_ = State::kBlockMappingFirstKey;
    event.type = EventType::kMappingStart;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    if (hasStemComment_) {
      event.headComment = std::move(stemComment_);
      stemComment_.clear();
      hasStemComment_ = false;
    }
    return true;
  }
  if (hasProperties) {
    state_ = popState();
    event.type = EventType::kScalar;
    event.start = start;
    event.end = end;
    event.anchor = std::move(anchor);
    event.tag = std::move(tag);
    event.style = ScalarStyle::kPlain;
    return true;
  }
  return failContext(block ? "while parsing a block node" : "while parsing a flow node", start,
                     "did not find expected node content", token->start);
}

void Parser::splitStemComment(size_t stemLength) {
  if (stemLength == 0) return;
  Token* token = peek();
  if (token == nullptr ||
      (token->type != TokenType::kBlockSequenceStart && token->type != TokenType::kBlockMappingStart)) {
    return;
  }
  stemComment_ = headComment_.substr(0, stemLength);
  hasStemComment_ = true;
  if (headComment_.size() == stemLength) {
    headComment_.clear();
  } else {
    headComment_ = headComment_.substr(stemLength + 1);
  }
}

bool Parser::parseBlockSequenceEntry(Event& event, bool first) {
  if (first) {
    Token* token = peek();
    if (token == nullptr) return false;
    marks_.push_back(token->start);
    skip();
  }
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type == TokenType::kBlockEntry) {
    Mark mark = token->end;
    size_t priorHeadLength = headComment_.size();
    skip();
    splitStemComment(priorHeadLength);
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kBlockEntry && token->type != TokenType::kBlockEnd) {
      states_.push_back(State::kBlockSequenceEntry);
      return parseNode(event, true, false);
    }
    state_ = State::kBlockSequenceEntry;
    return processEmptyScalar(event, mark);
  }
  if (token->type == TokenType::kBlockEnd) {
    state_ = popState();
    marks_.pop_back();
    event.type = EventType::kSequenceEnd;
    event.start = token->start;
    event.end = token->end;
    skip();
    return true;
  }
  Mark contextMark = marks_.back();
  marks_.pop_back();
  return failContext("while parsing a block collection", contextMark, "did not find expected '-' indicator",
                     token->start);
}

bool Parser::parseIndentlessSequenceEntry(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type == TokenType::kBlockEntry) {
    Mark mark = token->end;
    size_t priorHeadLength = headComment_.size();
    skip();
    splitStemComment(priorHeadLength);
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kBlockEntry && token->type != TokenType::kKey &&
        token->type != TokenType::kValue && token->type != TokenType::kBlockEnd) {
      states_.push_back(State::kIndentlessSequenceEntry);
      return parseNode(event, true, false);
    }
    state_ = State::kIndentlessSequenceEntry;
    return processEmptyScalar(event, mark);
  }
  state_ = popState();
  event.type = EventType::kSequenceEnd;
  event.start = token->start;
  event.end = token->start;
  return true;
}

bool Parser::parseBlockMappingKey(Event& event, bool first) {
  if (first) {
    Token* token = peek();
    if (token == nullptr) return false;
    marks_.push_back(token->start);
    skip();
  }
  Token* token = peek();
  if (token == nullptr) return false;
  if (!tailComment_.empty()) {
    event.type = EventType::kTailComment;
    event.start = token->start;
    event.end = token->end;
    event.footComment = std::move(tailComment_);
    tailComment_.clear();
    return true;
  }
  if (token->type == TokenType::kKey) {
    Mark mark = token->end;
    skip();
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kKey && token->type != TokenType::kValue && token->type != TokenType::kBlockEnd) {
      states_.push_back(State::kBlockMappingValue);
      return parseNode(event, true, true);
    }
    state_ = State::kBlockMappingValue;
    return processEmptyScalar(event, mark);
  }
  if (token->type == TokenType::kValue) {
    // A value with no key: the key is empty.
    noteReferenceFailure("while parsing a block mapping", marks_.back(), "did not find expected key", token->start);
    state_ = State::kBlockMappingValue;
    return processEmptyScalar(event, token->start);
  }
  if (token->type == TokenType::kBlockEnd) {
    state_ = popState();
    marks_.pop_back();
    event.type = EventType::kMappingEnd;
    event.start = token->start;
    event.end = token->end;
    setEventComments(event);
    skip();
    return true;
  }
  Mark contextMark = marks_.back();
  marks_.pop_back();
  return failContext("while parsing a block mapping", contextMark, "did not find expected key", token->start);
}

bool Parser::parseBlockMappingValue(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type == TokenType::kValue) {
    Mark mark = token->end;
    skip();
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kKey && token->type != TokenType::kValue && token->type != TokenType::kBlockEnd) {
      states_.push_back(State::kBlockMappingKey);
      return parseNode(event, true, true);
    }
    state_ = State::kBlockMappingKey;
    return processEmptyScalar(event, mark);
  }
  state_ = State::kBlockMappingKey;
  return processEmptyScalar(event, token->start);
}

bool Parser::parseFlowSequenceEntry(Event& event, bool first) {
  if (first) {
    Token* token = peek();
    if (token == nullptr) return false;
    marks_.push_back(token->start);
    skip();
  }
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type != TokenType::kFlowSequenceEnd) {
    if (!first) {
      if (token->type == TokenType::kFlowEntry) {
        skip();
        token = peek();
        if (token == nullptr) return false;
      } else {
        Mark contextMark = marks_.back();
        marks_.pop_back();
        return failContext("while parsing a flow sequence", contextMark, "did not find expected ',' or ']'",
                           token->start);
      }
    }
    if (token->type == TokenType::kKey) {
      state_ = State::kFlowSequenceEntryMappingKey;
      event.type = EventType::kMappingStart;
      event.start = token->start;
      event.end = token->end;
      event.implicit = true;
      event.flow = true;
      skip();
      return true;
    }
    if (token->type == TokenType::kValue) {
      // A single pair with an empty key.
      noteReferenceFailure("while parsing a flow node", token->start, "did not find expected node content", token->start);
      state_ = State::kFlowSequenceEntryMappingEmptyKey;
      event.type = EventType::kMappingStart;
      event.start = token->start;
      event.end = token->end;
      event.implicit = true;
      event.flow = true;
      return true;
    }
    if (token->type != TokenType::kFlowSequenceEnd) {
      states_.push_back(State::kFlowSequenceEntry);
      return parseNode(event, false, false);
    }
  }
  state_ = popState();
  marks_.pop_back();
  event.type = EventType::kSequenceEnd;
  event.start = token->start;
  event.end = token->end;
  setEventComments(event);
  skip();
  return true;
}

bool Parser::parseFlowSequenceEntryMappingKey(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type != TokenType::kValue && token->type != TokenType::kFlowEntry &&
      token->type != TokenType::kFlowSequenceEnd) {
    states_.push_back(State::kFlowSequenceEntryMappingValue);
    return parseNode(event, false, false);
  }
  // The reference passes over the token after an empty key, and then wants a ',' or ']' where the
  // next node stands.
  if (const Token* after = scanner_.PeekSecond(); after != nullptr) {
    TokenType t = after->type;
    bool node = t != TokenType::kFlowEntry && t != TokenType::kValue && t != TokenType::kFlowSequenceEnd &&
                t != TokenType::kFlowMappingEnd;
    if (node && !(token->type == TokenType::kValue && t == TokenType::kStreamEnd)) {
      noteReferenceFailure("while parsing a flow sequence", marks_.back(), "did not find expected ',' or ']'",
                           after->start);
    }
  }
  state_ = State::kFlowSequenceEntryMappingValue;
  return processEmptyScalar(event, token->type == TokenType::kValue ? token->start : token->end);
}

bool Parser::parseFlowSequenceEntryMappingValue(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  // An empty value stands where its ':' does (in a flow mapping, at the token after it).
  Mark mark = token->start;
  if (token->type == TokenType::kValue) {
    skip();
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kFlowEntry && token->type != TokenType::kFlowSequenceEnd) {
      noteFlowKeyIndicator(*token);
      states_.push_back(State::kFlowSequenceEntryMappingEnd);
      return parseNode(event, false, false);
    }
  }
  state_ = State::kFlowSequenceEntryMappingEnd;
  return processEmptyScalar(event, mark);
}

bool Parser::parseFlowSequenceEntryMappingEnd(Event& event) {
  Token* token = peek();
  if (token == nullptr) return false;
  state_ = State::kFlowSequenceEntry;
  event.type = EventType::kMappingEnd;
  event.start = token->start;
  event.end = token->start;
  return true;
}

bool Parser::parseFlowMappingKey(Event& event, bool first) {
  if (first) {
    Token* token = peek();
    if (token == nullptr) return false;
    marks_.push_back(token->start);
    skip();
  }
  Token* token = peek();
  if (token == nullptr) return false;
  if (token->type != TokenType::kFlowMappingEnd) {
    if (!first) {
      if (token->type == TokenType::kFlowEntry) {
        skip();
        token = peek();
        if (token == nullptr) return false;
      } else {
        Mark contextMark = marks_.back();
        marks_.pop_back();
        return failContext("while parsing a flow mapping", contextMark, "did not find expected ',' or '}'",
                           token->start);
      }
    }
    if (token->type == TokenType::kKey) {
      skip();
      token = peek();
      if (token == nullptr) return false;
      if (token->type != TokenType::kValue && token->type != TokenType::kFlowEntry &&
          token->type != TokenType::kFlowMappingEnd) {
        noteFlowKeyIndicator(*token);
        states_.push_back(State::kFlowMappingValue);
        return parseNode(event, false, false);
      }
      state_ = State::kFlowMappingValue;
      return processEmptyScalar(event, token->start);
    }
    if (token->type == TokenType::kValue) {
      noteReferenceFailure("while parsing a flow node", token->start, "did not find expected node content", token->start);
      state_ = State::kFlowMappingValue;
      return processEmptyScalar(event, token->start);
    }
    if (token->type != TokenType::kFlowMappingEnd) {
      states_.push_back(State::kFlowMappingEmptyValue);
      return parseNode(event, false, false);
    }
  }
  state_ = popState();
  marks_.pop_back();
  event.type = EventType::kMappingEnd;
  event.start = token->start;
  event.end = token->end;
  setEventComments(event);
  skip();
  return true;
}

bool Parser::parseFlowMappingValue(Event& event, bool empty) {
  Token* token = peek();
  if (token == nullptr) return false;
  if (empty) {
    state_ = State::kFlowMappingKey;
    return processEmptyScalar(event, token->start);
  }
  if (token->type == TokenType::kValue) {
    skip();
    token = peek();
    if (token == nullptr) return false;
    if (token->type != TokenType::kFlowEntry && token->type != TokenType::kFlowMappingEnd) {
      noteFlowKeyIndicator(*token);
      states_.push_back(State::kFlowMappingKey);
      return parseNode(event, false, false);
    }
  }
  state_ = State::kFlowMappingKey;
  return processEmptyScalar(event, token->start);
}

bool Parser::processEmptyScalar(Event& event, Mark mark) {
  event = Event{};
  event.type = EventType::kScalar;
  event.start = mark;
  event.end = mark;
  event.style = ScalarStyle::kPlain;
  return true;
}

bool Parser::processDirectives(bool& hasVersion) {
  hasVersion = false;
  Token* token = peek();
  if (token == nullptr) return false;
  for (;;) {
    if (token->type == TokenType::kVersionDirective) {
      if (hasVersion) return fail("found duplicate %YAML directive", token->start);
      if (token->major != 1) return fail("found incompatible YAML document", token->start);
      if (token->minor != 1) {
        // Read on as YAML 1.2; the reference stops here.
        noteReferenceFailure(nullptr, Mark{}, "found incompatible YAML document", token->start);
      }
      hasVersion = true;
    } else if (token->type == TokenType::kTagDirective) {
      if (!appendTagDirective(TagDirective{token->value, token->suffix}, false, token->start)) return false;
    } else if (token->type != TokenType::kReservedDirective) {
      break;
    }
    skip();
    token = peek();
    if (token == nullptr) return false;
  }
  if (!appendTagDirective(TagDirective{"!", "!"}, true, token->start)) return false;
  if (!appendTagDirective(TagDirective{"!!", "tag:yaml.org,2002:"}, true, token->start)) return false;
  return true;
}

bool Parser::appendTagDirective(const TagDirective& value, bool allowDuplicates, Mark mark) {
  for (const TagDirective& d : tagDirectives_) {
    if (d.handle == value.handle) {
      if (allowDuplicates) return true;
      return fail("found duplicate %TAG directive", mark);
    }
  }
  tagDirectives_.push_back(value);
  return true;
}

}  // namespace vorlane::yaml::detail
