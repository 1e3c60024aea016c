#pragma once

// UTF-8 as Go's unicode/utf8: each invalid byte decodes as one U+FFFD of width 1.

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace vorlane::utf8 {

inline constexpr Rune kRuneError = 0xFFFD;
inline constexpr Rune kMaxRune = 0x10FFFF;
inline constexpr int kUTFMax = 4;
inline constexpr Rune kRuneSelf = 0x80;

struct Decoded {
  Rune rune;
  int size;  // bytes consumed; 0 only for empty input
};

// The first rune of s; {kRuneError, 1} for an invalid byte, {kRuneError, 0} for empty input.
Decoded DecodeRune(std::string_view s);
// The last rune of s, with the same rules.
Decoded DecodeLastRune(std::string_view s);
// Whether s begins with a full (possibly invalid) encoding.
bool FullRune(std::string_view s);

// Appends the encoding of r; invalid runes (surrogates, out of range) append U+FFFD.
void AppendRune(std::string& out, Rune r);
std::string EncodeRune(Rune r);
// Bytes needed to encode r, or -1 when r is not a valid rune.
int RuneLen(Rune r);

int RuneCount(std::string_view s);
bool ValidString(std::string_view s);
bool ValidRune(Rune r);
inline bool RuneStart(unsigned char b) { return (b & 0xC0) != 0x80; }

}  // namespace vorlane::utf8
