#include "platform/base/fmt.h"
#include "pkg/signing/signing.h"

namespace vorlane::signing {

namespace {

std::string keyAlgorithm(crypto::KeyType type, const std::string& curve) {
  switch (type) {
    case crypto::KeyType::kECDSA: return "an ECDSA key on curve " + curve;
    case crypto::KeyType::kRSA: return "an RSA key";
    case crypto::KeyType::kEd25519: return "an Ed25519 key";
    default: return "a key of an algorithm this signing does not use";
  }
}

Error profile(std::string_view role, crypto::KeyType type, const std::string& curve) {
  if (type == crypto::KeyType::kECDSA && curve == "P-256") return nullptr;
  return Errorf("%w: %s key is %s, want ECDSA P-256", Error(ErrUnsupportedKey()), role, keyAlgorithm(type, curve));
}

}  // namespace

Result<sigstore::Bundle> LoadBundle(std::span<const uint8_t> bytes) {
  auto b = sigstore::ParseBundle(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!b) return std::unexpected(Errorf("signing: parse bundle: %w", b.error()));
  return b;
}

bool CarriesLogTime(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return false;
  auto b = LoadBundle(bytes);
  if (!b) return false;
  for (const sigstore::TransparencyLogEntry& e : b->Material.TlogEntries) {
    if (e.IntegratedTime != 0 && e.SignedEntryTimestamp) return true;
  }
  return false;
}

Error requireKeyProfile(std::string_view role, const crypto::PublicKey& key) {
  return profile(role, key.Type(), key.CurveName());
}

Error requireKeyProfile(std::string_view role, const crypto::PrivateKey& key) {
  return profile(role, key.Type(), key.CurveName());
}

}  // namespace vorlane::signing
