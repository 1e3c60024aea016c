#include "platform/crypto/key.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "platform/base/fmt.h"
#include "platform/crypto/openssl_internal.h"
#include "platform/crypto/pem.h"

namespace vorlane::crypto {

using detail::OpenSSLError;
using detail::Owned;

namespace detail {

const EVP_MD* SignatureDigest(EVP_PKEY* key) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_ED25519: return nullptr;
    case EVP_PKEY_EC: {
      int bits = EVP_PKEY_get_bits(key);
      if (bits > 384) return EVP_sha512();
      if (bits > 256) return EVP_sha384();
      return EVP_sha256();
    }
    default: return EVP_sha256();
  }
}

}  // namespace detail

namespace {

Result<KeyType> typeOf(EVP_PKEY* key) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA: return KeyType::kRSA;
    case EVP_PKEY_EC: {
      char curve[64] = {};
      size_t n = 0;
      if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &n) != 1) {
        return std::unexpected(New("crypto: elliptic curve key without a named curve"));
      }
      std::string_view c(curve, n);
      if (c != "prime256v1" && c != "secp384r1" && c != "secp521r1" && c != "secp224r1") {
        return std::unexpected(New("x509: unsupported elliptic curve " + std::string(c)));
      }
      return KeyType::kECDSA;
    }
    case EVP_PKEY_ED25519: return KeyType::kEd25519;
    case EVP_PKEY_DSA: return KeyType::kDSA;
    default: return std::unexpected(Errorf("crypto: unsupported key type %s", OBJ_nid2sn(EVP_PKEY_get_base_id(key))));
  }
}

std::string curveOf(EVP_PKEY* key) {
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return {};
  char curve[64] = {};
  size_t n = 0;
  if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &n) != 1) return {};
  std::string_view c(curve, n);
  if (c == "prime256v1") return "P-256";
  if (c == "secp384r1") return "P-384";
  if (c == "secp521r1") return "P-521";
  if (c == "secp224r1") return "P-224";
  return std::string(c);
}

std::shared_ptr<evp_pkey_st> share(EVP_PKEY* key) { return std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free); }

// A fresh key of the named algorithm; rsaBits and curve apply when set.
Result<PrivateKey> generate(const char* name, int rsaBits, const char* curve) {
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return std::unexpected(OpenSSLError("generate key"));
  if (rsaBits != 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), rsaBits) != 1) {
    return std::unexpected(OpenSSLError("generate key"));
  }
  if (curve != nullptr && EVP_PKEY_CTX_set_group_name(ctx.get(), curve) != 1) {
    return std::unexpected(OpenSSLError("generate key"));
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &key) != 1) return std::unexpected(OpenSSLError("generate key"));
  return AdoptPrivateKey(key);
}

template <class F>
Result<Bytes> derOf(F encode) {
  unsigned char* out = nullptr;
  int n = encode(&out);
  if (n <= 0) return std::unexpected(OpenSSLError("encode key"));
  Bytes der(out, out + n);
  OPENSSL_clear_free(out, static_cast<size_t>(n));
  return der;
}

// d2i of a whole buffer: trailing bytes are refused as Go refuses them.
Result<PrivateKey> parseTraditional(int type, std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  EVP_PKEY* key = d2i_PrivateKey(type, nullptr, &p, static_cast<long>(der.size()));
  if (key == nullptr) return std::unexpected(OpenSSLError("parse private key"));
  if (p != der.data() + der.size()) {
    EVP_PKEY_free(key);
    return std::unexpected(New("x509: trailing data after private key"));
  }
  return AdoptPrivateKey(key);
}

Result<PrivateKey> parsePKCS8(std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  if (info == nullptr) return std::unexpected(OpenSSLError("parse private key"));
  bool whole = p == der.data() + der.size();
  EVP_PKEY* key = EVP_PKCS82PKEY(info);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (key == nullptr) return std::unexpected(OpenSSLError("parse private key"));
  if (!whole) {
    EVP_PKEY_free(key);
    return std::unexpected(New("x509: trailing data after private key"));
  }
  // Go's PKCS #8 reader knows RSA, ECDSA and Ed25519 only.
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_DSA) {
    EVP_PKEY_free(key);
    return std::unexpected(New("x509: PKCS#8 wrapping contained private key with unknown algorithm: 1.2.840.10040.4.1"));
  }
  return AdoptPrivateKey(key);
}

}  // namespace

std::string_view KeyTypeName(KeyType t) {
  switch (t) {
    case KeyType::kRSA: return "rsa";
    case KeyType::kECDSA: return "ecdsa";
    case KeyType::kEd25519: return "ed25519";
    case KeyType::kDSA: return "dsa";
  }
  Fatal("crypto: unknown key type");
}

Result<PrivateKey> AdoptPrivateKey(evp_pkey_st* key) {
  auto owned = share(key);
  auto t = typeOf(key);
  if (!t) return std::unexpected(t.error());
  return PrivateKey(std::move(owned), *t);
}

