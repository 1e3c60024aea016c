#pragma once

// The event-driven writer below the Encoder. It follows libyaml's emitter as gopkg.in/yaml.v3
// changed it (regular indentation, comments): a queue of events with a little look-ahead and a
// state machine that writes each one. Only what node trees need is here: no directives, no
// canonical mode, no line folding (the reference writes with an unlimited line width).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/error.h"

// The emitter's events differ from the parser's, so they live in a namespace of their own.
namespace vorlane::yaml::emit {

enum class EventType : uint8_t {
  kNone,
  kStreamStart,
  kStreamEnd,
  kDocumentStart,
  kDocumentEnd,
  kAlias,
  kScalar,
  kSequenceStart,
  kSequenceEnd,
  kMappingStart,
  kMappingEnd,
};

enum class ScalarStyle : uint8_t { kAny, kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

struct Event {
  EventType type = EventType::kNone;
  std::string anchor;  // an alias's target name, or the anchor a node declares
  std::string tag;     // full tag ("tag:yaml.org,2002:str", "!local")
  std::string value;
  bool implicit = false;         // the tag may be left out (plain scalars, collections)
  bool quotedImplicit = false;   // the tag may be left out of a quoted scalar
  ScalarStyle scalarStyle = ScalarStyle::kAny;
  bool flow = false;  // collection start: flow style
  std::string headComment, lineComment, footComment, tailComment;
};

class Emitter {
 public:
  explicit Emitter(int bestIndent);

  // Queues the event and writes what the look-ahead allows. An error is the reference's problem
  // text, without the "yaml: " prefix.
  Error Emit(Event event);

  std::string& Output() { return out_; }
  void ClearOpenEnded() { openEnded_ = false; }

 private:
  enum class State : uint8_t {
    kStreamStart,
    kFirstDocumentStart,
    kDocumentStart,
    kDocumentContent,
    kDocumentEnd,
    kFlowSequenceFirstItem,
    kFlowSequenceTrailItem,
    kFlowSequenceItem,
    kFlowMappingFirstKey,
    kFlowMappingTrailKey,
    kFlowMappingKey,
    kFlowMappingSimpleValue,
    kFlowMappingValue,
    kBlockSequenceFirstItem,
    kBlockSequenceItem,
    kBlockMappingFirstKey,
    kBlockMappingKey,
    kBlockMappingSimpleValue,
    kBlockMappingValue,
    kEnd,
  };

  bool needMoreEvents() const;
  Error analyzeEvent(const Event& e);
  Error stateMachine(const Event& e);

  Error emitStreamStart(const Event& e);
  Error emitDocumentStart(const Event& e, bool first);
  Error emitDocumentContent(const Event& e);
  Error emitDocumentEnd(const Event& e);
  Error emitFlowSequenceItem(const Event& e, bool first, bool trail);
  Error emitFlowMappingKey(const Event& e, bool first, bool trail);
  Error emitFlowMappingValue(const Event& e, bool simple);
  Error emitBlockSequenceItem(const Event& e, bool first);
  Error emitBlockMappingKey(const Event& e, bool first);
  Error emitBlockMappingValue(const Event& e, bool simple);
  Error emitNode(const Event& e, bool root, bool sequence, bool mapping, bool simpleKey);
  Error emitScalar(const Event& e);
  void emitCollectionStart(const Event& e, bool sequence);

  bool checkEmptySequence() const;
  bool checkEmptyMapping() const;
  bool checkSimpleKey() const;
  Error selectScalarStyle(const Event& e);
  Error analyzeAnchor(const std::string& anchor, bool alias);
  void analyzeTag(const std::string& tag);
  void analyzeScalar(const std::string& value);

  void increaseIndent(bool flow);
  void popIndent();
  void popState();

  void processAnchor();
  void processTag();
  void processScalar();
  void processHeadComment();
  void processLineComment();
  void processFootComment();

  void put(char c);
  void putBreak();
  void write(const std::string& s, size_t& i);
  void writeAll(const std::string& s);
  void writeBreak(const std::string& s, size_t& i);
  void writeIndent();
  void writeIndicator(const std::string& indicator, bool needWhitespace, bool isWhitespace,
                      bool isIndention);
  void writeAnchor(const std::string& value);
  void writeTagHandle(const std::string& value);
  void writeTagContent(const std::string& value, bool needWhitespace);
  void writePlain(const std::string& value, bool allowBreaks);
  void writeSingleQuoted(const std::string& value, bool allowBreaks);
  void writeDoubleQuoted(const std::string& value);
  void writeBlockHints(const std::string& value);
  void endHeaderBeforeLeadingBreak(const std::string& value);
  void writeLiteral(const std::string& value);
  void writeFolded(const std::string& value);
  void writeComment(const std::string& comment);

  std::string out_;
  int bestIndent_;

  std::vector<Event> events_;
  size_t head_ = 0;
  State state_ = State::kStreamStart;
  std::vector<State> states_;
  std::vector<int> indents_;
  int indent_ = -1;
  int flowLevel_ = 0;

  bool rootContext_ = false, sequenceContext_ = false, mappingContext_ = false;
  bool simpleKeyContext_ = false;

  int line_ = 0, column_ = 0;
  bool whitespace_ = true, indention_ = true, openEnded_ = false;
  int footIndent_ = -1;

  // What analyzeEvent found out about the current event.
  bool hasAnchor_ = false, anchorIsAlias_ = false;
  std::string anchor_;
  std::string tagHandle_, tagSuffix_;
  std::string scalarValue_;
  bool multiline_ = false, flowPlainAllowed_ = false, blockPlainAllowed_ = false;
  bool singleQuotedAllowed_ = false, blockAllowed_ = false;
  ScalarStyle style_ = ScalarStyle::kAny;

  // Comments waiting for their place.
  std::string headComment_, lineComment_, footComment_, tailComment_, keyLineComment_;
};

}  // namespace vorlane::yaml::emit
