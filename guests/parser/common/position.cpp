#include "guests/parser/common/position.h"

namespace vorlane::parser {

namespace {
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

Position ForwardPositions::At(int64_t offset) {
  if (offset < at_.Offset) at_ = Position{};
  if (offset > static_cast<int64_t>(in_.size())) offset = static_cast<int64_t>(in_.size());
  for (int64_t i = at_.Offset; i < offset; ++i) {
    const char c = in_[static_cast<size_t>(i)];
    if (c == '\n') {
      ++at_.Line;
      at_.Column = 1;
    } else if (!continuationByte(c)) {
      ++at_.Column;
    }
  }
  at_.Offset = offset;
  return at_;
}

LineStarts::LineStarts(std::string_view input) : in_(input) {
  starts_.push_back(0);
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n') starts_.push_back(static_cast<int64_t>(i + 1));
  }
}

int64_t LineStarts::Offset(int64_t line, int64_t column) const {
  if (line < 1) return 0;
  if (line > static_cast<int64_t>(starts_.size())) return static_cast<int64_t>(in_.size());
  size_t i = static_cast<size_t>(starts_[static_cast<size_t>(line - 1)]);
  // Step over column-1 characters: a lead byte and its continuation bytes each.
  for (int64_t c = 1; c < column && i < in_.size() && in_[i] != '\n'; ++c) {
    ++i;
    while (i < in_.size() && continuationByte(in_[i])) ++i;
  }
  return static_cast<int64_t>(i);
}

abi::SourceSpan SpanOf(const Position& start, const Position& end) {
  return abi::SourceSpan{start.Offset, end.Offset, start.Line, start.Column, end.Line, end.Column};
}

}  // namespace vorlane::parser
