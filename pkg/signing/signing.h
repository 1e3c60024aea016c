#pragma once

// Signatures of artifacts: the conditions of signing and of signature verification, reading
// bundles, the key profile the system signs and verifies with, and the verification of one
// bundle against a pinned key (keyed) or a trusted root and trusted identities (keyless), held
// to the very artifact it is verified for.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"
#include "platform/os/time.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/verify.h"

namespace vorlane::signing {

// Registers the eleven conditions; part of the start-up list.
void Init();

const errors::Identity& ErrUnsupportedKey();                  // E0184
const errors::Identity& ErrSignatureInvalid();                // E0179
const errors::Identity& ErrKeylessLive();                     // E0176
const errors::Identity& ErrSignatureVerificationFailed();     // E0180
const errors::Identity& ErrUntrustedIdentity();               // E0185
const errors::Identity& ErrNoSignatureFound();                // E0177
const errors::Identity& ErrNoTrustedIdentities();             // E0178
const errors::Identity& ErrTrustRootLoad();                   // E0182
const errors::Identity& ErrUnsignedPushRefused();             // E0183
const errors::Identity& ErrSigningPolicyRequiresSignature();  // E0181
const errors::Identity& ErrMixedSigningCredentials();         // E0330

inline constexpr std::string_view kBundleMediaType = sigstore::kBundleMediaType;

// Parses the JSON form of a Sigstore bundle; failure: "signing: parse bundle: %w".
Result<sigstore::Bundle> LoadBundle(std::span<const uint8_t> bytes);

// Whether a transparency-log entry of the bundle carries a set, non-zero integrated time and an
// inclusion promise; false for empty or unreadable bytes.
bool CarriesLogTime(std::span<const uint8_t> bytes);

// Accepts an ECDSA key on P-256; anything else fails with unsupported-key, "%w: %s key is %s,
// want ECDSA P-256" (the role, "held" or "pinned", and what the key is).
Error requireKeyProfile(std::string_view role, const crypto::PublicKey& key);
Error requireKeyProfile(std::string_view role, const crypto::PrivateKey& key);

// One keyless signer the caller trusts: the exact OIDC issuer, and the exact subject
// alternative name, a pattern it must match (searched, not anchored), or both.
struct TrustedIdentity {
  std::string Identity;
  std::string IdentityRegexp;
  std::string Issuer;
};

// The trusted root keyless verification checks certificates, log entries and time-stamps against.
using TrustedMaterial = sigstore::TrustedMaterial;

// Reads a trusted-root JSON file; failure: trust-root-not-loadable, "%w: %s: %v" (path, cause).
Result<TrustedMaterial> TrustedMaterialFromRootPath(const std::string& path);

// Empty when the bundle is signed by the pinned key (PEM) over the digest text and names it.
Error VerifyKeyedBundle(std::span<const uint8_t> bundle, std::string_view pinnedKeyPEM, std::string_view digestText);

struct KeylessAnswer {
  std::string Identity;  // the certificate's subject alternative name
  std::string Issuer;    // its OIDC issuer
  os::Time LogTime;      // the earliest verified log integration time, UTC; zero when none
};

Result<KeylessAnswer> VerifyKeylessBundle(std::span<const uint8_t> bundle, const TrustedMaterial& material,
                                          const std::vector<TrustedIdentity>& identities, std::string_view digestText);

// What a bundle says it was made for, read tolerantly from its JSON; never fails.
struct SignedDigest {
  std::string Algorithm;  // "SHA2_256", "SHA2_384" or "SHA2_512"
  Bytes Digest;
  friend bool operator==(const SignedDigest&, const SignedDigest&) = default;
};

struct SignedArtifact {
  std::vector<SignedDigest> Digests;
  // Whether any digest is the hash, under its own algorithm, of the digest text's bytes.
  bool MadeFor(std::string_view digestText) const;
};

// The digests, and whether the bundle's form tells them at all (false: it does not say).
std::pair<SignedArtifact, bool> SignedArtifactOf(std::span<const uint8_t> bundle);

inline constexpr size_t kMaxSubjects = 1024;
inline constexpr size_t kMaxSubjectDigests = 32;

}  // namespace vorlane::signing
