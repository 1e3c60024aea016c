#include "platform/sigstore/sign.h"

#include "platform/base/fmt.h"
#include "platform/crypto/pem.h"

namespace vorlane::sigstore {

Result<AlgorithmDetails> GetAlgorithmDetails(std::string_view name) {
  if (name == "PKIX_ECDSA_P256_SHA_256") {
    return AlgorithmDetails{std::string(name), crypto::KeyType::kECDSA, "P-256", crypto::Hash::kSHA256,
                            HashAlgorithm::kSHA2_256};
  }
  if (name == "PKIX_ECDSA_P384_SHA_384") {
    return AlgorithmDetails{std::string(name), crypto::KeyType::kECDSA, "P-384", crypto::Hash::kSHA384,
                            HashAlgorithm::kSHA2_384};
  }
  if (name == "PKIX_ECDSA_P521_SHA_512") {
    return AlgorithmDetails{std::string(name), crypto::KeyType::kECDSA, "P-521", crypto::Hash::kSHA512,
                            HashAlgorithm::kSHA2_512};
  }
  return std::unexpected(Errorf("sigstore: unsupported public-key algorithm %q", name));
}

Result<crypto::PrivateKey> UnmarshalPEMToPrivateKey(std::string_view pem, const PassFunc& pass) {
  auto block = crypto::DecodePEM(pem).Block;
  if (!block) return std::unexpected(New("PEM decoding failed"));
  if (block->Type != "ENCRYPTED PRIVATE KEY") {
    if (block->Type != "PRIVATE KEY" && block->Type != "EC PRIVATE KEY" && block->Type != "RSA PRIVATE KEY") {
      return std::unexpected(Errorf("unknown private key PEM file type: %s", block->Type));
    }
    return crypto::ParsePrivateKeyPEM(pem);
  }
  if (!pass) return std::unexpected(New("the private key is encrypted and no pass-phrase function was given"));
  auto phrase = pass();
  if (!phrase) return std::unexpected(Errorf("reading the pass-phrase: %w", phrase.error()));
  auto key = crypto::ParseEncryptedPKCS8PrivateKey(block->Data, *phrase);
  // The pass-phrase lives no longer than it must.
  std::fill(phrase->begin(), phrase->end(), '\0');
  return key;
}

Result<Bundle> BuildBundle(const os::Context& ctx, std::span<const uint8_t> message, const Keypair& keypair,
                           const BundleOptions& options) {
  if (Error e = ctx.Err()) return std::unexpected(e);
  auto signedData = keypair.SignData(ctx, message);
  if (!signedData) return std::unexpected(Errorf("sigstore: sign: %w", signedData.error()));
  Bundle b;
  b.MediaType = std::string(kBundleMediaType);
  b.Message = MessageSignature{HashOutput{keypair.GetHashAlgorithm(), signedData->Digest}, signedData->Signature};

  std::string verifierPEM;
  if (options.CertificateAuthority != nullptr) {
    auto chain = options.CertificateAuthority->GetCertificate(ctx, keypair, options.IdentityToken);
    if (!chain) return std::unexpected(chain.error());
    if (chain->empty()) return std::unexpected(New("sigstore: certificate authority: an empty chain"));
    auto der = chain->front().DER();
    if (!der) return std::unexpected(der.error());
    auto pem = chain->front().PEM();
    if (!pem) return std::unexpected(pem.error());
    b.Material.Certificate = std::move(*der);
    verifierPEM = std::move(*pem);
  } else {
    b.Material.PublicKeyHint = keypair.GetHint();
    auto pem = keypair.GetPublicKeyPem();
    if (!pem) return std::unexpected(pem.error());
    verifierPEM = std::move(*pem);
  }
  for (TimestampProvider* tsa : options.TimestampAuthorities) {
    auto ts = tsa->GetTimestamp(ctx, b.Message->Signature);
    if (!ts) return std::unexpected(ts.error());
    b.Material.RFC3161Timestamps.push_back(std::move(*ts));
  }
  for (TransparencyLogProvider* log : options.TransparencyLogs) {
    auto entry = log->GetTransparencyLogEntry(ctx, verifierPEM, b);
    if (!entry) return std::unexpected(entry.error());
    b.Material.TlogEntries.push_back(std::move(*entry));
  }
  return b;
}

}  // namespace vorlane::sigstore
