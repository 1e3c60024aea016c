#pragma once

// Hexadecimal text as Go's encoding/hex: lower-case encoding, and decoding that accepts either
// case with Go's error values and the order in which Go reports them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::hex {

// "encoding/hex: odd length hex string".
const Error& ErrLength();

// A byte that is not a hexadecimal digit: "encoding/hex: invalid byte: U+0067 'g'" (Go's %#U
// of the byte as a code point).
class InvalidByteError final : public ErrorNode {
 public:
  explicit InvalidByteError(uint8_t byte) : Byte(byte) {}
  std::string Text() const override;
  uint8_t Byte;
};

std::string EncodeToString(std::span<const uint8_t> src);
std::string EncodeToString(std::string_view src);

// The decoded bytes, or ErrLength or an InvalidByteError. An invalid byte anywhere in the text,
// the odd last one included, is reported before an odd length. Unlike Go, no partial output comes
// with an error.
Result<Bytes> DecodeString(std::string_view s);

// The value of a hexadecimal digit of either case, or -1 for any other byte.
inline constexpr int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline constexpr size_t EncodedLen(size_t n) { return n * 2; }
inline constexpr size_t DecodedLen(size_t n) { return n / 2; }

}  // namespace vorlane::hex
