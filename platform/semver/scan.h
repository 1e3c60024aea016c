#pragma once

// The shape of a version text as the reference's patterns read it, shared by the version parser
// and the constraint reader: an optional "v", a major number, optional ".minor" and ".patch", an
// optional "-pre-release" and an optional "+metadata", each part taken as far as it goes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorlane::semver::detail {

struct VersionShape {
  size_t Begin = 0, End = 0;  // the whole text, "v" included
  std::string_view Major;     // without the "v"
  std::string_view Minor;     // with its ".", or empty
  std::string_view Patch;     // with its ".", or empty
  std::string_view Pre;       // with its "-", or empty
  std::string_view Meta;      // with its "+", or empty
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The number class of a constraint's version, where "x", "X" and "*" leave a part open. The
// reference's pattern also lets "|" in (it wrote [0-9|x|X|\*]); kept, for the same results.
inline bool IsRangeDigit(char c) { return IsDigit(c) || c == 'x' || c == 'X' || c == '*' || c == '|'; }
inline bool IsIdentChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// Go's \s: space, tab, line feed, form feed, carriage return.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Reads a version shape at pos; rangeDigits selects the constraint's number class.
std::optional<VersionShape> ScanVersion(std::string_view s, size_t pos, bool rangeDigits);

// Pre-release precedence, identifier by identifier; a missing identifier counts as empty.
int ComparePrerelease(std::string_view a, std::string_view b);

}  // namespace vorlane::semver::detail
