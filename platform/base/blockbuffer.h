#pragma once

// The message handling SHA-1 and SHA-256 share: input cut into 64-byte blocks, and the last block
// padded with a one bit, zeros and the message length in bits, big-endian.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vorlane::detail {

class BlockBuffer {
 public:
  static constexpr size_t kBlockSize = 64;

  // Hands every block completed by data to compress(const uint8_t* block).
  template <class Compress>
  void Write(std::span<const uint8_t> data, Compress&& compress) {
    len_ += data.size();
    const uint8_t* p = data.data();
    size_t n = data.size();
    if (nbuf_ > 0) {
      size_t take = std::min(n, kBlockSize - nbuf_);
      std::memcpy(buf_.data() + nbuf_, p, take);
      nbuf_ += take;
      p += take;
      n -= take;
      if (nbuf_ < kBlockSize) return;
      compress(buf_.data());
      nbuf_ = 0;
    }
    for (; n >= kBlockSize; p += kBlockSize, n -= kBlockSize) compress(p);
    if (n > 0) {
      std::memcpy(buf_.data(), p, n);
      nbuf_ = n;
    }
  }

  // Writes the padding: a one bit, zeros up to 56 bytes into the last block, then the length.
  template <class Compress>
  void Finish(Compress&& compress) {
    uint64_t bits = len_ * 8;
    uint8_t pad[kBlockSize + 8] = {0x80};
    size_t padLen = (nbuf_ < 56 ? 56 : 120) - nbuf_;
    for (int i = 0; i < 8; ++i) pad[padLen + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Write(std::span<const uint8_t>(pad, padLen + 8), compress);
  }

 private:
  std::array<uint8_t, kBlockSize> buf_{};
  size_t nbuf_ = 0;
  uint64_t len_ = 0;  // bytes written
};

// The state words as the digest's bytes, big-endian.
template <size_t N>
std::array<uint8_t, 4 * N> BigEndianWords(const std::array<uint32_t, N>& h) {
  std::array<uint8_t, 4 * N> out;
  for (size_t i = 0; i < N; ++i) {
    out[4 * i] = static_cast<uint8_t>(h[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(h[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(h[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(h[i]);
  }
  return out;
}

}  // namespace vorlane::detail
