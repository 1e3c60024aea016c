#include "pkg/yamlpos/yamlpos.h"

#include <algorithm>

#include "pkg/errors/slot.h"
#include "platform/base/utf8.h"

namespace vorlane::yamlpos {

namespace {

constinit errors::Slot kCondition("yamlpos", "position-out-of-range");

enum class unit { kByte, kUTF16, kChar };

// Anything but the two other names counts as UTF-16, the protocol's default.
unit unitOf(std::string_view encoding) {
  if (encoding == kUTF8) return unit::kByte;
  if (encoding == kUTF32) return unit::kChar;
  return unit::kUTF16;
}

bool validScalar(Rune r) { return r >= 0 && r <= utf8::kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

int unitsOf(unit u, Rune r) {
  switch (u) {
    case unit::kChar:
      return 1;
    case unit::kByte:
      return validScalar(r) ? utf8::RuneLen(r) : -1;
    case unit::kUTF16:
      break;
  }
  if (!validScalar(r)) return -1;
  return r >= 0x10000 ? 2 : 1;
}

bool positionBefore(const Position& a, const Position& b) {
  return a.Line < b.Line || (a.Line == b.Line && a.Character < b.Character);
}

}  // namespace

void Init() {
  kCondition.Register("position out of range", "E0229", "", 4,
      "A position addresses a line outside the document, or a conversion was attempted against an empty line "
      "index. It reports a coordinate this program computed that the document cannot hold \u2014 an invariant "
      "of its own construction rather than a rule over anything an author wrote.");
}

const errors::Identity& ErrPositionOutOfRange() {
  return kCondition.Get();
}

LineIndex BuildLineIndexWithEncoding(std::string_view content, PositionEncoding encoding) {
  LineIndex idx;
  idx.content_ = content;
  idx.encoding_ = std::move(encoding);
  idx.lineStarts_.push_back(0);
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\n') {
      idx.lineStarts_.push_back(i + 1);
    } else if (content[i] == '\r') {
      if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
      idx.lineStarts_.push_back(i + 1);
    }
  }
  return idx;
}

PositionEncoding LineIndex::Encoding() const {
  return encoding_.empty() ? std::string(kUTF16) : encoding_;
}

Result<std::string_view> LineIndex::lineBytes(int line) const {
  if (line < 0 || static_cast<size_t>(line) >= lineStarts_.size()) {
    return std::unexpected(Error(ErrPositionOutOfRange()));
  }
  const size_t start = lineStarts_[line];
  size_t end = content_.size();
  if (static_cast<size_t>(line) + 1 < lineStarts_.size()) {
    end = lineStarts_[line + 1];
    while (end > start && (content_[end - 1] == '\r' || content_[end - 1] == '\n')) --end;
  }
  return content_.substr(start, end - start);
}

int LineIndex::runeUnits(Rune r) const { return unitsOf(unitOf(Encoding()), r); }

Result<int> LineIndex::unitsToByte(int line, int units, std::string_view encoding) const {
  auto bytes = lineBytes(line);
  if (!bytes) return std::unexpected(bytes.error());
  if (units <= 0) return 0;
  const std::string_view b = *bytes;
  const unit u = unitOf(encoding);
  if (u == unit::kByte) return std::min<int>(units, static_cast<int>(b.size()));
  int total = 0;
  size_t at = 0;
  while (at < b.size()) {
    utf8::Decoded d = utf8::DecodeRune(b.substr(at));
    at += d.size;
    total += unitsOf(u, d.rune);
    if (total >= units) return static_cast<int>(at);
  }
  return static_cast<int>(b.size());
}

int LineIndex::byteToUnits(int line, int byteOffset, std::string_view encoding) const {
  auto bytes = lineBytes(line);
  if (!bytes || byteOffset <= 0) return 0;
  const std::string_view b = *bytes;
  const size_t limit = std::min(static_cast<size_t>(byteOffset), b.size());
  const unit u = unitOf(encoding);
  if (u == unit::kByte) return static_cast<int>(limit);
  int total = 0;
  for (size_t at = 0; at < limit;) {
    utf8::Decoded d = utf8::DecodeRune(b.substr(at));
    at += d.size;
    total += unitsOf(u, d.rune);
  }
  return total;
}

std::string_view LineIndex::LineText(int line) const { return lineBytes(line).value_or(std::string_view()); }

int LineIndex::nodeColumnToByte(int line, int nodeColumn) const {
  return unitsToByte(line, nodeColumn - 1, kUTF32).value_or(0);
}

int LineIndex::byteToNodeColumn(int line, int byteOffset) const {
  return byteToUnits(line, byteOffset, kUTF32) + 1;
}

Result<int> LineIndex::LSPCharToByte(int line, int character) const {
  return unitsToByte(line, character, Encoding());
}

int LineIndex::ByteToLSPChar(int line, int byteOffset) const { return byteToUnits(line, byteOffset, Encoding()); }

Result<NodeCoords> LineIndex::PositionToNodeCoords(Position p) const {
  auto offset = LSPCharToByte(p.Line, p.Character);
  if (!offset) return std::unexpected(offset.error());
  return NodeCoords{p.Line + 1, byteToNodeColumn(p.Line, *offset)};
}

Position LineIndex::NodeToPosition(const yaml::Node* node) const {
  if (node == nullptr) return {};
  const int line = std::max(node->line - 1, 0);
  const int offset = nodeColumnToByte(line, node->column);
  return Position{line, byteToUnits(line, offset, Encoding())};
}

Position LineIndex::ScalarEnd(const yaml::Node* node) const {
  Position p = NodeToPosition(node);
  if (node == nullptr) return p;
  const unit u = unitOf(Encoding());
  const std::string_view text = node->value;
  for (size_t at = 0; at < text.size();) {
    utf8::Decoded d = utf8::DecodeRune(text.substr(at));
    at += d.size;
    if (d.rune == '\n') {
      ++p.Line;
      p.Character = 0;
    } else if (u == unit::kByte) {
      // An ill-formed byte stands for itself: one byte wide, not the three of U+FFFD.
      p.Character += d.size;
    } else {
      p.Character += unitsOf(u, d.rune);
    }
  }
  if (node->style == yaml::Style::kDoubleQuoted || node->style == yaml::Style::kSingleQuoted) p.Character += 2;
  return p;
}

bool Contains(const Range& range, const Position& p) {
  return !positionBefore(p, range.Start) && !positionBefore(range.End, p);
}

}  // namespace vorlane::yamlpos
