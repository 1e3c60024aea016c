#include "platform/base/hex.h"

#include <expected>

namespace vorlane::hex {

namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

// Whether Go's unicode.IsPrint holds for the code point of a byte: graphic Latin-1 and the ASCII
// space, but not the no-break space (U+00A0) or the soft hyphen (U+00AD).
bool isPrintLatin1(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return true;
  return b >= 0xA1 && b != 0xAD;
}

Error invalidByte(uint8_t b) { return Error::Make<InvalidByteError>(b); }

}  // namespace

const Error& ErrLength() {
  static const Error err = New("encoding/hex: odd length hex string");
  return err;
}

std::string InvalidByteError::Text() const {
  constexpr std::string_view kUpper = "0123456789ABCDEF";
  std::string out = "encoding/hex: invalid byte: U+00";
  out += kUpper[Byte >> 4];
  out += kUpper[Byte & 0x0F];
  if (isPrintLatin1(Byte)) {
    out += " '";
    if (Byte < 0x80) {
      out += static_cast<char>(Byte);
    } else {  // the code point in UTF-8
      out += static_cast<char>(0xC0 | Byte >> 6);
      out += static_cast<char>(0x80 | (Byte & 0x3F));
    }
    out += '\'';
  }
  return out;
}

std::string EncodeToString(std::span<const uint8_t> src) {
  std::string out;
  out.reserve(EncodedLen(src.size()));
  for (uint8_t b : src) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string EncodeToString(std::string_view src) {
  return EncodeToString(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(src.data()), src.size()));
}

Result<Bytes> DecodeString(std::string_view s) {
  Bytes out;
  out.reserve(DecodedLen(s.size()));
  size_t j = 1;
  for (; j < s.size(); j += 2) {
    uint8_t p = static_cast<uint8_t>(s[j - 1]), q = static_cast<uint8_t>(s[j]);
    int a = DigitValue(p), b = DigitValue(q);
    if (a < 0) return std::unexpected(invalidByte(p));
    if (b < 0) return std::unexpected(invalidByte(q));
    out.push_back(static_cast<uint8_t>(a << 4 | b));
  }
  if (s.size() % 2 == 1) {
    uint8_t last = static_cast<uint8_t>(s[j - 1]);
    if (DigitValue(last) < 0) return std::unexpected(invalidByte(last));
    return std::unexpected(ErrLength());
  }
  return out;
}

}  // namespace vorlane::hex
