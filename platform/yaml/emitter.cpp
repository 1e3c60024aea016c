#include "platform/yaml/emitter.h"

#include <utility>

namespace vorlane::yaml::emit {
namespace {

// Byte i of s, or 0 past its end: the character tests below look a few bytes ahead, and a text
// ends as if a NUL followed it.
unsigned char at(const std::string& s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

bool isAlpha(const std::string& s, size_t i) {
  unsigned char c = at(s, i);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-';
}
bool isPrintable(const std::string& s, size_t i) {
  unsigned char c = at(s, i), d = at(s, i + 1), e = at(s, i + 2);
  return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c == 0xC2 && d >= 0xA0) || (c > 0xC2 && c < 0xED) ||
         (c == 0xED && d < 0xA0) || c == 0xEE ||
         (c == 0xEF && !(d == 0xBB && e == 0xBF) && !(d == 0xBF && (e == 0xBE || e == 0xBF)));
}
// The reference tests the text's first three bytes here whatever the position, so a text that
// starts with a byte-order mark is escaped all through when double-quoted.
bool startsWithBom(const std::string& s) { return at(s, 0) == 0xEF && at(s, 1) == 0xBB && at(s, 2) == 0xBF; }
bool isSpace(const std::string& s, size_t i) { return at(s, i) == ' '; }
bool isBlank(const std::string& s, size_t i) { return at(s, i) == ' ' || at(s, i) == '\t'; }
bool isBreak(const std::string& s, size_t i) {
  unsigned char c = at(s, i), d = at(s, i + 1), e = at(s, i + 2);
  return c == '\r' || c == '\n' || (c == 0xC2 && d == 0x85) || (c == 0xE2 && d == 0x80 && (e == 0xA8 || e == 0xA9));
}
bool isBlankz(const std::string& s, size_t i) { return isBlank(s, i) || isBreak(s, i) || at(s, i) == 0; }

size_t width(unsigned char b) {
  if ((b & 0x80) == 0x00) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}
// A malformed lead byte still moves on by one, so no loop can stall.
size_t step(const std::string& s, size_t i) {
  size_t w = width(at(s, i));
  return w == 0 ? 1 : w;
}

const char* eventName(EventType t) {
  switch (t) {
    case EventType::kNone: return "none";
    case EventType::kStreamStart: return "stream start";
    case EventType::kStreamEnd: return "stream end";
    case EventType::kDocumentStart: return "document start";
    case EventType::kDocumentEnd: return "document end";
    case EventType::kAlias: return "alias";
    case EventType::kScalar: return "scalar";
    case EventType::kSequenceStart: return "sequence start";
    case EventType::kSequenceEnd: return "sequence end";
    case EventType::kMappingStart: return "mapping start";
    case EventType::kMappingEnd: return "mapping end";
  }
  return "none";
}

constexpr std::string_view kYamlTagPrefix = "tag:yaml.org,2002:";

}  // namespace

Emitter::Emitter(int bestIndent) : bestIndent_(bestIndent) {}

Error Emitter::Emit(Event event) {
  events_.push_back(std::move(event));
  while (!needMoreEvents()) {
    const Event& e = events_[head_];
    if (Error err = analyzeEvent(e)) return err;
    if (Error err = stateMachine(e)) return err;
    ++head_;
  }
  if (head_ == events_.size()) {
    events_.clear();
    head_ = 0;
  }
  return {};
}

// A collection start waits for a few more events so that empty collections and simple keys can
// be recognised.
bool Emitter::needMoreEvents() const {
  if (head_ == events_.size()) return true;
  size_t accumulate;
  switch (events_[head_].type) {
    case EventType::kDocumentStart: accumulate = 1; break;
    case EventType::kSequenceStart: accumulate = 2; break;
    case EventType::kMappingStart: accumulate = 3; break;
    default: return false;
  }
  if (events_.size() - head_ > accumulate) return false;
  int level = 0;
  for (size_t i = head_; i < events_.size(); ++i) {
    switch (events_[i].type) {
      case EventType::kStreamStart:
      case EventType::kDocumentStart:
      case EventType::kSequenceStart:
      case EventType::kMappingStart: ++level; break;
      case EventType::kStreamEnd:
      case EventType::kDocumentEnd:
      case EventType::kSequenceEnd:
      case EventType::kMappingEnd: --level; break;
      default: break;
    }
    if (level == 0) return false;
  }
  return true;
}

void Emitter::increaseIndent(bool flow) {
  indents_.push_back(indent_);
  if (indent_ < 0) {
    indent_ = flow ? bestIndent_ : 0;
  } else if (!states_.empty() && states_.back() == State::kBlockSequenceItem) {
    // The first level inside a sequence item only skips the "- " indicator.
    indent_ += 2;
  } else {
    indent_ = bestIndent_ * ((indent_ + bestIndent_) / bestIndent_);
  }
}

void Emitter::popIndent() {
  indent_ = indents_.back();
  indents_.pop_back();
}

void Emitter::popState() {
  state_ = states_.back();
  states_.pop_back();
}

Error Emitter::stateMachine(const Event& e) {
  switch (state_) {
    case State::kStreamStart: return emitStreamStart(e);
    case State::kFirstDocumentStart: return emitDocumentStart(e, true);
    case State::kDocumentStart: return emitDocumentStart(e, false);
    case State::kDocumentContent: return emitDocumentContent(e);
    case State::kDocumentEnd: return emitDocumentEnd(e);
    case State::kFlowSequenceFirstItem: return emitFlowSequenceItem(e, true, false);
    case State::kFlowSequenceTrailItem: return emitFlowSequenceItem(e, false, true);
    case State::kFlowSequenceItem: return emitFlowSequenceItem(e, false, false);
    case State::kFlowMappingFirstKey: return emitFlowMappingKey(e, true, false);
    case State::kFlowMappingTrailKey: return emitFlowMappingKey(e, false, true);
    case State::kFlowMappingKey: return emitFlowMappingKey(e, false, false);
    case State::kFlowMappingSimpleValue: return emitFlowMappingValue(e, true);
    case State::kFlowMappingValue: return emitFlowMappingValue(e, false);
    case State::kBlockSequenceFirstItem: return emitBlockSequenceItem(e, true);
    case State::kBlockSequenceItem: return emitBlockSequenceItem(e, false);
    case State::kBlockMappingFirstKey: return emitBlockMappingKey(e, true);
    case State::kBlockMappingKey: return emitBlockMappingKey(e, false);
    case State::kBlockMappingSimpleValue: return emitBlockMappingValue(e, true);
    case State::kBlockMappingValue: return emitBlockMappingValue(e, false);
    case State::kEnd: return New("expected nothing after STREAM-END");
  }
  return New("invalid emitter state");
}

Error Emitter::emitStreamStart(const Event& e) {
  if (e.type != EventType::kStreamStart) return New("expected STREAM-START");
  if (bestIndent_ < 2 || bestIndent_ > 9) bestIndent_ = 2;
  indent_ = -1;
  line_ = 0;
  column_ = 0;
  whitespace_ = true;
  indention_ = true;
  footIndent_ = -1;
  state_ = State::kFirstDocumentStart;
  return {};
}

Error Emitter::emitDocumentStart(const Event& e, bool first) {
  if (e.type == EventType::kDocumentStart) {
    bool implicit = e.implicit && first;
    if (!implicit) {
      writeIndent();
      writeIndicator("---", true, false, false);
      writeIndent();
    }
    if (!headComment_.empty()) {
      processHeadComment();
      putBreak();
    }
    state_ = State::kDocumentContent;
    return {};
  }
  if (e.type == EventType::kStreamEnd) {
    if (openEnded_) {
      writeIndicator("...", true, false, false);
      writeIndent();
    }
    state_ = State::kEnd;
    return {};
  }
  return New("expected DOCUMENT-START or STREAM-END");
}

Error Emitter::emitDocumentContent(const Event& e) {
  states_.push_back(State::kDocumentEnd);
  processHeadComment();
  if (Error err = emitNode(e, true, false, false, false)) return err;
  processLineComment();
  processFootComment();
  return {};
}

Error Emitter::emitDocumentEnd(const Event& e) {
  if (e.type != EventType::kDocumentEnd) return New("expected DOCUMENT-END");
  // A document's foot comment is always set apart from its content by a blank line.
  footIndent_ = 0;
  processFootComment();
  footIndent_ = -1;
  writeIndent();
  if (!e.implicit) {
    writeIndicator("...", true, false, false);
    writeIndent();
  }
  state_ = State::kDocumentStart;
  return {};
}

Error Emitter::emitFlowSequenceItem(const Event& e, bool first, bool trail) {
  if (first) {
    writeIndicator("[", true, true, false);
    increaseIndent(true);
    ++flowLevel_;
  }
  if (e.type == EventType::kSequenceEnd) {
    --flowLevel_;
    popIndent();
    if (column_ == 0) writeIndent();
    writeIndicator("]", false, false, false);
    processLineComment();
    processFootComment();
    popState();
    return {};
  }
  if (!first && !trail) writeIndicator(",", false, false, false);
  processHeadComment();
  if (column_ == 0) writeIndent();
  bool comments = !lineComment_.empty() || !footComment_.empty() || !tailComment_.empty();
  states_.push_back(comments ? State::kFlowSequenceTrailItem : State::kFlowSequenceItem);
  if (Error err = emitNode(e, false, true, false, false)) return err;
  if (!lineComment_.empty() || !footComment_.empty() || !tailComment_.empty()) {
    writeIndicator(",", false, false, false);
  }
  processLineComment();
  processFootComment();
  return {};
}

Error Emitter::emitFlowMappingKey(const Event& e, bool first, bool trail) {
  if (first) {
    writeIndicator("{", true, true, false);
    increaseIndent(true);
    ++flowLevel_;
  }
  if (e.type == EventType::kMappingEnd) {
    if ((!headComment_.empty() || !footComment_.empty() || !tailComment_.empty()) && !first && !trail) {
      writeIndicator(",", false, false, false);
    }
    processHeadComment();
    --flowLevel_;
    popIndent();
    writeIndicator("}", false, false, false);
    processLineComment();
    processFootComment();
    popState();
    return {};
  }
  if (!first && !trail) writeIndicator(",", false, false, false);
  processHeadComment();
  if (column_ == 0) writeIndent();
  if (checkSimpleKey()) {
    states_.push_back(State::kFlowMappingSimpleValue);
    return emitNode(e, false, false, true, true);
  }
  writeIndicator("?", true, false, false);
  states_.push_back(State::kFlowMappingValue);
  return emitNode(e, false, false, true, false);
}

Error Emitter::emitFlowMappingValue(const Event& e, bool simple) {
  writeIndicator(":", !simple, false, false);
  bool comments = !lineComment_.empty() || !footComment_.empty() || !tailComment_.empty();
  states_.push_back(comments ? State::kFlowMappingTrailKey : State::kFlowMappingKey);
  if (Error err = emitNode(e, false, false, true, false)) return err;
  if (!lineComment_.empty() || !footComment_.empty() || !tailComment_.empty()) {
    writeIndicator(",", false, false, false);
  }
  processLineComment();
  processFootComment();
  return {};
}

Error Emitter::emitBlockSequenceItem(const Event& e, bool first) {
  if (first) increaseIndent(false);
  if (e.type == EventType::kSequenceEnd) {
    popIndent();
    popState();
    return {};
  }
  processHeadComment();
  writeIndent();
  writeIndicator("-", true, false, true);
  states_.push_back(State::kBlockSequenceItem);
  if (Error err = emitNode(e, false, true, false, false)) return err;
  processLineComment();
  processFootComment();
  return {};
}

Error Emitter::emitBlockMappingKey(const Event& e, bool first) {
  if (first) increaseIndent(false);
  processHeadComment();
  if (e.type == EventType::kMappingEnd) {
    popIndent();
    popState();
    return {};
  }
  writeIndent();
  if (!lineComment_.empty()) {
    // A line comment on a key is kept for the value's line.
    keyLineComment_ = std::move(lineComment_);
    lineComment_.clear();
  }
  if (checkSimpleKey()) {
    states_.push_back(State::kBlockMappingSimpleValue);
    return emitNode(e, false, false, true, true);
  }
  writeIndicator("?", true, false, true);
  states_.push_back(State::kBlockMappingValue);
  return emitNode(e, false, false, true, false);
}

Error Emitter::emitBlockMappingValue(const Event& e, bool simple) {
  if (simple) {
    writeIndicator(":", false, false, false);
  } else {
    writeIndent();
    writeIndicator(":", true, false, true);
  }
  if (!keyLineComment_.empty()) {
    if (e.type == EventType::kScalar) {
      // The scalar takes the key's comment unless it has one of its own (then the key's is lost).
      if (lineComment_.empty()) {
        lineComment_ = std::move(keyLineComment_);
        keyLineComment_.clear();
      }
    } else if ((e.type == EventType::kMappingStart || e.type == EventType::kSequenceStart) && !e.flow) {
      // A block collection follows on the next lines: the comment goes on the key's line now.
      std::swap(lineComment_, keyLineComment_);
      processLineComment();
      std::swap(lineComment_, keyLineComment_);
    }
  }
  states_.push_back(State::kBlockMappingKey);
  if (Error err = emitNode(e, false, false, true, false)) return err;
  processLineComment();
  processFootComment();
  return {};
}

Error Emitter::emitNode(const Event& e, bool root, bool sequence, bool mapping, bool simpleKey) {
  rootContext_ = root;
  sequenceContext_ = sequence;
  mappingContext_ = mapping;
  simpleKeyContext_ = simpleKey;
  switch (e.type) {
    case EventType::kAlias:
      processAnchor();
      popState();
      return {};
    case EventType::kScalar: return emitScalar(e);
    case EventType::kSequenceStart: emitCollectionStart(e, true); return {};
    case EventType::kMappingStart: emitCollectionStart(e, false); return {};
    default:
      return New(std::string("expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS, but got ") +
                 eventName(e.type));
  }
}

Error Emitter::emitScalar(const Event& e) {
  if (Error err = selectScalarStyle(e)) return err;
  processAnchor();
  processTag();
  increaseIndent(true);
  processScalar();
  popIndent();
  popState();
  return {};
}

void Emitter::emitCollectionStart(const Event& e, bool sequence) {
  processAnchor();
  processTag();
  bool empty = sequence ? checkEmptySequence() : checkEmptyMapping();
  bool flow = flowLevel_ > 0 || e.flow || empty;
  if (sequence) {
    state_ = flow ? State::kFlowSequenceFirstItem : State::kBlockSequenceFirstItem;
  } else {
    state_ = flow ? State::kFlowMappingFirstKey : State::kBlockMappingFirstKey;
  }
}

bool Emitter::checkEmptySequence() const {
  return events_.size() - head_ >= 2 && events_[head_].type == EventType::kSequenceStart &&
         events_[head_ + 1].type == EventType::kSequenceEnd;
}

bool Emitter::checkEmptyMapping() const {
  return events_.size() - head_ >= 2 && events_[head_].type == EventType::kMappingStart &&
         events_[head_ + 1].type == EventType::kMappingEnd;
}

bool Emitter::checkSimpleKey() const {
  size_t length = 0;
  switch (events_[head_].type) {
    case EventType::kAlias: length = anchor_.size(); break;
    case EventType::kScalar:
      if (multiline_) return false;
      length = anchor_.size() + tagHandle_.size() + tagSuffix_.size() + scalarValue_.size();
      break;
    case EventType::kSequenceStart:
      if (!checkEmptySequence()) return false;
      length = anchor_.size() + tagHandle_.size() + tagSuffix_.size();
      break;
    case EventType::kMappingStart:
      if (!checkEmptyMapping()) return false;
      length = anchor_.size() + tagHandle_.size() + tagSuffix_.size();
      break;
    default: return false;
  }
  return length <= 128;
}

Error Emitter::selectScalarStyle(const Event& e) {
  bool noTag = tagHandle_.empty() && tagSuffix_.empty();
  if (noTag && !e.implicit && !e.quotedImplicit) {
    return New("neither tag nor implicit flags are specified");
  }
  ScalarStyle style = e.scalarStyle == ScalarStyle::kAny ? ScalarStyle::kPlain : e.scalarStyle;
  if (simpleKeyContext_ && multiline_) style = ScalarStyle::kDoubleQuoted;
  if (style == ScalarStyle::kPlain) {
    if ((flowLevel_ > 0 && !flowPlainAllowed_) || (flowLevel_ == 0 && !blockPlainAllowed_)) {
      style = ScalarStyle::kSingleQuoted;
    }
    if (scalarValue_.empty() && (flowLevel_ > 0 || simpleKeyContext_)) style = ScalarStyle::kSingleQuoted;
    if (noTag && !e.implicit) style = ScalarStyle::kSingleQuoted;
  }
  if (style == ScalarStyle::kSingleQuoted && !singleQuotedAllowed_) style = ScalarStyle::kDoubleQuoted;
  if ((style == ScalarStyle::kLiteral || style == ScalarStyle::kFolded) &&
      (!blockAllowed_ || flowLevel_ > 0 || simpleKeyContext_)) {
    style = ScalarStyle::kDoubleQuoted;
  }
  if (noTag && !e.quotedImplicit && style != ScalarStyle::kPlain) tagHandle_ = "!";
  style_ = style;
  return {};
}

Error Emitter::analyzeAnchor(const std::string& anchor, bool alias) {
  if (anchor.empty()) {
    return New(alias ? "alias value must not be empty" : "anchor value must not be empty");
  }
  for (size_t i = 0; i < anchor.size(); i += step(anchor, i)) {
    if (!isAlpha(anchor, i)) {
      return New(alias ? "alias value must contain alphanumerical characters only"
                       : "anchor value must contain alphanumerical characters only");
    }
  }
  hasAnchor_ = true;
  anchor_ = anchor;
  anchorIsAlias_ = alias;
  return {};
}

void Emitter::analyzeTag(const std::string& tag) {
  // The default directives: "!" for local tags, "!!" for the YAML core ones.
  if (tag.starts_with('!')) {
    tagHandle_ = "!";
    tagSuffix_ = tag.substr(1);
  } else if (tag.starts_with(kYamlTagPrefix)) {
    tagHandle_ = "!!";
    tagSuffix_ = tag.substr(kYamlTagPrefix.size());
  } else {
    tagSuffix_ = tag;
  }
}

void Emitter::analyzeScalar(const std::string& value) {
  scalarValue_ = value;
  if (value.empty()) {
    multiline_ = false;
    flowPlainAllowed_ = false;
    blockPlainAllowed_ = true;
    singleQuotedAllowed_ = true;
    blockAllowed_ = false;
    return;
  }
  bool blockIndicators = false, flowIndicators = false, lineBreaks = false, specialCharacters = false;
  bool tabCharacters = false, leadingSpace = false, leadingBreak = false, trailingSpace = false;
  bool trailingBreak = false, breakSpace = false, spaceBreak = false;
  bool previousSpace = false, previousBreak = false;

  if (value.starts_with("---") || value.starts_with("...")) {
    blockIndicators = true;
    flowIndicators = true;
  }
  bool precededByWhitespace = true;
  for (size_t i = 0, w = 0; i < value.size(); i += w) {
    w = step(value, i);
    bool followedByWhitespace = i + w >= value.size() || isBlank(value, i + w);
    unsigned char c = at(value, i);
    if (i == 0) {
      switch (c) {
        case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*': case '!':
        case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
          flowIndicators = true;
          blockIndicators = true;
          break;
        case '?': case ':':
          flowIndicators = true;
          if (followedByWhitespace) blockIndicators = true;
          break;
        case '-':
          if (followedByWhitespace) {
            flowIndicators = true;
            blockIndicators = true;
          }
          break;
        default: break;
      }
    } else {
      switch (c) {
        case ',': case '?': case '[': case ']': case '{': case '}': flowIndicators = true; break;
        case ':':
          flowIndicators = true;
          if (followedByWhitespace) blockIndicators = true;
          break;
        case '#':
          if (precededByWhitespace) {
            flowIndicators = true;
            blockIndicators = true;
          }
          break;
        default: break;
      }
    }
    if (c == '\t') {
      tabCharacters = true;
    } else if (!isPrintable(value, i)) {
      specialCharacters = true;
    }
    if (isSpace(value, i)) {
      if (i == 0) leadingSpace = true;
      if (i + w == value.size()) trailingSpace = true;
      if (previousBreak) breakSpace = true;
      previousSpace = true;
      previousBreak = false;
    } else if (isBreak(value, i)) {
      lineBreaks = true;
      if (i == 0) leadingBreak = true;
      if (i + w == value.size()) trailingBreak = true;
      if (previousSpace) spaceBreak = true;
      previousSpace = false;
      previousBreak = true;
    } else {
      previousSpace = false;
      previousBreak = false;
    }
    precededByWhitespace = isBlankz(value, i);
  }

  multiline_ = lineBreaks;
  flowPlainAllowed_ = blockPlainAllowed_ = singleQuotedAllowed_ = blockAllowed_ = true;
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) {
    flowPlainAllowed_ = blockPlainAllowed_ = false;
  }
  if (trailingSpace) blockAllowed_ = false;
  if (breakSpace || spaceBreak || tabCharacters || specialCharacters) {
    flowPlainAllowed_ = blockPlainAllowed_ = singleQuotedAllowed_ = false;
  }
  if (spaceBreak || specialCharacters) blockAllowed_ = false;
  if (lineBreaks) flowPlainAllowed_ = blockPlainAllowed_ = false;
  if (flowIndicators) flowPlainAllowed_ = false;
  if (blockIndicators) blockPlainAllowed_ = false;
}

