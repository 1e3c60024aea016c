#include "platform/crypto/kdf.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/base/fmt.h"
#include "platform/crypto/openssl_internal.h"

namespace vorlane::crypto {

Result<Bytes> Scrypt(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint64_t n, uint64_t r,
                     uint64_t p, size_t keyLen) {
  if (n <= 1 || (n & (n - 1)) != 0) return std::unexpected(New("scrypt: N must be > 1 and a power of 2"));
  constexpr uint64_t kMaxInt = INT64_MAX;
  if (r == 0 || p == 0 || r * p >= (uint64_t{1} << 30) || r > kMaxInt / 128 / p || r > kMaxInt / 256 ||
      n > kMaxInt / 128 / r) {
    return std::unexpected(New("scrypt: parameters are too large"));
  }
  // OpenSSL refuses work above its memory cap (32 MiB unless told); allow what these parameters need.
  uint64_t maxmem = 128 * r * (n + p + 2) + (uint64_t{1} << 20);
  Bytes out(keyLen);
  static const uint8_t kEmpty = 0;
  const char* pw = reinterpret_cast<const char*>(password.empty() ? &kEmpty : password.data());
  const uint8_t* s = salt.empty() ? &kEmpty : salt.data();
  if (EVP_PBE_scrypt(pw, password.size(), s, salt.size(), n, r, p, maxmem, out.data(), out.size()) != 1) {
    return std::unexpected(detail::OpenSSLError("scrypt"));
  }
  return out;
}

namespace {

constexpr std::string_view kSeed = "com.lyndir.masterpassword";

struct PasswordTemplates {
  std::string_view type;
  std::vector<std::string_view> templates;
};

const std::vector<PasswordTemplates>& passwordTemplates() {
  static const std::vector<PasswordTemplates> kTemplates = {
      {"maximum", {"anoxxxxxxxxxxxxxxxxx", "axxxxxxxxxxxxxxxxxno"}},
      {"long",
       {"CvcvnoCvcvCvcv", "CvcvCvcvnoCvcv", "CvcvCvcvCvcvno", "CvccnoCvcvCvcv", "CvccCvcvnoCvcv", "CvccCvcvCvcvno",
        "CvcvnoCvccCvcv", "CvcvCvccnoCvcv", "CvcvCvccCvcvno", "CvcvnoCvcvCvcc", "CvcvCvcvnoCvcc", "CvcvCvcvCvccno",
        "CvccnoCvccCvcv", "CvccCvccnoCvcv", "CvccCvccCvcvno", "CvcvnoCvccCvcc", "CvcvCvccnoCvcc", "CvcvCvccCvccno",
        "CvccnoCvcvCvcc", "CvccCvcvnoCvcc", "CvccCvcvCvccno"}},
      {"medium", {"CvcnoCvc", "CvcCvcno"}},
      {"short", {"Cvcn"}},
      {"basic", {"aaanaaan", "aannaaan", "aaannaaa"}},
      {"pin", {"nnnn"}},
  };
  return kTemplates;
}

std::string_view characterClass(char c) {
  switch (c) {
    case 'V': return "AEIOU";
    case 'C': return "BCDFGHJKLMNPQRSTVWXYZ";
    case 'v': return "aeiou";
    case 'c': return "bcdfghjklmnpqrstvwxyz";
    case 'A': return "AEIOUBCDFGHJKLMNPQRSTVWXYZ";
    case 'a': return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";
    case 'n': return "0123456789";
    case 'o': return "@&%?,=[]_:-+*$#!'^~;()/.";
    case 'x': return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz0123456789!@#$%^&*()";
    default: Fatal("crypto: unknown password template character");
  }
}

void appendBigEndian32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

void append(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

}  // namespace

Result<std::string> DerivePassword(uint32_t counter, std::string_view passwordType, std::string_view password,
                                   std::string_view user, std::string_view site) {
  const PasswordTemplates* found = nullptr;
  for (const auto& t : passwordTemplates()) {
    if (t.type == passwordType) found = &t;
  }
  if (found == nullptr) return std::unexpected(New("cannot find password template " + std::string(passwordType)));

  Bytes salt;
  append(salt, kSeed);
  appendBigEndian32(salt, static_cast<uint32_t>(user.size()));
  append(salt, user);
  auto key = Scrypt(AsBytes(password), salt, 32768, 8, 2, 64);
  if (!key) return std::unexpected(Errorf("failed to derive password: %w", key.error()));

  Bytes message;
  append(message, kSeed);
  appendBigEndian32(message, static_cast<uint32_t>(site.size()));
  append(message, site);
  appendBigEndian32(message, counter);
  auto seed = HMAC(Hash::kSHA256, *key, message);
  if (!seed) return std::unexpected(seed.error());

  std::string_view tmpl = found->templates[(*seed)[0] % found->templates.size()];
  std::string out;
  for (size_t i = 0; i < tmpl.size(); i++) {
    std::string_view chars = characterClass(tmpl[i]);
    out += chars[(*seed)[i + 1] % chars.size()];
  }
  return out;
}

}  // namespace vorlane::crypto
