#pragma once

// Base64 as Go's encoding/base64: the standard and URL alphabets, padded or raw, with Go's
// decoding rules (line feeds and carriage returns are skipped) and its error offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::base64 {

inline constexpr Rune kStdPadding = '=';
inline constexpr Rune kNoPadding = -1;

// Decoding stopped at a byte that does not fit: "illegal base64 data at input byte N", where N
// is the offset Go reports.
class CorruptInputError final : public ErrorNode {
 public:
  explicit CorruptInputError(int64_t offset) : Offset(offset) {}
  std::string Text() const override;
  int64_t Offset;
};

// An alphabet of 64 bytes with a padding byte (or none). Built at compile time for the four
// standard encodings, so that using them costs no start-up work.
class Encoding {
 public:
  // The alphabet must be 64 bytes without '\r' or '\n'; anything else is a programming fault.
  constexpr explicit Encoding(std::string_view alphabet) : encode_{}, decodeMap_{} {
    if (alphabet.size() != 64) Fatal("base64: encoding alphabet is not 64-bytes long");
    for (size_t i = 0; i < decodeMap_.size(); ++i) decodeMap_[i] = 0xFF;
    for (size_t i = 0; i < 64; ++i) {
      char c = alphabet[i];
      if (c == '\n' || c == '\r') Fatal("base64: encoding alphabet contains newline character");
      encode_[i] = c;
      decodeMap_[static_cast<uint8_t>(c)] = static_cast<uint8_t>(i);
    }
  }

  // A copy that pads with padding (a byte value, or kNoPadding). A padding of '\r', '\n', above
  // 0xFF or inside the alphabet is a programming fault.
  constexpr Encoding WithPadding(Rune padding) const {
    if (padding == '\r' || padding == '\n' || padding > 0xFF) Fatal("base64: invalid padding");
    for (char c : encode_) {
      if (static_cast<Rune>(static_cast<uint8_t>(c)) == padding) Fatal("base64: padding contained in alphabet");
    }
    Encoding out = *this;
    out.padChar_ = padding;
    return out;
  }

  // A copy that also refuses input whose unused trailing bits are not zero.
  constexpr Encoding Strict() const {
    Encoding out = *this;
    out.strict_ = true;
    return out;
  }

  std::string EncodeToString(std::span<const uint8_t> src) const;
  std::string EncodeToString(std::string_view src) const;

  // The decoded bytes, or a CorruptInputError. Unlike Go, no partial output comes with an error.
  Result<Bytes> DecodeString(std::string_view s) const;

  // The length of the encoding of n bytes.
  size_t EncodedLen(size_t n) const;
  // The most bytes that n bytes of encoded text can decode to.
  size_t DecodedLen(size_t n) const;

  constexpr Rune PadChar() const { return padChar_; }
  constexpr bool IsStrict() const { return strict_; }

 private:
  // One group of up to four symbols starting at si: Go's decodeQuantum, whose offsets we keep.
  Error decodeQuantum(std::string_view src, size_t& si, Bytes& dst) const;

  std::array<char, 64> encode_;
  std::array<uint8_t, 256> decodeMap_;
  Rune padChar_ = kStdPadding;
  bool strict_ = false;
};

inline constexpr std::string_view kStdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kURLAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// RFC 4648 standard, padded.
inline constexpr Encoding StdEncoding{kStdAlphabet};
// RFC 4648 URL- and file-name-safe, padded.
inline constexpr Encoding URLEncoding{kURLAlphabet};
// The standard alphabet without padding.
inline constexpr Encoding RawStdEncoding = StdEncoding.WithPadding(kNoPadding);
// The URL alphabet without padding.
inline constexpr Encoding RawURLEncoding = URLEncoding.WithPadding(kNoPadding);

// An encoding over a custom alphabet, padded with '=' (Go's NewEncoding).
inline Encoding NewEncoding(std::string_view alphabet) { return Encoding(alphabet); }

}  // namespace vorlane::base64
