#pragma once

// SHA-1 (FIPS 180-4) in portable code, for the name-based UUIDs of version 5 (RFC 4122) where no
// crypto library is at hand (the guests among them). Not for anything that needs collision
// resistance.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/blockbuffer.h"

namespace vorlane::sha1 {

inline constexpr size_t kSize = 20;
inline constexpr size_t kBlockSize = 64;

using Digest = std::array<uint8_t, kSize>;

// A streaming digest: Write any number of times, Sum at any point (it does not change the
// state), Reset to start over.
class Hash {
 public:
  void Write(std::span<const uint8_t> data);
  void Write(std::string_view text);
  Digest Sum() const;
  void Reset();

 private:
  void block(const uint8_t* p);

  std::array<uint32_t, 5> h_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  vorlane::detail::BlockBuffer in_;
};

Digest Sum1(std::span<const uint8_t> data);
Digest Sum1(std::string_view text);

}  // namespace vorlane::sha1
