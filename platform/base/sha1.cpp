#include "platform/base/sha1.h"

namespace vorlane::sha1 {

namespace {

constexpr uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

void Hash::Reset() { *this = Hash(); }

void Hash::block(const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{p[4 * i]} << 24 | uint32_t{p[4 * i + 1]} << 16 | uint32_t{p[4 * i + 2]} << 8 |
           uint32_t{p[4 * i + 3]};
  }
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void Hash::Write(std::span<const uint8_t> data) {
  in_.Write(data, [this](const uint8_t* b) { block(b); });
}

void Hash::Write(std::string_view text) { Write(bytesOf(text)); }

Digest Hash::Sum() const {
  // Finish a copy, so that the caller may keep writing to this one.
  Hash d = *this;
  d.in_.Finish([&d](const uint8_t* b) { d.block(b); });
  return vorlane::detail::BigEndianWords(d.h_);
}

Digest Sum1(std::span<const uint8_t> data) {
  Hash h;
  h.Write(data);
  return h.Sum();
}

Digest Sum1(std::string_view text) { return Sum1(bytesOf(text)); }

}  // namespace vorlane::sha1
