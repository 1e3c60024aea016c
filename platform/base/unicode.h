#pragma once

// Unicode character classes and case mappings with Go's unicode package semantics, from tables
// generated out of the Unicode Character Database (see scripts/).

#include "platform/base/types.h"

namespace vorlane::unicode {

inline constexpr Rune kMaxRune = 0x10FFFF;
inline constexpr Rune kReplacementChar = 0xFFFD;
inline constexpr Rune kMaxASCII = 0x7F;
inline constexpr Rune kMaxLatin1 = 0xFF;

bool IsPrint(Rune r);    // L, M, N, P, S and the ASCII space
bool IsGraphic(Rune r);  // L, M, N, P, S, Zs
bool IsSpace(Rune r);    // Go's white space: '\t' '\n' '\v' '\f' '\r' ' ' U+0085 U+00A0 and Z-class White_Space
bool IsLetter(Rune r);
bool IsDigit(Rune r);    // Nd
bool IsNumber(Rune r);   // N
bool IsUpper(Rune r);
bool IsLower(Rune r);
bool IsTitle(Rune r);
bool IsPunct(Rune r);
bool IsControl(Rune r);
bool IsMark(Rune r);
bool IsSymbol(Rune r);

Rune ToUpper(Rune r);
Rune ToLower(Rune r);
Rune ToTitle(Rune r);
// The next rune in r's simple case-folding orbit (the smallest greater one, else the smallest).
Rune SimpleFold(Rune r);

}  // namespace vorlane::unicode