Result<PublicKey> AdoptPublicKey(evp_pkey_st* key) {
  auto owned = share(key);
  auto t = typeOf(key);
  if (!t) return std::unexpected(t.error());
  return PublicKey(std::move(owned), *t);
}

Result<PublicKey> PrivateKey::Public() const {
  // The public half alone, through its DER form, so no private material travels with it.
  auto der = derOf([&](unsigned char** out) { return i2d_PUBKEY(key_.get(), out); });
  if (!der) return std::unexpected(der.error());
  return ParsePKIXPublicKey(*der);
}

std::string PublicKey::CurveName() const { return curveOf(key_.get()); }
std::string PrivateKey::CurveName() const { return curveOf(key_.get()); }

Result<PublicKey> ParsePKCS1PublicKey(std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
  if (key == nullptr) return std::unexpected(OpenSSLError("parse public key"));
  if (p != der.data() + der.size()) {
    EVP_PKEY_free(key);
    return std::unexpected(New("x509: trailing data after ASN.1 of public-key"));
  }
  return AdoptPublicKey(key);
}

Result<Bytes> PublicKey::MarshalPKIX() const {
  return derOf([&](unsigned char** out) { return i2d_PUBKEY(key_.get(), out); });
}

bool operator==(const PublicKey& a, const PublicKey& b) { return EVP_PKEY_eq(a.key_.get(), b.key_.get()) == 1; }

Result<PrivateKey> GenerateRSAKey(int bits) { return generate("RSA", bits, nullptr); }
Result<PrivateKey> GenerateECDSAP256Key() { return generate("EC", 0, "P-256"); }
Result<PrivateKey> GenerateEd25519Key() { return generate("ED25519", 0, nullptr); }

Result<PrivateKey> GenerateDSAKey() {
  Owned<EVP_PKEY_CTX> pctx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
  EVP_PKEY* params = nullptr;
  if (!pctx || EVP_PKEY_paramgen_init(pctx.get()) != 1 || EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx.get(), 2048) != 1 ||
      EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx.get(), 256) != 1 || EVP_PKEY_paramgen(pctx.get(), &params) != 1) {
    return std::unexpected(OpenSSLError("generate dsa parameters"));
  }
  Owned<EVP_PKEY> owned(params);
  Owned<EVP_PKEY_CTX> kctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr));
  EVP_PKEY* key = nullptr;
  if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1 || EVP_PKEY_generate(kctx.get(), &key) != 1) {
    return std::unexpected(OpenSSLError("generate key"));
  }
  return AdoptPrivateKey(key);
}

Result<PrivateKey> GeneratePrivateKey(std::string_view type) {
  if (type.empty() || type == "rsa") return GenerateRSAKey(4096);
  if (type == "ecdsa") return GenerateECDSAP256Key();
  if (type == "ed25519") return GenerateEd25519Key();
  if (type == "dsa") return GenerateDSAKey();
  return std::unexpected(New("Unknown type " + std::string(type)));
}

Result<std::string> MarshalPrivateKeyPEM(const PrivateKey& key) {
  PEMBlock block;
  Result<Bytes> der;
  switch (key.Type()) {
    case KeyType::kRSA:
      block.Type = "RSA PRIVATE KEY";
      der = derOf([&](unsigned char** out) { return i2d_PrivateKey(key.Raw(), out); });
      break;
    case KeyType::kECDSA:
      block.Type = "EC PRIVATE KEY";
      der = derOf([&](unsigned char** out) { return i2d_PrivateKey(key.Raw(), out); });
      break;
    case KeyType::kDSA:
      block.Type = "DSA PRIVATE KEY";
      der = derOf([&](unsigned char** out) { return i2d_PrivateKey(key.Raw(), out); });
      break;
    case KeyType::kEd25519: {
      block.Type = "PRIVATE KEY";
      PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.Raw());
      if (info == nullptr) return std::unexpected(OpenSSLError("encode key"));
      der = derOf([&](unsigned char** out) { return i2d_PKCS8_PRIV_KEY_INFO(info, out); });
      PKCS8_PRIV_KEY_INFO_free(info);
      break;
    }
  }
  if (!der) return std::unexpected(der.error());
  block.Data = std::move(*der);
  std::string text = EncodePEM(block);
  OPENSSL_cleanse(block.Data.data(), block.Data.size());
  return text;
}