Error Emitter::analyzeEvent(const Event& e) {
  hasAnchor_ = false;
  anchor_.clear();
  tagHandle_.clear();
  tagSuffix_.clear();
  scalarValue_.clear();
  if (!e.headComment.empty()) headComment_ = e.headComment;
  if (!e.lineComment.empty()) lineComment_ = e.lineComment;
  if (!e.footComment.empty()) footComment_ = e.footComment;
  if (!e.tailComment.empty()) tailComment_ = e.tailComment;
  switch (e.type) {
    case EventType::kAlias: return analyzeAnchor(e.anchor, true);
    case EventType::kScalar:
      if (!e.anchor.empty()) {
        if (Error err = analyzeAnchor(e.anchor, false)) return err;
      }
      if (!e.tag.empty() && !e.implicit && !e.quotedImplicit) analyzeTag(e.tag);
      analyzeScalar(e.value);
      return {};
    case EventType::kSequenceStart:
    case EventType::kMappingStart:
      if (!e.anchor.empty()) {
        if (Error err = analyzeAnchor(e.anchor, false)) return err;
      }
      if (!e.tag.empty() && !e.implicit) analyzeTag(e.tag);
      return {};
    default: return {};
  }
}

void Emitter::processAnchor() {
  if (!hasAnchor_) return;
  writeIndicator(anchorIsAlias_ ? "*" : "&", true, false, false);
  writeAnchor(anchor_);
}

