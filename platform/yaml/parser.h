#pragma once

// The YAML event parser: turns the scanner's tokens into events (stream, document, collection
// starts and ends, scalars, aliases) with their marks and comments. Internal to the YAML layer;
// the node builder and the event printer drive it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/yaml/scanner.h"

namespace vorlane::yaml::detail {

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
  // Comments after the last value of a block mapping, before a dedented key.
  kTailComment,
};

struct Event {
  EventType type = EventType::kNone;
  Mark start, end;
  std::string anchor;  // the anchor declared, or the alias's name
  std::string tag;     // the full tag ("tag:yaml.org,2002:str", "!local"), or "!" for the non-specific tag
  std::string value;
  ScalarStyle style = ScalarStyle::kAny;
  bool flow = false;      // a flow collection
  bool implicit = false;  // document: no "---" (start) or no "..." (end)
  std::string headComment, lineComment, footComment;
};

class Parser {
 public:
  explicit Parser(std::string input) : scanner_(std::move(input)) {}

  // The next event; false on error (see error()).
  bool Next(Event& event);
  const ScanError& error() const;
  // Where the reference would have failed earlier on its own; unset when it would not.
  const ScanError& referenceFailure() const { return scanner_.referenceFailure(); }

 private:
  enum class State : uint8_t {
    kStreamStart,
    kImplicitDocumentStart,
    kDocumentStart,
    kDocumentContent,
    kDocumentEnd,
    kBlockNode,
    kBlockNodeOrIndentlessSequence,
    kFlowNode,
    kBlockSequenceFirstEntry,
    kBlockSequenceEntry,
    kIndentlessSequenceEntry,
    kBlockMappingFirstKey,
    kBlockMappingKey,
    kBlockMappingValue,
    kFlowSequenceFirstEntry,
    kFlowSequenceEntry,
    kFlowSequenceEntryMappingKey,
    kFlowSequenceEntryMappingValue,
    kFlowSequenceEntryMappingEnd,
    kFlowSequenceEntryMappingEmptyKey,
    kFlowMappingFirstKey,
    kFlowMappingKey,
    kFlowMappingValue,
    kFlowMappingEmptyValue,
    kEnd,
  };
  struct TagDirective {
    std::string handle, prefix;
  };

  Token* peek();
  void skip() { scanner_.Skip(); }
  void unfoldComments(const Token& token);
  void setEventComments(Event& event);
  void splitStemComment(size_t stemLength);
  bool fail(std::string problem, Mark problemMark);
  void noteReferenceFailure(const char* context, Mark contextMark, std::string problem, Mark problemMark);
  void noteFlowKeyIndicator(const Token& token);
  void deferFailure(std::string problem, Mark contextMark, Mark problemMark);
  bool failContext(const char* context, Mark contextMark, std::string problem, Mark problemMark);
  State popState();

  bool parseStreamStart(Event& event);
  bool parseDocumentStart(Event& event, bool implicit);
  bool parseDocumentContent(Event& event);
  bool parseDocumentEnd(Event& event);
  bool parseNode(Event& event, bool block, bool indentlessSequence);
  bool parseBlockSequenceEntry(Event& event, bool first);
  bool parseIndentlessSequenceEntry(Event& event);
  bool parseBlockMappingKey(Event& event, bool first);
  bool parseBlockMappingValue(Event& event);
  bool parseFlowSequenceEntry(Event& event, bool first);
  bool parseFlowSequenceEntryMappingKey(Event& event);
  bool parseFlowSequenceEntryMappingValue(Event& event);
  bool parseFlowSequenceEntryMappingEnd(Event& event);
  bool parseFlowMappingKey(Event& event, bool first);
  bool parseFlowMappingValue(Event& event, bool empty);
  bool processEmptyScalar(Event& event, Mark mark);
  bool processDirectives(bool& hasVersion);
  bool appendTagDirective(const TagDirective& value, bool allowDuplicates, Mark mark);

  Scanner scanner_;
  State state_ = State::kStreamStart;
  std::vector<State> states_;
  std::vector<Mark> marks_;
  std::vector<TagDirective> tagDirectives_;
  std::string headComment_, lineComment_, footComment_, tailComment_, stemComment_;
  bool hasStemComment_ = false;
  // The document before ended with "...", so a bare document may follow.
  bool explicitEnd_ = true;
  // Line of the "..." that ended the document before, -1 when none did.
  int endLine_ = -1;
  // Line of the "---" that opened the current document, while nothing else followed it.
  int documentStartLine_ = -1;
  // Index of the last token the parser was given.
  size_t reached_ = 0;
};

// The SyntaxError of a failure, positioned and worded as the reference's (parse.cpp).
Error SyntaxErrorOf(const ScanError& e);

}  // namespace vorlane::yaml::detail
