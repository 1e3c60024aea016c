#pragma once

// Asymmetric keys: RSA, ECDSA (P-256 made, P-224 to P-521 read), Ed25519 and DSA (which the
// template library can make and read, though no certificate takes it); their PEM forms as the
// template library writes and reads them; signatures.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/digest.h"

struct evp_pkey_st;

namespace vorlane::crypto {

enum class KeyType { kRSA, kECDSA, kEd25519, kDSA };

// "rsa", "ecdsa", "ed25519", "dsa".
std::string_view KeyTypeName(KeyType t);

class PublicKey {
 public:
  KeyType Type() const { return type_; }
  // The OpenSSL key, for the layer's own use; it stays owned by this value.
  evp_pkey_st* Raw() const { return key_.get(); }
  // The DER SubjectPublicKeyInfo.
  Result<Bytes> MarshalPKIX() const;
  // An ECDSA key's curve as Go names it ("P-256", "P-384", …); empty for other keys.
  std::string CurveName() const;
  friend bool operator==(const PublicKey& a, const PublicKey& b);

 private:
  friend class PrivateKey;
  friend Result<PublicKey> ParsePKIXPublicKey(std::span<const uint8_t> der);
  friend Result<PublicKey> AdoptPublicKey(evp_pkey_st* key);
  PublicKey(std::shared_ptr<evp_pkey_st> key, KeyType type) : key_(std::move(key)), type_(type) {}
  std::shared_ptr<evp_pkey_st> key_;
  KeyType type_;
};

class PrivateKey {
 public:
  KeyType Type() const { return type_; }
  evp_pkey_st* Raw() const { return key_.get(); }
  Result<PublicKey> Public() const;
  std::string CurveName() const;

 private:
  friend Result<PrivateKey> AdoptPrivateKey(evp_pkey_st* key);
  PrivateKey(std::shared_ptr<evp_pkey_st> key, KeyType type) : key_(std::move(key)), type_(type) {}
  std::shared_ptr<evp_pkey_st> key_;
  KeyType type_;
};

// Takes ownership of an OpenSSL key (freed also on failure); fails for key types outside the three.
Result<PrivateKey> AdoptPrivateKey(evp_pkey_st* key);
Result<PublicKey> AdoptPublicKey(evp_pkey_st* key);

Result<PrivateKey> GenerateRSAKey(int bits);
Result<PrivateKey> GenerateECDSAP256Key();
Result<PrivateKey> GenerateEd25519Key();
// 2048-bit DSA with a 256-bit subgroup and fresh parameters (slow: about a second).
Result<PrivateKey> GenerateDSAKey();
// The template library's genPrivateKey choice: "" and "rsa" (4096 bits), "ecdsa" (P-256),
// "ed25519", "dsa"; anything else fails with "Unknown type <type>".
Result<PrivateKey> GeneratePrivateKey(std::string_view type);

// One PEM block: "RSA PRIVATE KEY" (PKCS #1), "EC PRIVATE KEY" (SEC 1), "DSA PRIVATE KEY" (the
// sequence of version, p, q, g, y, x) or "PRIVATE KEY" (PKCS #8, for Ed25519).
Result<std::string> MarshalPrivateKeyPEM(const PrivateKey& key);
// The first PEM block of the text as a private key: PKCS #8 "PRIVATE KEY", or "RSA PRIVATE KEY",
// "EC PRIVATE KEY", "DSA PRIVATE KEY"; errors worded as the template library words them.
Result<PrivateKey> ParsePrivateKeyPEM(std::string_view text);

// The DER of an "ENCRYPTED PRIVATE KEY" block (PKCS #8 EncryptedPrivateKeyInfo, PBES2 or the
// older PKCS #5 and #12 schemes) decrypted with the password. A wrong password and a damaged key
// read alike: "crypto: decrypt private key: ..." with OpenSSL's reason, never the password.
Result<PrivateKey> ParseEncryptedPKCS8PrivateKey(std::span<const uint8_t> der, std::string_view password);

// "PUBLIC KEY" (PKIX).
Result<std::string> MarshalPublicKeyPEM(const PublicKey& key);
Result<PublicKey> ParsePublicKeyPEM(std::string_view text);
Result<PublicKey> ParsePKIXPublicKey(std::span<const uint8_t> der);
// An RSA public key in its PKCS #1 form ("RSA PUBLIC KEY").
Result<PublicKey> ParsePKCS1PublicKey(std::span<const uint8_t> der);

// RSA PKCS #1 v1.5, ECDSA and DSA (ASN.1 signatures) over the digest of the key's size (SHA-256
// for RSA, DSA and P-256), Ed25519 over the message itself.
Result<Bytes> Sign(const PrivateKey& key, std::span<const uint8_t> message);
// A signature over a digest already computed with h (ECDSA, or RSA PKCS #1 v1.5 naming h).
Result<Bytes> SignDigest(const PrivateKey& key, Hash h, std::span<const uint8_t> digest);
// Empty when the signature over a digest already computed with h is good.
Error VerifyDigest(const PublicKey& key, Hash h, std::span<const uint8_t> digest, std::span<const uint8_t> signature);

// Empty when the signature is good.
Error Verify(const PublicKey& key, std::span<const uint8_t> message, std::span<const uint8_t> signature);

}  // namespace vorlane::crypto
