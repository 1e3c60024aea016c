#pragma once

// Making signature bundles: the key pair a bundle is signed with, the private-key reader of key
// files, and the bundle builder, which signs a message and gathers the rest of the bundle from
// the services it is handed (a certificate authority that certifies the key for an OIDC
// identity, transparency logs that record the signature, timestamp authorities that stamp it).
// Without a certificate authority the bundle names the key by its hint.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/key.h"
#include "platform/crypto/x509.h"
#include "platform/os/context.h"
#include "platform/sigstore/bundle.h"

namespace vorlane::sigstore {

// The user-agent text the service clients send.
inline constexpr std::string_view kUserAgent = "vorlane/" VORLANE_VERSION " (sigstore)";

// A public-key kind of the Sigstore common records with what signing under it takes.
struct AlgorithmDetails {
  std::string Name;  // "PKIX_ECDSA_P256_SHA_256"
  crypto::KeyType KeyType = crypto::KeyType::kECDSA;
  std::string Curve;  // "P-256"; empty for other key types
  crypto::Hash Hash = crypto::Hash::kSHA256;
  HashAlgorithm ProtoHash = HashAlgorithm::kSHA2_256;
};
// The ECDSA kinds: PKIX_ECDSA_P256_SHA_256, PKIX_ECDSA_P384_SHA_384, PKIX_ECDSA_P521_SHA_512.
Result<AlgorithmDetails> GetAlgorithmDetails(std::string_view name);

// What a signature made by a key pair gives: the signature (ASN.1 DER for ECDSA) and the digest
// of the data it covers.
struct SignedData {
  Bytes Signature;
  Bytes Digest;
};

// The key pair a bundle is signed with. Implementations may be called from several threads.
class Keypair {
 public:
  virtual ~Keypair() = default;
  virtual HashAlgorithm GetHashAlgorithm() const = 0;
  // Standard base64 of the SHA-256 of the public key's PKIX DER form.
  virtual std::string GetHint() const = 0;
  virtual std::string GetKeyAlgorithm() const = 0;  // "ECDSA"
  virtual crypto::PublicKey GetPublicKey() const = 0;
  virtual Result<std::string> GetPublicKeyPem() const = 0;
  virtual std::string GetSigningAlgorithm() const = 0;  // an AlgorithmDetails name
  virtual Result<SignedData> SignData(const os::Context& ctx, std::span<const uint8_t> data) const = 0;
};

// Asks for the pass-phrase of an encrypted key file.
using PassFunc = std::function<Result<std::string>()>;

// The first PEM block as a private key: "PRIVATE KEY" (PKCS #8), "EC PRIVATE KEY" (SEC 1),
// "RSA PRIVATE KEY" (PKCS #1), or "ENCRYPTED PRIVATE KEY" (encrypted PKCS #8), which needs pass
// and is refused without it. Errors never carry the pass-phrase.
Result<crypto::PrivateKey> UnmarshalPEMToPrivateKey(std::string_view pem, const PassFunc& pass);

// A certificate authority that certifies the key pair's public key for the identity token; the
// chain it answers, leaf first, the leaf for that very key.
class CertificateProvider {
 public:
  virtual ~CertificateProvider() = default;
  virtual Result<std::vector<crypto::Certificate>> GetCertificate(const os::Context& ctx, const Keypair& keypair,
                                                                  std::string_view identityToken) = 0;
};

// A transparency log that records the bundle's message signature under the verifier (the PEM
// of the signing certificate, or of the public key) and answers the entry with its proofs.
class TransparencyLogProvider {
 public:
  virtual ~TransparencyLogProvider() = default;
  virtual Result<TransparencyLogEntry> GetTransparencyLogEntry(const os::Context& ctx, std::string_view verifierPEM,
                                                               const Bundle& bundle) = 0;
};

// A timestamp authority that stamps the signature; the answer is the DER TimeStampResp a
// bundle carries.
class TimestampProvider {
 public:
  virtual ~TimestampProvider() = default;
  virtual Result<Bytes> GetTimestamp(const os::Context& ctx, std::span<const uint8_t> signature) = 0;
};

// What one bundle is built with; the services are borrowed for the call.
struct BundleOptions {
  CertificateProvider* CertificateAuthority = nullptr;  // none: the bundle names the key's hint
  std::string IdentityToken;                            // for the certificate authority
  std::vector<TransparencyLogProvider*> TransparencyLogs;
  std::vector<TimestampProvider*> TimestampAuthorities;
};

// A bundle (media type of version 0.3) over the plain message: its message signature, and the
// certificate, time-stamps and log entries the services give, in that order. Any service's
// failure fails the whole bundle.
Result<Bundle> BuildBundle(const os::Context& ctx, std::span<const uint8_t> message, const Keypair& keypair,
                           const BundleOptions& options);

}  // namespace vorlane::sigstore
