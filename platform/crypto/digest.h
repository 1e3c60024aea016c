#pragma once

// Message digests, HMAC and the Adler-32 checksum, as the Go functions they stand in for compute
// them (crypto/sha1, crypto/sha256, crypto/sha512, crypto/hmac, hash/adler32).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::crypto {

enum class Hash { kSHA1, kSHA256, kSHA384, kSHA512 };

// "sha1", "sha256", "sha384", "sha512".
std::string_view HashName(Hash h);
// Digest length in bytes.
size_t HashSize(Hash h);

Result<Bytes> Sum(Hash h, std::span<const uint8_t> data);
Result<Bytes> Sum(Hash h, std::string_view data);
// The digest in lower-case hexadecimal (what sha1sum and its siblings print).
Result<std::string> SumHex(Hash h, std::string_view data);

// A digest computed over data written in pieces.
class Digester {
 public:
  static Result<Digester> New(Hash h);
  Digester(Digester&&) noexcept;
  Digester& operator=(Digester&&) noexcept;
  ~Digester();
  Error Write(std::span<const uint8_t> data);
  Error Write(std::string_view data);
  // The digest of everything written; the digester then starts afresh.
  Result<Bytes> Sum();

 private:
  struct State;
  explicit Digester(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

Result<Bytes> HMAC(Hash h, std::span<const uint8_t> key, std::span<const uint8_t> data);
Result<Bytes> HMAC(Hash h, std::string_view key, std::string_view data);

// zlib's Adler-32 of the whole input (1 for no input).
uint32_t Adler32(std::span<const uint8_t> data);
uint32_t Adler32(std::string_view data);

// Bytes of a text, for the calls above.
inline std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace vorlane::crypto
