#include "platform/crypto/digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "platform/base/hex.h"
#include "platform/crypto/openssl_internal.h"

namespace vorlane::crypto {

const EVP_MD* detail::MDOf(Hash h) {
  switch (h) {
    case Hash::kSHA1: return EVP_sha1();
    case Hash::kSHA256: return EVP_sha256();
    case Hash::kSHA384: return EVP_sha384();
    case Hash::kSHA512: return EVP_sha512();
  }
  Fatal("crypto: unknown hash");
}

std::string_view HashName(Hash h) {
  switch (h) {
    case Hash::kSHA1: return "sha1";
    case Hash::kSHA256: return "sha256";
    case Hash::kSHA384: return "sha384";
    case Hash::kSHA512: return "sha512";
  }
  Fatal("crypto: unknown hash");
}

size_t HashSize(Hash h) { return static_cast<size_t>(EVP_MD_get_size(detail::MDOf(h))); }

struct Digester::State {
  Hash hash;
  detail::Owned<EVP_MD_CTX> ctx;
};

Digester::Digester(std::unique_ptr<State> s) : s_(std::move(s)) {}
Digester::Digester(Digester&&) noexcept = default;
Digester& Digester::operator=(Digester&&) noexcept = default;
Digester::~Digester() = default;

Result<Digester> Digester::New(Hash h) {
  auto s = std::make_unique<State>(State{h, detail::Owned<EVP_MD_CTX>(EVP_MD_CTX_new())});
  if (!s->ctx || EVP_DigestInit_ex(s->ctx.get(), detail::MDOf(h), nullptr) != 1) {
    return std::unexpected(detail::OpenSSLError("digest"));
  }
  return Digester(std::move(s));
}

Error Digester::Write(std::span<const uint8_t> data) {
  if (data.empty()) return nullptr;
  if (EVP_DigestUpdate(s_->ctx.get(), data.data(), data.size()) != 1) return detail::OpenSSLError("digest");
  return nullptr;
}

Error Digester::Write(std::string_view data) { return Write(AsBytes(data)); }

Result<Bytes> Digester::Sum() {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(s_->ctx.get(), out.data(), &n) != 1 ||
      EVP_DigestInit_ex(s_->ctx.get(), detail::MDOf(s_->hash), nullptr) != 1) {
    return std::unexpected(detail::OpenSSLError("digest"));
  }
  out.resize(n);
  return out;
}

Result<Bytes> Sum(Hash h, std::span<const uint8_t> data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &n, detail::MDOf(h), nullptr) != 1) {
    return std::unexpected(detail::OpenSSLError("digest"));
  }
  out.resize(n);
  return out;
}

Result<Bytes> Sum(Hash h, std::string_view data) { return Sum(h, AsBytes(data)); }

Result<std::string> SumHex(Hash h, std::string_view data) {
  auto sum = Sum(h, data);
  if (!sum) return std::unexpected(sum.error());
  return hex::EncodeToString(*sum);
}

Result<Bytes> HMAC(Hash h, std::span<const uint8_t> key, std::span<const uint8_t> data) {
  Bytes out(EVP_MAX_MD_SIZE);
  size_t n = 0;
  // An empty key is valid for HMAC; OpenSSL wants a non-null pointer for it.
  static const uint8_t kNoKey = 0;
  const uint8_t* k = key.empty() ? &kNoKey : key.data();
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, std::string(HashName(h)).c_str(), nullptr, k, key.size(), data.data(),
                data.size(), out.data(), out.size(), &n) == nullptr) {
    return std::unexpected(detail::OpenSSLError("hmac"));
  }
  out.resize(n);
  return out;
}

Result<Bytes> HMAC(Hash h, std::string_view key, std::string_view data) { return HMAC(h, AsBytes(key), AsBytes(data)); }

uint32_t Adler32(std::span<const uint8_t> data) {
  uLong a = adler32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; feed large inputs in pieces.
  while (!data.empty()) {
    size_t n = data.size() > (1u << 30) ? (1u << 30) : data.size();
    a = adler32(a, data.data(), static_cast<uInt>(n));
    data = data.subspan(n);
  }
  return static_cast<uint32_t>(a);
}

uint32_t Adler32(std::string_view data) { return Adler32(AsBytes(data)); }

}  // namespace vorlane::crypto
