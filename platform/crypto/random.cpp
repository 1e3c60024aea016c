#include "platform/crypto/random.h"

#include <openssl/rand.h>

#include <climits>
#include <cstring>

#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/crypto/openssl_internal.h"

namespace vorlane::crypto {

Result<Bytes> RandomBytes(size_t n) {
  Bytes out(n);
  size_t done = 0;
  while (done < n) {
    size_t chunk = n - done > static_cast<size_t>(INT_MAX) ? static_cast<size_t>(INT_MAX) : n - done;
    if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) {
      return std::unexpected(detail::OpenSSLError("random"));
    }
    done += chunk;
  }
  return out;
}

Result<uint64_t> RandomBelow(uint64_t bound) {
  if (bound == 0) return std::unexpected(New("crypto: random: bound must be positive"));
  // Rejection sampling over the largest multiple of bound, so every value is equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    uint64_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
      return std::unexpected(detail::OpenSSLError("random"));
    }
    if (v < limit) return v % bound;
  }
}

Result<int64_t> RandomInRange(int64_t min, int64_t max) {
  if (min >= max) return std::unexpected(Errorf("crypto: random: empty range [%d, %d)", min, max));
  uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  auto v = RandomBelow(span);
  if (!v) return std::unexpected(v.error());
  return static_cast<int64_t>(static_cast<uint64_t>(min) + *v);
}

Result<std::string> RandomText(int64_t count, std::string_view alphabet) {
  if (count < 0) {
    return std::unexpected(Errorf(
        "randomstringutils illegal argument: Requested random string length %d is less than 0.", count));
  }
  if (count == 0) return std::string();
  if (alphabet.empty()) return std::unexpected(New("crypto: random: empty alphabet"));
  std::string out;
  out.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; i++) {
    auto k = RandomBelow(alphabet.size());
    if (!k) return std::unexpected(k.error());
    out += alphabet[*k];
  }
  return out;
}

Result<std::string> UUIDv4() {
  auto b = RandomBytes(16);
  if (!b) return std::unexpected(b.error());
  Bytes& u = *b;
  u[6] = static_cast<uint8_t>((u[6] & 0x0f) | 0x40);
  u[8] = static_cast<uint8_t>((u[8] & 0x3f) | 0x80);
  std::string h = hex::EncodeToString(u);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace vorlane::crypto