void Emitter::processTag() {
  if (tagHandle_.empty() && tagSuffix_.empty()) return;
  if (!tagHandle_.empty()) {
    writeTagHandle(tagHandle_);
    if (!tagSuffix_.empty()) writeTagContent(tagSuffix_, false);
  } else {
    writeIndicator("!<", true, false, false);
    writeTagContent(tagSuffix_, false);
    writeIndicator(">", false, false, false);
  }
}

void Emitter::processScalar() {
  switch (style_) {
    case ScalarStyle::kAny:
    case ScalarStyle::kPlain: writePlain(scalarValue_, !simpleKeyContext_); return;
    case ScalarStyle::kSingleQuoted: writeSingleQuoted(scalarValue_, !simpleKeyContext_); return;
    case ScalarStyle::kDoubleQuoted: writeDoubleQuoted(scalarValue_); return;
    case ScalarStyle::kLiteral: writeLiteral(scalarValue_); return;
    case ScalarStyle::kFolded: writeFolded(scalarValue_); return;
  }
}

void Emitter::processHeadComment() {
  if (!tailComment_.empty()) {
    writeIndent();
    writeComment(tailComment_);
    tailComment_.clear();
    footIndent_ = indent_ < 0 ? 0 : indent_;
  }
  if (headComment_.empty()) return;
  writeIndent();
  writeComment(headComment_);
  headComment_.clear();
}

