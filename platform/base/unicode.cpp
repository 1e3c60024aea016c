#include "platform/base/unicode.h"

#include <cstdint>
#include <span>

#include "platform/base/unicode_tables.h"

namespace vorlane::unicode {

namespace {

namespace t = tables;

uint16_t latin1(Rune r) { return t::kLatin1Properties[static_cast<uint8_t>(r)]; }

bool inLatin1(Rune r) { return r >= 0 && r <= kMaxLatin1; }

// Whether r (above Latin-1) lies in one of the sorted stride ranges.
bool inTable(std::span<const t::Range> table, Rune r) {
  if (r < 0 || table.empty() || static_cast<uint32_t>(r) > table.back().hi) return false;
  const auto c = static_cast<uint32_t>(r);
  size_t lo = 0;
  size_t hi = table.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const t::Range& range = table[mid];
    if (c < range.lo) {
      hi = mid;
    } else if (c > range.hi) {
      lo = mid + 1;
    } else {
      return range.stride == 1 || (c - range.lo) % range.stride == 0;
    }
  }
  return false;
}

// The mapping of r for one case, through the case ranges.
Rune toCase(t::CaseIndex which, Rune r) {
  if (r < 0 || r > kMaxRune) return r;
  const auto c = static_cast<uint32_t>(r);
  const auto table = t::kCaseRanges;
  size_t lo = 0;
  size_t hi = table.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const t::CaseRange& range = table[mid];
    if (c < range.lo) {
      hi = mid;
    } else if (c > range.hi) {
      lo = mid + 1;
    } else {
      const int32_t delta = range.delta[which];
      if (delta == t::kUpperLower) {
        // Even offsets are the upper case, odd ones the lower; title case is upper case here.
        const uint32_t offset = ((c - range.lo) & ~1U) | static_cast<uint32_t>(which == t::kLowerCase);
        return static_cast<Rune>(range.lo + offset);
      }
      return r + delta;
    }
  }
  return r;
}

}  // namespace

std::string_view Version() { return t::kUnicodeVersion; }

bool IsPrint(Rune r) {
  if (inLatin1(r)) {
    return r == ' ' || (latin1(r) & (t::kPropUpper | t::kPropLower | t::kPropOtherLetter | t::kPropNumber |
                                     t::kPropPunct | t::kPropSymbol)) != 0;
  }
  return inTable(t::kPrint, r);
}

bool IsGraphic(Rune r) {
  if (inLatin1(r)) return IsPrint(r) || (latin1(r) & t::kPropSpaceSep) != 0;
  return inTable(t::kPrint, r) || inTable(t::kSpaceSeparator, r);
}

bool IsSpace(Rune r) {
  if (inLatin1(r)) return (latin1(r) & t::kPropSpace) != 0;
  return inTable(t::kWhiteSpace, r);
}

bool IsLetter(Rune r) {
  if (inLatin1(r)) return (latin1(r) & (t::kPropUpper | t::kPropLower | t::kPropOtherLetter)) != 0;
  return inTable(t::kLetter, r);
}

bool IsDigit(Rune r) {
  if (inLatin1(r)) return r >= '0' && r <= '9';
  return inTable(t::kDigit, r);
}

bool IsNumber(Rune r) {
  if (inLatin1(r)) return (latin1(r) & t::kPropNumber) != 0;
  return inTable(t::kNumber, r);
}

bool IsUpper(Rune r) {
  if (inLatin1(r)) return (latin1(r) & t::kPropUpper) != 0;
  return inTable(t::kUpper, r);
}

bool IsLower(Rune r) {
  if (inLatin1(r)) return (latin1(r) & t::kPropLower) != 0;
  return inTable(t::kLower, r);
}

bool IsTitle(Rune r) {
  if (inLatin1(r)) return false;
  return inTable(t::kTitle, r);
}

bool IsPunct(Rune r) {
  if (inLatin1(r)) return (latin1(r) & t::kPropPunct) != 0;
  return inTable(t::kPunct, r);
}

bool IsControl(Rune r) { return inLatin1(r) && (latin1(r) & t::kPropControl) != 0; }

bool IsMark(Rune r) {
  if (inLatin1(r)) return false;
  return inTable(t::kMark, r);
}

bool IsSymbol(Rune r) {
  if (inLatin1(r)) return (latin1(r) & t::kPropSymbol) != 0;
  return inTable(t::kSymbol, r);
}

Rune ToUpper(Rune r) {
  if (r <= kMaxASCII) return r >= 'a' && r <= 'z' ? Rune(r - ('a' - 'A')) : r;
  return toCase(t::kUpperCase, r);
}

Rune ToLower(Rune r) {
  if (r <= kMaxASCII) return r >= 'A' && r <= 'Z' ? Rune(r + ('a' - 'A')) : r;
  return toCase(t::kLowerCase, r);
}

Rune ToTitle(Rune r) {
  if (r <= kMaxASCII) return r >= 'a' && r <= 'z' ? Rune(r - ('a' - 'A')) : r;
  return toCase(t::kTitleCase, r);
}

Rune SimpleFold(Rune r) {
  if (r < 0 || r > kMaxRune) return r;
  // The orbit table lists every rune whose next orbit member is not its plain case partner.
  const auto c = static_cast<uint32_t>(r);
  const auto orbit = t::kCaseOrbit;
  size_t lo = 0;
  size_t hi = orbit.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (orbit[mid].from < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < orbit.size() && orbit[lo].from == c) return static_cast<Rune>(orbit[lo].to);
  // Otherwise the orbit is r alone or r with its one case partner.
  if (const Rune l = ToLower(r); l != r) return l;
  return ToUpper(r);
}

}  // namespace vorlane::unicode
