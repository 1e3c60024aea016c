#pragma once

// Verifying a bundle: the signature over the artifact (a message signature, or a DSSE envelope
// whose in-toto statement names the artifact), the key or certificate behind it, transparency-log
// entries (body against the bundle, signed entry timestamp, inclusion proof and signed
// checkpoint), RFC 3161 time-stamps, and the certificate identities a caller trusts. No network:
// the caller hands in the trusted material.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/crypto/key.h"
#include "platform/crypto/x509.h"
#include "platform/os/time.h"
#include "platform/regex/regex.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/trustedroot.h"

namespace vorlane::sigstore {

// The OIDs of the signing-certificate authority's issuer extensions: the DER UTF8String form,
// and the older raw form read when the first is absent.
inline constexpr std::string_view kOIDIssuerV2 = "1.3.6.1.4.1.57264.1.8";
inline constexpr std::string_view kOIDIssuer = "1.3.6.1.4.1.57264.1.1";

struct CertificateSummary {
  std::string SubjectAlternativeName;  // the first e-mail address, else the first URI
  std::string Issuer;                  // the OIDC issuer
};
Result<CertificateSummary> SummarizeCertificate(const crypto::Certificate& cert);

// One identity a caller trusts: the issuer exactly, the alternative name exactly when SAN is set,
// and matching SANRegexp (searched anywhere in the name) when that is set.
struct CertificateIdentity {
  std::string Issuer;
  std::string SAN;
  std::optional<regex::Regexp> SANRegexp;
  bool Admits(const CertificateSummary& s) const;
};

// A key the caller trusts for bundles that name a public-key hint.
struct TrustedKey {
  crypto::PublicKey Key;
  ValidityWindow ValidFor;  // an empty window: valid at every time
};

struct TrustedMaterial {
  TrustedRoot Root;
  // The key for a bundle's hint; none when the hint names no trusted key. Unset: keys are not
  // trusted at all.
  std::function<std::optional<TrustedKey>(std::string_view hint)> KeyForHint;
};

struct VerifierConfig {
  size_t TlogThreshold = 0;               // 0: log entries are not examined
  size_t ObserverTimestampThreshold = 0;  // 0: time-stamps are not examined
};

struct ArtifactPolicy {
  std::span<const uint8_t> Artifact;
  bool RequireKey = false;  // the bundle must name a public key, not a certificate
  // Non-empty: the bundle must carry a certificate that one of them admits.
  std::vector<CertificateIdentity> Identities;
};

struct VerifiedTimestamp {
  std::string Type;  // "Tlog" or "TimestampAuthority"
  std::string URI;
  os::Time Time;
};

struct VerificationResult {
  std::optional<CertificateSummary> Certificate;
  std::vector<VerifiedTimestamp> Timestamps;
  std::optional<size_t> MatchedIdentity;  // index into the policy's identities
};

// Everything verified, but no identity of the policy admits the certificate.
class IdentityMismatchError final : public ErrorNode {
 public:
  explicit IdentityMismatchError(CertificateSummary s) : Summary(std::move(s)) {}
  std::string Text() const override;
  CertificateSummary Summary;
};

Result<VerificationResult> Verify(const Bundle& bundle, const TrustedMaterial& material, const VerifierConfig& config,
                                  const ArtifactPolicy& policy);

}  // namespace vorlane::sigstore