void Emitter::processLineComment() {
  if (lineComment_.empty()) return;
  if (!whitespace_) put(' ');
  writeComment(lineComment_);
  lineComment_.clear();
}

void Emitter::processFootComment() {
  if (footComment_.empty()) return;
  writeIndent();
  writeComment(footComment_);
  footComment_.clear();
  footIndent_ = indent_ < 0 ? 0 : indent_;
}

void Emitter::put(char c) {
  out_.push_back(c);
  ++column_;
}

void Emitter::putBreak() {
  out_.push_back('\n');
  column_ = 0;
  ++line_;
  indention_ = true;
}

// One character (all its bytes), counted as one column.
void Emitter::write(const std::string& s, size_t& i) {
  size_t w = step(s, i);
  out_.append(s, i, w);
  ++column_;
  i += w;
}

void Emitter::writeAll(const std::string& s) {
  for (size_t i = 0; i < s.size();) write(s, i);
}

void Emitter::writeBreak(const std::string& s, size_t& i) {
  if (s[i] == '\n') {
    putBreak();
    ++i;
    return;
  }
  write(s, i);
  column_ = 0;
  ++line_;
  indention_ = true;
}

void Emitter::writeIndent() {
  int indent = indent_ < 0 ? 0 : indent_;
  if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) putBreak();
  if (footIndent_ == indent) putBreak();
  while (column_ < indent) put(' ');
  whitespace_ = true;
  footIndent_ = -1;
}

