#include "platform/base/utf8.h"

#include <cstdint>

namespace vorlane::utf8 {

namespace {

constexpr Rune kSurrogateMin = 0xD800;
constexpr Rune kSurrogateMax = 0xDFFF;

// The bounds of the second byte after a lead byte; later bytes are always 0x80..0xBF. The narrow
// bounds after E0, ED, F0 and F4 refuse overlong forms, surrogates and runes above U+10FFFF.
struct Lead {
  int size;  // 0: not a lead byte
  uint8_t lo;
  uint8_t hi;
};

constexpr Lead leadOf(uint8_t b) {
  if (b < 0xC2) return {0, 0, 0};  // continuation bytes, and C0/C1 which only start overlongs
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool continuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

uint8_t byteAt(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

Decoded DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const uint8_t b0 = byteAt(s, 0);
  if (b0 < kRuneSelf) return {b0, 1};
  const Lead lead = leadOf(b0);
  if (lead.size == 0 || s.size() < static_cast<size_t>(lead.size)) return {kRuneError, 1};
  const uint8_t b1 = byteAt(s, 1);
  if (b1 < lead.lo || b1 > lead.hi) return {kRuneError, 1};
  if (lead.size == 2) return {(Rune(b0 & 0x1F) << 6) | Rune(b1 & 0x3F), 2};
  const uint8_t b2 = byteAt(s, 2);
  if (!continuation(b2)) return {kRuneError, 1};
  if (lead.size == 3) return {(Rune(b0 & 0x0F) << 12) | (Rune(b1 & 0x3F) << 6) | Rune(b2 & 0x3F), 3};
  const uint8_t b3 = byteAt(s, 3);
  if (!continuation(b3)) return {kRuneError, 1};
  return {(Rune(b0 & 0x07) << 18) | (Rune(b1 & 0x3F) << 12) | (Rune(b2 & 0x3F) << 6) | Rune(b3 & 0x3F), 4};
}

Decoded DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const size_t end = s.size();
  const uint8_t last = byteAt(s, end - 1);
  if (last < kRuneSelf) return {last, 1};
  // Back up to the nearest start byte within one encoding's length; the rune there must end
  // exactly at the end, or the last byte is a stray one.
  const size_t lim = end >= static_cast<size_t>(kUTFMax) ? end - kUTFMax : 0;
  size_t start = end - 1;
  while (start > lim && !RuneStart(byteAt(s, start))) --start;
  const Decoded d = DecodeRune(s.substr(start));
  if (start + static_cast<size_t>(d.size) != end) return {kRuneError, 1};
  return d;
}

bool FullRune(std::string_view s) {
  if (s.empty()) return false;
  const uint8_t b0 = byteAt(s, 0);
  if (b0 < kRuneSelf) return true;
  const Lead lead = leadOf(b0);
  if (lead.size == 0 || s.size() >= static_cast<size_t>(lead.size)) return true;
  // Short: full only when what is there is already invalid (it then decodes as one error byte).
  if (s.size() > 1 && (byteAt(s, 1) < lead.lo || byteAt(s, 1) > lead.hi)) return true;
  if (s.size() > 2 && !continuation(byteAt(s, 2))) return true;
  return false;
}

void AppendRune(std::string& out, Rune r) {
  if (!ValidRune(r)) r = kRuneError;
  const auto c = static_cast<uint32_t>(r);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string EncodeRune(Rune r) {
  std::string out;
  AppendRune(out, r);
  return out;
}

int RuneLen(Rune r) {
  if (r < 0) return -1;
  if (r < 0x80) return 1;
  if (r < 0x800) return 2;
  if (r >= kSurrogateMin && r <= kSurrogateMax) return -1;
  if (r < 0x10000) return 3;
  if (r <= kMaxRune) return 4;
  return -1;
}

int RuneCount(std::string_view s) {
  int n = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (byteAt(s, i) < kRuneSelf) {
      ++i;
    } else {
      i += static_cast<size_t>(DecodeRune(s.substr(i)).size);
    }
    ++n;
  }
  return n;
}

bool ValidString(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (byteAt(s, i) < kRuneSelf) {
      ++i;
      continue;
    }
    const Decoded d = DecodeRune(s.substr(i));
    if (d.size == 1) return false;  // a real U+FFFD takes three bytes
    i += static_cast<size_t>(d.size);
  }
  return true;
}

bool ValidRune(Rune r) { return (r >= 0 && r < kSurrogateMin) || (r > kSurrogateMax && r <= kMaxRune); }

}  // namespace vorlane::utf8
