#pragma once

// SHA-256 (FIPS 180-4) in portable code, for content digests where no crypto library is at hand
// (the guests among them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/blockbuffer.h"

namespace vorlane::sha256 {

inline constexpr size_t kSize = 32;
inline constexpr size_t kBlockSize = 64;

using Digest = std::array<uint8_t, kSize>;

namespace detail {
// The first 32 bits of the fractional parts of the square roots of the first eight primes.
inline constexpr std::array<uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};
}  // namespace detail

// A streaming digest: Write any number of times, Sum at any point (it does not change the
// state, so writing may go on), Reset to start over.
class Hash {
 public:
  Hash() = default;

  void Write(std::span<const uint8_t> data);
  void Write(std::string_view text);
  Digest Sum() const;
  void Reset();

 private:
  void block(const uint8_t* p);

  std::array<uint32_t, 8> h_ = detail::kInitialState;
  vorlane::detail::BlockBuffer in_;
};

Digest Sum256(std::span<const uint8_t> data);
Digest Sum256(std::string_view text);

// The digest as 64 lower-case hexadecimal digits.
std::string HexOf(std::span<const uint8_t> data);
std::string HexOf(std::string_view text);

}  // namespace vorlane::sha256