void Emitter::writeIndicator(const std::string& indicator, bool needWhitespace, bool isWhitespace,
                             bool isIndention) {
  if (needWhitespace && !whitespace_) put(' ');
  writeAll(indicator);
  whitespace_ = isWhitespace;
  indention_ = indention_ && isIndention;
  openEnded_ = false;
}

void Emitter::writeAnchor(const std::string& value) {
  writeAll(value);
  whitespace_ = false;
  indention_ = false;
}

void Emitter::writeTagHandle(const std::string& value) {
  if (!whitespace_) put(' ');
  writeAll(value);
  whitespace_ = false;
  indention_ = false;
}

void Emitter::writeTagContent(const std::string& value, bool needWhitespace) {
  if (needWhitespace && !whitespace_) put(' ');
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < value.size();) {
    unsigned char c = at(value, i);
    bool keep = isAlpha(value, i);
    switch (c) {
      case ';': case '/': case '?': case ':': case '@': case '&': case '=': case '+': case '$':
      case ',': case '_': case '.': case '~': case '*': case '\'': case '(': case ')': case '[':
      case ']': keep = true; break;
      default: break;
    }
    if (keep) {
      write(value, i);
      continue;
    }
    // Anything else is percent-escaped byte by byte.
    size_t w = step(value, i);
    for (size_t k = 0; k < w && i < value.size(); ++k, ++i) {
      unsigned char octet = at(value, i);
      put('%');
      put(kHex[octet >> 4]);
      put(kHex[octet & 0x0F]);
    }
  }
  whitespace_ = false;
  indention_ = false;
}

