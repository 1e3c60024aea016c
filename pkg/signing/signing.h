#pragma once

// Signatures of artifacts: the conditions of signing and of signature verification, the keyed and
// keyless signers and the identity token keyless signing needs, reading bundles, the key profile
// the system signs and verifies with, and the verification of one bundle against a pinned key
// (keyed) or a trusted root and trusted identities (keyless), held to the very artifact it is
// verified for.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/crypto/key.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/os/time.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/services.h"
#include "platform/sigstore/sign.h"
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

// --- Signing ---

// The bundle of one signature and its media type (always kBundleMediaType).
struct SignedBundle {
  Bytes Bundle;
  std::string MediaType;
};

class Signer {
 public:
  virtual ~Signer() = default;
  // Signs the digest text's bytes exactly as given. Safe to call from several threads at once.
  virtual Result<SignedBundle> Sign(const os::Context& ctx, std::string_view digestText) const = 0;
};

// A signer over a held ECDSA P-256 key: its bundles carry the key's hint and a message
// signature, and need no network.
class KeyedSigner final : public Signer {
 public:
  Result<SignedBundle> Sign(const os::Context& ctx, std::string_view digestText) const override;
  // The held key's signature (SHA-256, ECDSA) over arbitrary bytes; "signing: sign payload: %w".
  Result<Bytes> SignPayload(std::span<const uint8_t> payload) const;
  // A copy of the public key's PEM (PKIX).
  Bytes PublicKeyPEM() const { return pubPEM; }

 private:
  friend Result<KeyedSigner> LoadKeyedSigner(std::span<const uint8_t> pem, const sigstore::PassFunc& pass);
  struct signerVerifier {
    crypto::PrivateKey Key;
    crypto::PublicKey Public;
    crypto::Hash Hash = crypto::Hash::kSHA256;
  };
  KeyedSigner(signerVerifier sv, crypto::PrivateKey signer, Bytes pubPEM)
      : sv(std::move(sv)), signer(std::move(signer)), pubPEM(std::move(pubPEM)) {}
  signerVerifier sv;
  crypto::PrivateKey signer;
  Bytes pubPEM;
};

// Reads the held key (PKCS #8, SEC 1; an encrypted PKCS #8 key needs pass) and checks its
// profile. Failures: "signing: parse private key: %w", unsupported-key, "signing: load signer:
// %w", "signing: marshal public key: %w". No error carries the key or the pass-phrase.
Result<KeyedSigner> LoadKeyedSigner(std::span<const uint8_t> pem, const sigstore::PassFunc& pass);

// Gives the identity token at signing time.
using IdentityTokenSource = std::function<Result<std::string>(const os::Context& ctx)>;

// The addresses of the public certificate authority and transparency log that the publish
// operation falls back on when the signing settings name none. The program carries none of its
// own: a keyless signer left without an address refuses, naming the setting to fill.
inline constexpr std::string_view DefaultFulcioURL = "";
inline constexpr std::string_view DefaultRekorURL = "";

// The time limits, retries and retry waits of the three services (the base addresses are the
// signer's own fields).
struct KeylessServiceSettings {
  sigstore::ServiceSettings CertificateAuthority{.Timeout = std::chrono::seconds(30), .Retries = 2};
  sigstore::ServiceSettings TransparencyLog{.Retries = 2,
                                            .MinRetryWait = std::chrono::seconds(1),
                                            .MaxRetryWait = std::chrono::seconds(2)};
  sigstore::ServiceSettings TimestampAuthority{.Timeout = std::chrono::seconds(30), .Retries = 2};
};

// A signer that makes a fresh key for every signature, has the certificate authority certify it
// for the caller's OIDC identity, records the signature in the transparency log and, when an
// address is set, has the timestamp authority stamp it. Refused while the configuration is
// offline, before the token source is asked.
class KeylessSigner final : public Signer {
 public:
  IdentityTokenSource TokenSource;
  std::string FulcioURL;
  std::string RekorURL;
  std::string TimestampURL;  // empty: none
  workspaceconfig::Config Config;  // only the offline posture is read
  KeylessServiceSettings Services;

  Result<SignedBundle> Sign(const os::Context& ctx, std::string_view digestText) const override;
};

// Runs an interactive OIDC flow: the token, and whether one was obtained.
struct AcquiredIdentityToken {
  std::string Token;
  bool Obtained = false;
};
using InteractiveIdentityTokenAcquirer = std::function<Result<AcquiredIdentityToken>()>;

// The caller's words for the refusal when no token is found.
struct IdentityTokenSupply {
  std::string AbsentInput;   // "no --identity-token was passed"
  std::string AbsentPrompt;  // why no interactive flow ran; may be empty
  std::string Remedy;        // may be empty
  bool SharedInputsNotConsulted = false;  // the environment lookup does not reach the process environment
};

// A variable's value, empty when unset.
using EnvironmentLookup = std::function<std::string(std::string_view name)>;
// Applied to tokens the ambient source obtains.
using IdentityTokenCheck = std::function<Error(std::string_view token)>;

inline constexpr std::string_view kIdentityTokenEnv = "VORLANE_IDENTITY_TOKEN";
inline constexpr std::string_view kSigstoreIdentityTokenEnv = "SIGSTORE_ID_TOKEN";
inline constexpr std::string_view kActionsRequestURLEnv = "ACTIONS_ID_TOKEN_REQUEST_URL";
inline constexpr std::string_view kActionsRequestTokenEnv = "ACTIONS_ID_TOKEN_REQUEST_TOKEN";

// Exactly one of the two is set: a token found at once, or a source asked at signing time.
struct ResolvedIdentityToken {
  std::string Token;
  IdentityTokenSource Source;
};

// The first that yields: the explicit token, VORLANE_IDENTITY_TOKEN, the GitHub Actions ambient
// source (as a source), SIGSTORE_ID_TOKEN, the interactive acquirer; else the refusal. client is
// none when the workspace is offline.
Result<ResolvedIdentityToken> ResolveIdentityToken(std::string_view explicitToken, const EnvironmentLookup& env,
                                                   const IdentityTokenCheck& check,
                                                   std::shared_ptr<http::Client> client,
                                                   const InteractiveIdentityTokenAcquirer& acquirer,
                                                   const IdentityTokenSupply& supply);

// A source that returns the token and never fails.
IdentityTokenSource StaticIdentityToken(std::string token);

// Both GitHub Actions variables are set.
bool GitHubActionsAmbientAvailable(const EnvironmentLookup& env);

// Asks the GitHub Actions token endpoint for a token with the audience "sigstore", each time it
// is called.
IdentityTokenSource AmbientGitHubActionsSource(std::shared_ptr<http::Client> client, EnvironmentLookup env,
                                               IdentityTokenCheck check);

// The refusal when no token is found (a plain error without a condition).
Error noIdentityTokenRefusal(const IdentityTokenSupply& supply);
// "a", "a, and b", "a, b, and c".
std::string joinWithFinalAnd(const std::vector<std::string>& items);

// How much of a refusing ambient endpoint's answer an error quotes.
inline constexpr size_t kMaxAmbientErrorBody = 2048;
inline constexpr size_t kMaxAmbientAnswerBytes = 1 << 20;

inline constexpr size_t kMaxSubjects = 1024;
inline constexpr size_t kMaxSubjectDigests = 32;

}  // namespace vorlane::signing
