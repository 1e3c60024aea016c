#pragma once

// The generated Unicode tables (unicode_tables.cpp, written by scripts/gen_unicode_tables.py) and
// their shapes. Internal to unicode.cpp; everything else uses unicode.h.

#include <cstdint>
#include <span>

namespace vorlane::unicode::tables {

// The runes lo, lo+stride, ..., hi.
struct Range {
  uint32_t lo;
  uint32_t hi;
  uint32_t stride;
};

// A delta larger than any rune: the range alternates upper case (even offset from lo) and its
// lower case (odd offset).
inline constexpr int32_t kUpperLower = 0x10FFFF + 1;

enum CaseIndex { kUpperCase = 0, kLowerCase = 1, kTitleCase = 2 };

// Runes lo..hi map to rune + delta[case], or by the kUpperLower rule.
struct CaseRange {
  uint32_t lo;
  uint32_t hi;
  int32_t delta[3];
};

struct FoldPair {
  uint32_t from;
  uint32_t to;
};

// Bits of kLatin1Properties.
inline constexpr uint16_t kPropControl = 1 << 0;      // Cc
inline constexpr uint16_t kPropPunct = 1 << 1;        // P
inline constexpr uint16_t kPropNumber = 1 << 2;       // N
inline constexpr uint16_t kPropSymbol = 1 << 3;       // S
inline constexpr uint16_t kPropSpaceSep = 1 << 4;     // Zs
inline constexpr uint16_t kPropUpper = 1 << 5;        // Lu
inline constexpr uint16_t kPropLower = 1 << 6;        // Ll
inline constexpr uint16_t kPropOtherLetter = 1 << 7;  // Lt, Lm, Lo
inline constexpr uint16_t kPropSpace = 1 << 8;        // White_Space

extern const char kUnicodeVersion[];
extern const uint16_t kLatin1Properties[256];

// Class tables; they hold only runes above U+00FF, which kLatin1Properties covers.
extern const std::span<const Range> kLetter;          // L
extern const std::span<const Range> kUpper;           // Lu
extern const std::span<const Range> kLower;           // Ll
extern const std::span<const Range> kTitle;           // Lt
extern const std::span<const Range> kMark;            // M
extern const std::span<const Range> kDigit;           // Nd
extern const std::span<const Range> kNumber;          // N
extern const std::span<const Range> kPunct;           // P
extern const std::span<const Range> kSymbol;          // S
extern const std::span<const Range> kSpaceSeparator;  // Zs
extern const std::span<const Range> kPrint;           // L, M, N, P, S
extern const std::span<const Range> kWhiteSpace;      // White_Space

// Sorted by lo, all runes.
extern const std::span<const CaseRange> kCaseRanges;
// Sorted by from.
extern const std::span<const FoldPair> kCaseOrbit;

}  // namespace vorlane::unicode::tables