void Emitter::writePlain(const std::string& value, bool allowBreaks) {
  (void)allowBreaks;  // lines are never folded at an unlimited width
  if (!value.empty() && !whitespace_) put(' ');
  bool breaks = false;
  for (size_t i = 0; i < value.size();) {
    if (isSpace(value, i)) {
      write(value, i);
    } else if (isBreak(value, i)) {
      if (!breaks && value[i] == '\n') putBreak();
      writeBreak(value, i);
      breaks = true;
    } else {
      if (breaks) writeIndent();
      write(value, i);
      indention_ = false;
      breaks = false;
    }
  }
  if (!value.empty()) whitespace_ = false;
  indention_ = false;
  if (rootContext_) openEnded_ = true;
}

void Emitter::writeSingleQuoted(const std::string& value, bool allowBreaks) {
  (void)allowBreaks;
  writeIndicator("'", true, false, false);
  bool breaks = false;
  for (size_t i = 0; i < value.size();) {
    if (isSpace(value, i)) {
      write(value, i);
    } else if (isBreak(value, i)) {
      if (!breaks && value[i] == '\n') putBreak();
      writeBreak(value, i);
      breaks = true;
    } else {
      if (breaks) writeIndent();
      if (value[i] == '\'') put('\'');
      write(value, i);
      indention_ = false;
      breaks = false;
    }
  }
  writeIndicator("'", false, false, false);
  whitespace_ = false;
  indention_ = false;
}

