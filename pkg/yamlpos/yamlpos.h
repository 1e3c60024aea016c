#pragma once

// Exact positions in authored YAML: a document's line index and the conversions between byte
// offsets within a line, editor positions (0-based line, character offset in the negotiated
// encoding) and YAML node coordinates (1-based line and column, column in characters). The three
// systems are never mixed; every conversion between them goes through a LineIndex.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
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
struct Fields<yamlpos::Location> {
  static constexpr auto list = fields(field("uri", &yamlpos::Location::URI), field("range", &yamlpos::Location::Range));
};
}  // namespace vorlane::record
