#pragma once

// Exact positions in authored YAML: a document's line index and the conversions between byte
// offsets within a line, editor positions (0-based line, character offset in the negotiated
// encoding) and YAML node coordinates (1-based line and column, column in characters). The three
// systems are never mixed; every conversion between them goes through a LineIndex.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::yamlpos {

// Registers the package's condition; part of the start-up list.
void Init();

// The unit of a Position's character offset: "utf-16" (the default, also for the empty text),
// "utf-8" (bytes) or "utf-32" (characters). Any other text is kept but counts as "utf-16".
using PositionEncoding = std::string;
inline constexpr std::string_view kUTF8 = "utf-8";
inline constexpr std::string_view kUTF16 = "utf-16";
inline constexpr std::string_view kUTF32 = "utf-32";

// An editor position: both 0-based, the character in the index's encoding.
struct Position {
  int Line = 0;
  int Character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// Both ends included by Contains.
struct Range {
  Position Start;
  Position End;
  friend bool operator==(const Range&, const Range&) = default;
};

struct Location {
  std::string URI;
  yamlpos::Range Range;
  friend bool operator==(const Location&, const Location&) = default;
};

// A YAML node's coordinates: both 1-based, the column in characters.
struct NodeCoords {
  int Line = 0;
  int Column = 0;
  friend bool operator==(const NodeCoords&, const NodeCoords&) = default;
};

// The position-out-of-range condition (E0229); conversions return it unwrapped.
const errors::Identity& ErrPositionOutOfRange();

// One document's line index. It borrows the content: the caller keeps the bytes alive and
// unchanged while the index is in use. A default-constructed index has no lines.
class LineIndex {
 public:
  LineIndex() = default;

  size_t LineCount() const { return lineStarts_.size(); }
  // The encoding the index was built with; "utf-16" for the empty text.
  PositionEncoding Encoding() const;

  // Byte offset within the line of an editor character offset, clamped to the line.
  Result<int> LSPCharToByte(int line, int character) const;
  // Character offset in the index's encoding of a byte offset within the line; 0 for a line
  // that does not exist.
  int ByteToLSPChar(int line, int byteOffset) const;

  Result<NodeCoords> PositionToNodeCoords(Position p) const;
  // The editor position of a node's start; (0, 0) for an absent node.
  Position NodeToPosition(const yaml::Node* node) const;
  // The editor position just past a scalar's text, counted over its decoded value.
  Position ScalarEnd(const yaml::Node* node) const;

  // The bytes of a line without its break; empty for a line that does not exist.
  std::string_view LineText(int line) const;
  // Byte offset within the line of a node column (1-based, in characters); 0 when the line
  // does not exist.
  int NodeColumnToByte(int line, int nodeColumn) const { return nodeColumnToByte(line, nodeColumn); }

 private:
  friend LineIndex BuildLineIndexWithEncoding(std::string_view content, PositionEncoding encoding);

  Result<std::string_view> lineBytes(int line) const;
  Result<int> unitsToByte(int line, int units, std::string_view encoding) const;
  int byteToUnits(int line, int byteOffset, std::string_view encoding) const;
  int runeUnits(Rune r) const;
  int nodeColumnToByte(int line, int nodeColumn) const;
  int byteToNodeColumn(int line, int byteOffset) const;