void Emitter::writeDoubleQuoted(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  writeIndicator("\"", true, false, false);
  bool bom = startsWithBom(value);
  for (size_t i = 0; i < value.size();) {
    unsigned char c = at(value, i);
    if (!isPrintable(value, i) || bom || isBreak(value, i) || c == '"' || c == '\\') {
      size_t w = width(c);
      uint32_t v = 0;
      switch (w) {
        case 1: v = c & 0x7F; break;
        case 2: v = c & 0x1F; break;
        case 3: v = c & 0x0F; break;
        case 4: v = c & 0x07; break;
        default: w = 1; break;  // not a lead byte: written as its own escape
      }
      for (size_t k = 1; k < w; ++k) v = (v << 6) + (at(value, i + k) & 0x3F);
      i += w;
      put('\\');
      switch (v) {
        case 0x00: put('0'); break;
        case 0x07: put('a'); break;
        case 0x08: put('b'); break;
        case 0x09: put('t'); break;
        case 0x0A: put('n'); break;
        case 0x0B: put('v'); break;
        case 0x0C: put('f'); break;
        case 0x0D: put('r'); break;
        case 0x1B: put('e'); break;
        case 0x22: put('"'); break;
        case 0x5C: put('\\'); break;
        case 0x85: put('N'); break;
        case 0xA0: put('_'); break;
        case 0x2028: put('L'); break;
        case 0x2029: put('P'); break;
        default: {
          int digits;
          if (v <= 0xFF) {
            put('x');
            digits = 2;
          } else if (v <= 0xFFFF) {
            put('u');
            digits = 4;
          } else {
            put('U');
            digits = 8;
          }
          for (int k = (digits - 1) * 4; k >= 0; k -= 4) put(kHex[(v >> k) & 0x0F]);
        }
      }
    } else {
      write(value, i);
    }
  }
  writeIndicator("\"", false, false, false);
  whitespace_ = false;
  indention_ = false;
}

