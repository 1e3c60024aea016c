#pragma once

// Source positions of the parsed bytes: 1-based lines, 1-based columns counted in characters
// (UTF-8 lead bytes), byte offsets from 0.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pkg/abi/parse.h"

namespace vorlane::parser {

struct Position {
  int64_t Offset = 0;
  int64_t Line = 1;
  int64_t Column = 1;
};

// Offsets to positions, for offsets asked in increasing order (a reader's tokens): each step
// only scans the bytes since the last one, so a whole document costs one pass.
class ForwardPositions {
 public:
  explicit ForwardPositions(std::string_view input) : in_(input) {}
  // Offsets before the last one asked restart the scan from the beginning.
  Position At(int64_t offset);

 private:
  std::string_view in_;
  Position at_;
};

// Positions to offsets: the start of every line, for readers that give lines and columns.
class LineStarts {
 public:
  explicit LineStarts(std::string_view input);
  // The byte offset of a 1-based line and character column; clamped to the input.
  int64_t Offset(int64_t line, int64_t column) const;

 private:
  std::string_view in_;
  std::vector<int64_t> starts_;
};

abi::SourceSpan SpanOf(const Position& start, const Position& end);

}  // namespace vorlane::parser