Result<PrivateKey> ParsePrivateKeyPEM(std::string_view text) {
  auto decoded = DecodePEM(text);
  if (!decoded.Block) return std::unexpected(New("no PEM data in input"));
  const PEMBlock& block = *decoded.Block;
  if (block.Type == "PRIVATE KEY") {
    auto key = parsePKCS8(block.Data);
    if (!key) return std::unexpected(Errorf("decoding PEM as PKCS#8: %w", key.error()));
    return key;
  }
  constexpr std::string_view kSuffix = " PRIVATE KEY";
  if (!std::string_view(block.Type).ends_with(kSuffix)) {
    return std::unexpected(New("no private key data in PEM block of type " + block.Type));
  }
  std::string_view kind = std::string_view(block.Type).substr(0, block.Type.size() - kSuffix.size());
  if (kind == "RSA") {
    auto key = parseTraditional(EVP_PKEY_RSA, block.Data);
    if (!key) return std::unexpected(Errorf("parsing RSA private key from PEM: %w", key.error()));
    return key;
  }
  if (kind == "EC") {
    auto key = parseTraditional(EVP_PKEY_EC, block.Data);
    if (!key) return std::unexpected(Errorf("parsing EC private key from PEM: %w", key.error()));
    return key;
  }
  if (kind == "DSA") {
    auto key = parseTraditional(EVP_PKEY_DSA, block.Data);
    if (!key) return std::unexpected(Errorf("parsing DSA private key from PEM: %w", key.error()));
    return key;
  }
  return std::unexpected(New("invalid private key type " + block.Type));
}

Result<PrivateKey> ParseEncryptedPKCS8PrivateKey(std::span<const uint8_t> der, std::string_view password) {
  const unsigned char* p = der.data();
  X509_SIG* sealed = d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sealed == nullptr) return std::unexpected(OpenSSLError("parse encrypted private key"));
  if (p != der.data() + der.size()) {
    X509_SIG_free(sealed);
    return std::unexpected(New("x509: trailing data after encrypted private key"));
  }
  PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(sealed, password.data(), static_cast<int>(password.size()));
  X509_SIG_free(sealed);
  if (info == nullptr) return std::unexpected(OpenSSLError("decrypt private key"));
  EVP_PKEY* key = EVP_PKCS82PKEY(info);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (key == nullptr) return std::unexpected(OpenSSLError("parse private key"));
  return AdoptPrivateKey(key);
}

Result<std::string> MarshalPublicKeyPEM(const PublicKey& key) {
  auto der = key.MarshalPKIX();
  if (!der) return std::unexpected(der.error());
  return EncodePEM(PEMBlock{"PUBLIC KEY", {}, std::move(*der)});
}

Result<PublicKey> ParsePKIXPublicKey(std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  if (key == nullptr) return std::unexpected(OpenSSLError("parse public key"));
  if (p != der.data() + der.size()) {
    EVP_PKEY_free(key);
    return std::unexpected(New("x509: trailing data after ASN.1 of public-key"));
  }
  return AdoptPublicKey(key);
}

Result<PublicKey> ParsePublicKeyPEM(std::string_view text) {
  auto decoded = DecodePEM(text);
  if (!decoded.Block) return std::unexpected(New("no PEM data in input"));
  if (decoded.Block->Type != "PUBLIC KEY") {
    return std::unexpected(New("no public key data in PEM block of type " + decoded.Block->Type));
  }
  return ParsePKIXPublicKey(decoded.Block->Data);
}

Result<Bytes> Sign(const PrivateKey& key, std::span<const uint8_t> message) {
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  size_t n = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, detail::SignatureDigest(key.Raw()), nullptr, key.Raw()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, message.data(), message.size()) != 1) {
    return std::unexpected(OpenSSLError("sign"));
  }
  Bytes sig(n);
  if (EVP_DigestSign(ctx.get(), sig.data(), &n, message.data(), message.size()) != 1) {
    return std::unexpected(OpenSSLError("sign"));
  }
  sig.resize(n);
  return sig;
}

Result<Bytes> SignDigest(const PrivateKey& key, Hash h, std::span<const uint8_t> digest) {
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key.Raw(), nullptr));
  size_t n = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), detail::MDOf(h)) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &n, digest.data(), digest.size()) != 1) {
    return std::unexpected(OpenSSLError("sign digest"));
  }
  Bytes sig(n);
  if (EVP_PKEY_sign(ctx.get(), sig.data(), &n, digest.data(), digest.size()) != 1) {
    return std::unexpected(OpenSSLError("sign digest"));
  }
  sig.resize(n);
  return sig;
}

Error VerifyDigest(const PublicKey& key, Hash h, std::span<const uint8_t> digest, std::span<const uint8_t> signature) {
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key.Raw(), nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), detail::MDOf(h)) != 1) {
    return OpenSSLError("verify digest");
  }
  if (EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) != 1) {
    ERR_clear_error();
    return New("crypto: verification error");
  }
  return nullptr;
}

Error Verify(const PublicKey& key, std::span<const uint8_t> message, std::span<const uint8_t> signature) {
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, detail::SignatureDigest(key.Raw()), nullptr, key.Raw()) != 1) {
    return OpenSSLError("verify");
  }
  int r = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size());
  if (r != 1) {
    ERR_clear_error();
    return New("crypto: verification error");
  }
  return nullptr;
}

}  // namespace vorlane::crypto
