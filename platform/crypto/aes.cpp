#include "platform/crypto/aes.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/base/base64.h"
#include "platform/crypto/digest.h"
#include "platform/base/fmt.h"
#include "platform/crypto/openssl_internal.h"
#include "platform/crypto/random.h"

namespace vorlane::crypto {

namespace {

Result<Bytes> cbc(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                  std::span<const uint8_t> in) {
  const EVP_CIPHER* cipher = nullptr;
  switch (key.size()) {
    case 16: cipher = EVP_aes_128_cbc(); break;
    case 24: cipher = EVP_aes_192_cbc(); break;
    case 32: cipher = EVP_aes_256_cbc(); break;
    default: return std::unexpected(Errorf("crypto/aes: invalid key size %d", key.size()));
  }
  if (iv.size() != kAESBlockSize) return std::unexpected(New("cipher: IV length must equal block size"));
  if (in.size() % kAESBlockSize != 0) return std::unexpected(New("crypto/cipher: input not full blocks"));
  detail::Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  Bytes out(in.size() + kAESBlockSize);
  int n = 0, tail = 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      (!in.empty() && EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1) ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) {
    return std::unexpected(detail::OpenSSLError(encrypt ? "aes encrypt" : "aes decrypt"));
  }
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

Bytes passwordKey(std::string_view password) {
  Bytes key(32, 0);
  std::copy_n(password.begin(), std::min<size_t>(password.size(), key.size()), key.begin());
  return key;
}

}  // namespace

Result<Bytes> AESCBCEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> in) {
  return cbc(true, key, iv, in);
}

Result<Bytes> AESCBCDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> in) {
  return cbc(false, key, iv, in);
}

Result<std::string> EncryptAES(std::string_view password, std::string_view plaintext) {
  if (plaintext.empty()) return std::string();
  Bytes content(plaintext.begin(), plaintext.end());
  size_t padding = kAESBlockSize - content.size() % kAESBlockSize;
  content.insert(content.end(), padding, static_cast<uint8_t>(padding));
  auto iv = RandomBytes(kAESBlockSize);
  if (!iv) return std::unexpected(iv.error());
  auto sealed = AESCBCEncrypt(passwordKey(password), *iv, content);
  if (!sealed) return std::unexpected(sealed.error());
  Bytes whole = std::move(*iv);
  whole.insert(whole.end(), sealed->begin(), sealed->end());
  return base64::StdEncoding.EncodeToString(whole);
}

Result<std::string> DecryptAES(std::string_view password, std::string_view base64Text) {
  if (base64Text.empty()) return std::string();
  auto crypt = base64::StdEncoding.DecodeString(base64Text);
  if (!crypt) return std::unexpected(crypt.error());
  if (crypt->size() < 2 * kAESBlockSize) return std::unexpected(New("decryptAES: ciphertext too short"));
  std::span<const uint8_t> all(*crypt);
  auto plain = AESCBCDecrypt(passwordKey(password), all.first(kAESBlockSize), all.subspan(kAESBlockSize));
  if (!plain) return std::unexpected(plain.error());
  size_t cut = plain->back();
  if (cut > plain->size()) return std::unexpected(New("decryptAES: invalid padding"));
  return std::string(plain->begin(), plain->end() - static_cast<ptrdiff_t>(cut));
}

}  // namespace vorlane::crypto
