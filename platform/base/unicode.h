#pragma once

// Unicode character classes and case mappings with Go's unicode package semantics, from tables
// generated out of the Unicode Character Database (see scripts/).

#include <string_view>

#include "platform/base/types.h"

namespace vorlane::unicode {

inline constexpr Rune kMaxRune = 0x10FFFF;
inline constexpr Rune kReplacementChar = 0xFFFD;
inline constexpr Rune kMaxASCII = 0x7F;
inline constexpr Rune kMaxLatin1 = 0xFF;

// The Unicode version of the tables, "15.0.0".
std::string_view Version();

// Classes. Runes outside 0..kMaxRune belong to none. IsControl is true only for the C0 and C1
// controls (Cc up to U+00FF), as in Go.
bool IsPrint(Rune r);    // L, M, N, P, S and the ASCII space
bool IsGraphic(Rune r);  // L, M, N, P, S, Zs
// '\t' '\n' '\v' '\f' '\r' ' ' U+0085 U+00A0 and, above U+00FF, the White_Space property.
bool IsSpace(Rune r);
bool IsLetter(Rune r);   // L
bool IsDigit(Rune r);    // Nd
bool IsNumber(Rune r);   // N
bool IsUpper(Rune r);    // Lu
bool IsLower(Rune r);    // Ll
bool IsTitle(Rune r);    // Lt
bool IsPunct(Rune r);    // P
bool IsControl(Rune r);  // Cc
bool IsMark(Rune r);     // M
bool IsSymbol(Rune r);   // S

// Simple (one-to-one) case mappings; a rune without one maps to itself.
Rune ToUpper(Rune r);
Rune ToLower(Rune r);
Rune ToTitle(Rune r);
// The next rune in r's simple case-folding orbit (the smallest greater one, else the smallest);
// r itself when its orbit has no other member or r is outside 0..kMaxRune.
Rune SimpleFold(Rune r);

}  // namespace vorlane::unicode