void Emitter::writeBlockHints(const std::string& value) {
  if (isSpace(value, 0) || isBreak(value, 0)) {
    writeIndicator(std::string(1, static_cast<char>('0' + bestIndent_)), false, false, false);
  }
  openEnded_ = false;
  char chomp = 0;
  if (value.empty()) {
    chomp = '-';
  } else {
    size_t i = value.size() - 1;
    while (i > 0 && (at(value, i) & 0xC0) == 0x80) --i;
    if (!isBreak(value, i)) {
      chomp = '-';
    } else if (i == 0) {
      chomp = '+';
      openEnded_ = true;
    } else {
      --i;
      while (i > 0 && (at(value, i) & 0xC0) == 0x80) --i;
      if (isBreak(value, i)) {
        chomp = '+';
        openEnded_ = true;
      }
    }
  }
  if (chomp != 0) writeIndicator(std::string(1, chomp), false, false, false);
}

// Without a line comment the header line is still open; a leading line break of the text would
// only close it and be lost on reading (the reference writes "|2-\n  x" for "\nx"), so the header
// gets its own break first.
void Emitter::endHeaderBeforeLeadingBreak(const std::string& value) {
  if (isBreak(value, 0) && !indention_) putBreak();
}

void Emitter::writeLiteral(const std::string& value) {
  writeIndicator("|", true, false, false);
  writeBlockHints(value);
  processLineComment();
  endHeaderBeforeLeadingBreak(value);
  whitespace_ = true;
  bool breaks = true;
  for (size_t i = 0; i < value.size();) {
    if (isBreak(value, i)) {
      writeBreak(value, i);
      breaks = true;
    } else {
      if (breaks) writeIndent();
      write(value, i);
      indention_ = false;
      breaks = false;
    }
  }
}

void Emitter::writeFolded(const std::string& value) {
  writeIndicator(">", true, false, false);
  writeBlockHints(value);
  processLineComment();
  endHeaderBeforeLeadingBreak(value);
  whitespace_ = true;
  bool breaks = true, leadingSpaces = true;
  for (size_t i = 0; i < value.size();) {
    if (isBreak(value, i)) {
      if (!breaks && !leadingSpaces && value[i] == '\n') {
        // The reference looks for the next content from the start of the text, not from here:
        // kept, so that the output stays the same.
        size_t k = 0;
        while (isBreak(value, k)) k += step(value, k);
        if (!isBlankz(value, k)) putBreak();
      }
      writeBreak(value, i);
      breaks = true;
    } else {
      if (breaks) {
        writeIndent();
        leadingSpaces = isBlank(value, i);
      }
      write(value, i);
      indention_ = false;
      breaks = false;
    }
  }
}

void Emitter::writeComment(const std::string& comment) {
  bool breaks = false, pound = false;
  for (size_t i = 0; i < comment.size();) {
    if (isBreak(comment, i)) {
      writeBreak(comment, i);
      breaks = true;
      pound = false;
    } else {
      if (breaks) writeIndent();
      if (!pound) {
        if (comment[i] != '#') {
          put('#');
          put(' ');
        }
        pound = true;
      }
      write(comment, i);
      indention_ = false;
      breaks = false;
    }
  }
  if (!breaks) putBreak();
  whitespace_ = true;
}

}  // namespace vorlane::yaml::emit