  std::vector<size_t> lineStarts_;
  std::string_view content_;
  PositionEncoding encoding_;
};

LineIndex BuildLineIndexWithEncoding(std::string_view content, PositionEncoding encoding);
inline LineIndex BuildLineIndex(std::string_view content) {
  return BuildLineIndexWithEncoding(content, std::string(kUTF16));
}
// The index borrows its content, so a temporary string would leave it dangling.
template <class S>
  requires std::is_same_v<S, std::string>
LineIndex BuildLineIndexWithEncoding(S&& content, PositionEncoding encoding) = delete;
template <class S>
  requires std::is_same_v<S, std::string>
LineIndex BuildLineIndex(S&& content) = delete;

bool Contains(const Range& range, const Position& p);

// ---- Fields, entries, insertion points and cursor context over one document's node tree.
// Every operation takes the root of one parsed document (a document node stands for its first
// child) and, where positions are answered, the line index of the same bytes.

// A field's extent, all 1-based, columns in the index's encoding. The end is 0, 0 unless the node
// is a scalar on one line.
struct FieldSpan {
  int Line = 0;
  int Column = 0;
  int EndLine = 0;
  int EndColumn = 0;
  friend bool operator==(const FieldSpan&, const FieldSpan&) = default;
};

// The node a dotted field path addresses (".spec.items[0][2].name"): a path ending in a key
// answers the key node, one ending in an index the entry; a tail the document lacks answers the
// deepest node that matched. Nothing when not even the first segment matches.
const yaml::Node* FieldNode(const yaml::Node* root, std::string_view fieldPath);
// The span of FieldNode's answer; nothing when there is none.
std::optional<FieldSpan> FieldRange(const yaml::Node* root, const LineIndex& index, std::string_view fieldPath);
// The span of the last segment's key, following mapping keys only.
std::optional<FieldSpan> KeyRange(const yaml::Node* root, const LineIndex& index,
                                  const std::vector<std::string>& segments);
// The entry the segments address (keys, or decimal indexes at sequence levels), from its start
// to the end of its block.
std::optional<Range> EntryRange(const yaml::Node* root, const LineIndex& index,
                                const std::vector<std::string>& segments);

// "mapping", "sequence" or "unknown".
using EntryShape = std::string;
inline constexpr std::string_view kShapeMapping = "mapping";
inline constexpr std::string_view kShapeSequence = "sequence";
inline constexpr std::string_view kShapeUnknown = "unknown";

// Where a new entry under a container goes.
struct Insertion {
  yamlpos::Position Position;
  bool PrecededByLineBreak = false;
  // The trailing container keys the document lacks, in path order; nothing when none.
  std::optional<std::vector<std::string>> MissingContainerKeys;
  int EntryIndent = 0;
  int IndentStep = 0;
  bool IndentStepMeasured = false;
  yamlpos::EntryShape EntryShape;
  friend bool operator==(const Insertion&, const Insertion&) = default;
};

// Empty when an insertion point was found, else one of the codes below.
using InsertionRefusal = std::string;
inline constexpr std::string_view kRefusalEmptyContainerPath = "empty-container-path";
inline constexpr std::string_view kRefusalFlowCollection = "flow-collection";
inline constexpr std::string_view kRefusalSequenceIndexOutOfRange = "sequence-index-out-of-range";
inline constexpr std::string_view kRefusalPathIsNotAContainer = "path-is-not-a-container";
// The sentence shown to the author; empty for any other code.
std::string Reason(std::string_view refusal);

// With a refusal, the insertion is all zero.
std::pair<Insertion, InsertionRefusal> InsertionPointIn(const yaml::Node* root, const LineIndex& index,
                                                        const std::vector<std::string>& containerSegments);

enum CursorRole : int { RoleNone = 0, RoleKey = 1, RoleValue = 2 };

enum NavigationContext : int {
  ContextNone = 0,
  ContextMetadataName = 1,
  ContextExtends = 2,
  ContextComponentsType = 3,
  ContextFeaturesType = 4,
  ContextImplements = 5,
  ContextSchemaProperties = 6,
  ContextUsesTarget = 7,
  ContextManifestRecipeReference = 8,
  ContextReleaseAggregatePath = 9,
  ContextReleaseManifestPath = 10,
};

struct Classification {
  // Keys, and decimal indexes of sequence entries, from the root to the node under the cursor.
  std::vector<std::string> Path;
  NavigationContext Context = ContextNone;
  std::string Value;  // the scalar under the cursor, empty when none
  CursorRole Role = RoleNone;
  friend bool operator==(const Classification&, const Classification&) = default;
};

// What the text under an editor position means; fails only with position-out-of-range.
Result<Classification> Classify(const yaml::Node* root, const LineIndex& index, Position position);
NavigationContext ClassifyPath(const std::vector<std::string>& path, CursorRole role);

}  // namespace vorlane::yamlpos

namespace vorlane::record {
template <>
struct Fields<yamlpos::Position> {
  static constexpr auto list = fields(field("line", &yamlpos::Position::Line),
                                      field("character", &yamlpos::Position::Character));
};
template <>
struct Fields<yamlpos::Range> {
  static constexpr auto list = fields(field("start", &yamlpos::Range::Start), field("end", &yamlpos::Range::End));
};
template <>
struct Fields<yamlpos::Insertion> {
  static constexpr auto list = fields(field("position", &yamlpos::Insertion::Position),
                                      field("precededByLineBreak", &yamlpos::Insertion::PrecededByLineBreak),
                                      field("missingContainerKeys", &yamlpos::Insertion::MissingContainerKeys),
                                      field("entryIndent", &yamlpos::Insertion::EntryIndent),
                                      field("indentStep", &yamlpos::Insertion::IndentStep),
                                      field("indentStepMeasured", &yamlpos::Insertion::IndentStepMeasured),
                                      field("entryShape", &yamlpos::Insertion::EntryShape));
};
template <>
struct Fields<yamlpos::Location> {
  static constexpr auto list = fields(field("uri", &yamlpos::Location::URI), field("range", &yamlpos::Location::Range));
};
}  // namespace vorlane::record
