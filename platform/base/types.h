#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace vorlane {

// Binary content.
using Bytes = std::vector<uint8_t>;

// A Unicode code point as Go's rune: signed, so that out-of-range values stay representable.
// A type of its own rather than an alias of int32_t so that formatting can tell it from an int
// and name it int32, as Go does; it converts to and from int32_t implicitly and computes as one
// (comparisons and arithmetic go through the conversion, so no operators of its own compete).
class Rune {
 public:
  Rune() = default;  // uninitialised, like an int32_t
  constexpr Rune(int32_t v) noexcept : v_(v) {}
  constexpr operator int32_t() const noexcept { return v_; }

  constexpr Rune& operator+=(int32_t d) noexcept { v_ += d; return *this; }
  constexpr Rune& operator-=(int32_t d) noexcept { v_ -= d; return *this; }
  constexpr Rune& operator*=(int32_t d) noexcept { v_ *= d; return *this; }
  constexpr Rune& operator/=(int32_t d) noexcept { v_ /= d; return *this; }
  constexpr Rune& operator%=(int32_t d) noexcept { v_ %= d; return *this; }
  constexpr Rune& operator&=(int32_t d) noexcept { v_ &= d; return *this; }
  constexpr Rune& operator|=(int32_t d) noexcept { v_ |= d; return *this; }
  constexpr Rune& operator^=(int32_t d) noexcept { v_ ^= d; return *this; }
  constexpr Rune& operator<<=(int d) noexcept { v_ <<= d; return *this; }
  constexpr Rune& operator>>=(int d) noexcept { v_ >>= d; return *this; }
  constexpr Rune& operator++() noexcept { ++v_; return *this; }
  constexpr Rune& operator--() noexcept { --v_; return *this; }
  constexpr Rune operator++(int) noexcept { return Rune(v_++); }
  constexpr Rune operator--(int) noexcept { return Rune(v_--); }

 private:
  int32_t v_;
};

static_assert(std::is_trivially_copyable_v<Rune> && sizeof(Rune) == sizeof(int32_t) &&
              alignof(Rune) == alignof(int32_t));

}  // namespace vorlane
