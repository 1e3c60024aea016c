#include "platform/base/base64.h"

#include <expected>

namespace vorlane::base64 {

namespace {

Error corrupt(size_t offset) { return Error::Make<CorruptInputError>(static_cast<int64_t>(offset)); }

bool isNewline(char c) { return c == '\n' || c == '\r'; }

void skipNewlines(std::string_view src, size_t& si) {
  while (si < src.size() && isNewline(src[si])) ++si;
}

}  // namespace

std::string CorruptInputError::Text() const {
  return "illegal base64 data at input byte " + std::to_string(Offset);
}

size_t Encoding::EncodedLen(size_t n) const {
  if (padChar_ == kNoPadding) return (n * 8 + 5) / 6;
  return (n + 2) / 3 * 4;
}

size_t Encoding::DecodedLen(size_t n) const {
  // Unpadded text may end in a partial group of two or three symbols.
  if (padChar_ == kNoPadding) return n * 6 / 8;
  return n / 4 * 3;
}

std::string Encoding::EncodeToString(std::string_view src) const {
  return EncodeToString(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(src.data()), src.size()));
}

std::string Encoding::EncodeToString(std::span<const uint8_t> src) const {
  std::string out;
  out.reserve(EncodedLen(src.size()));
  size_t si = 0;
  size_t whole = src.size() / 3 * 3;
  for (; si < whole; si += 3) {
    uint32_t val = uint32_t{src[si]} << 16 | uint32_t{src[si + 1]} << 8 | uint32_t{src[si + 2]};
    out += encode_[val >> 18 & 0x3F];
    out += encode_[val >> 12 & 0x3F];
    out += encode_[val >> 6 & 0x3F];
    out += encode_[val & 0x3F];
  }
  size_t remain = src.size() - si;
  if (remain == 0) return out;
  uint32_t val = uint32_t{src[si]} << 16;
  if (remain == 2) val |= uint32_t{src[si + 1]} << 8;
  out += encode_[val >> 18 & 0x3F];
  out += encode_[val >> 12 & 0x3F];
  if (remain == 2) {
    out += encode_[val >> 6 & 0x3F];
    if (padChar_ != kNoPadding) out += static_cast<char>(padChar_);
  } else if (padChar_ != kNoPadding) {
    out += static_cast<char>(padChar_);
    out += static_cast<char>(padChar_);
  }
  return out;
}

Error Encoding::decodeQuantum(std::string_view src, size_t& si, Bytes& dst) const {
  uint8_t dbuf[4] = {0, 0, 0, 0};
  int dlen = 4;
  Error trailing;
  for (int j = 0; j < 4; ++j) {
    if (si == src.size()) {
      if (j == 0) return Error();
      // Go reports si - j here even when line breaks were skipped inside the group.
      if (j == 1 || padChar_ != kNoPadding) return corrupt(si - static_cast<size_t>(j));
      dlen = j;
      break;
    }
    uint8_t in = static_cast<uint8_t>(src[si]);
    ++si;
    uint8_t out = decodeMap_[in];
    if (out != 0xFF) {
      dbuf[j] = out;
      continue;
    }
    if (isNewline(static_cast<char>(in))) {
      --j;
      continue;
    }
    if (static_cast<Rune>(in) != padChar_) return corrupt(si - 1);

    // Padding: the group ends here.
    if (j == 0 || j == 1) return corrupt(si - 1);
    if (j == 2) {
      // Two symbols need "==": the first is consumed, look for the second past line breaks.
      skipNewlines(src, si);
      if (si == src.size()) return corrupt(src.size());
      if (static_cast<Rune>(static_cast<uint8_t>(src[si])) != padChar_) return corrupt(si - 1);
      ++si;
    }
    skipNewlines(src, si);
    if (si < src.size()) trailing = corrupt(si);
    dlen = j;
    break;
  }

  uint32_t val = uint32_t{dbuf[0]} << 18 | uint32_t{dbuf[1]} << 12 | uint32_t{dbuf[2]} << 6 | uint32_t{dbuf[3]};
  uint8_t b0 = static_cast<uint8_t>(val >> 16), b1 = static_cast<uint8_t>(val >> 8), b2 = static_cast<uint8_t>(val);
  switch (dlen) {
    case 4:
      dst.push_back(b0);
      dst.push_back(b1);
      dst.push_back(b2);
      break;
    case 3:
      if (strict_ && b2 != 0) return corrupt(si - 1);
      dst.push_back(b0);
      dst.push_back(b1);
      break;
    default:  // 2
      if (strict_ && (b1 != 0 || b2 != 0)) return corrupt(si - 2);
      dst.push_back(b0);
      break;
  }
  return trailing;
}

Result<Bytes> Encoding::DecodeString(std::string_view s) const {
  Bytes dst;
  dst.reserve(DecodedLen(s.size()));
  size_t si = 0;
  while (si < s.size()) {
    if (Error err = decodeQuantum(s, si, dst)) return std::unexpected(std::move(err));
  }
  return dst;
}

}  // namespace vorlane::base64
