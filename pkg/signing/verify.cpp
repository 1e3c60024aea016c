#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/pem.h"
#include "platform/os/fs.h"
#include "platform/regex/regex.h"
#include "platform/sigstore/trustedroot.h"
#include "pkg/signing/signing.h"

namespace vorlane::signing {

namespace {

// A pinned key has no validity period: it counts as valid at every time.
struct timeUnconstrainedVerifier {
  crypto::PublicKey Key;
  bool ValidAtTime(const os::Time&) const { return true; }
  sigstore::TrustedKey Trusted() const { return sigstore::TrustedKey{Key, sigstore::ValidityWindow{}}; }
};

// The first PEM block as a public key: PKIX, or an RSA key in PKCS #1 form.
Result<crypto::PublicKey> pinnedKey(std::string_view pem) {
  auto block = crypto::DecodePEM(pem).Block;
  if (!block) return std::unexpected(New("PEM decoding failed"));
  if (block->Type == "PUBLIC KEY") return crypto::ParsePKIXPublicKey(block->Data);
  if (block->Type == "RSA PUBLIC KEY") return crypto::ParsePKCS1PublicKey(block->Data);
  return std::unexpected(Errorf("unknown Public key PEM file type: %s", block->Type));
}

Error verificationFailed(const Error& reason) { return Errorf("%w: %v", Error(ErrSignatureVerificationFailed()), reason); }

// The bundle must name the very artifact it was verified for.
Error holdToTheArtifactVerified(std::span<const uint8_t> bundle, std::string_view digestText) {
  auto [artifact, told] = SignedArtifactOf(bundle);
  if (!told) {
    return Errorf("%w: its cryptographic check holds, but it is in a form from which the artifact it was made for cannot be read",
                  Error(ErrSignatureVerificationFailed()));
  }
  if (!artifact.MadeFor(digestText)) {
    return Errorf("%w: its cryptographic check holds, but it does not name %s as the artifact it was made for",
                  Error(ErrSignatureVerificationFailed()), digestText);
  }
  return nullptr;
}

Result<sigstore::CertificateIdentity> identityPolicy(const TrustedIdentity& id) {
  auto fail = [&](Error cause) {
    return std::unexpected(Errorf("signing: build identity policy for %q/%q: %w", id.Identity, id.Issuer, cause));
  };
  if (id.Issuer.empty()) return fail(New("an issuer is required"));
  if (id.Identity.empty() && id.IdentityRegexp.empty()) return fail(New("an identity or an identity pattern is required"));
  sigstore::CertificateIdentity out{id.Issuer, id.Identity, std::nullopt};
  if (!id.IdentityRegexp.empty()) {
    auto re = regex::Regexp::Compile(id.IdentityRegexp);
    if (!re) return fail(re.error());
    out.SANRegexp = *re;
  }
  return out;
}

Result<std::string> readCapped(const std::string& path, size_t cap) {
  auto f = os::File::Open(path);
  if (!f) return std::unexpected(f.error());
  std::string out;
  char buf[64 << 10];
  while (true) {
    auto n = f->Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
    if (out.size() > cap) {
      return std::unexpected(Errorf("the file is over the cap of %d bytes", static_cast<int64_t>(cap)));
    }
  }
  return out;
}

}  // namespace

Result<TrustedMaterial> TrustedMaterialFromRootPath(const std::string& path) {
  auto fail = [&](Error cause) { return std::unexpected(Errorf("%w: %s: %v", Error(ErrTrustRootLoad()), path, cause)); };
  auto text = readCapped(path, sigstore::kMaxTrustedRootBytes);
  if (!text) return fail(text.error());
  auto root = sigstore::ParseTrustedRoot(*text);
  if (!root) return fail(root.error());
  return TrustedMaterial{std::move(*root), nullptr};
}

Error VerifyKeyedBundle(std::span<const uint8_t> bundle, std::string_view pinnedKeyPEM, std::string_view digestText) {
  auto b = LoadBundle(bundle);
  if (!b) return b.error();
  auto key = pinnedKey(pinnedKeyPEM);
  if (!key) return Errorf("signing: parse pinned public key: %w", key.error());
  if (Error e = requireKeyProfile("pinned", *key)) return e;
  timeUnconstrainedVerifier verifier{*key};
  // Every hint is answered with the pinned key: the hint is not compared.
  TrustedMaterial material{sigstore::TrustedRoot{},
                           [verifier](std::string_view) { return std::optional<sigstore::TrustedKey>(verifier.Trusted()); }};
  sigstore::ArtifactPolicy policy{crypto::AsBytes(digestText), true, {}};
  auto r = sigstore::Verify(*b, material, sigstore::VerifierConfig{0, 0}, policy);
  if (!r) return verificationFailed(r.error());
  return holdToTheArtifactVerified(bundle, digestText);
}

Result<KeylessAnswer> VerifyKeylessBundle(std::span<const uint8_t> bundle, const TrustedMaterial& material,
                                          const std::vector<TrustedIdentity>& identities, std::string_view digestText) {
  auto b = LoadBundle(bundle);
  if (!b) return std::unexpected(b.error());
  if (identities.empty()) return std::unexpected(Error(ErrNoTrustedIdentities()));
  std::vector<sigstore::CertificateIdentity> policies;
  for (const TrustedIdentity& id : identities) {
    auto p = identityPolicy(id);
    if (!p) return std::unexpected(p.error());
    policies.push_back(std::move(*p));
  }
  sigstore::ArtifactPolicy policy{crypto::AsBytes(digestText), false, policies};
  // Keyless material never answers key hints, whatever the caller's material carries.
  TrustedMaterial keyless{material.Root, nullptr};
  auto r = sigstore::Verify(*b, keyless, sigstore::VerifierConfig{1, 1}, policy);
  if (!r) {
    if (const auto* mismatch = As<sigstore::IdentityMismatchError>(r.error())) {
      return std::unexpected(
          Errorf("%w: %v; signer presented issuer %q with identity %q, but no trusted identity permits that issuer",
                 Error(ErrUntrustedIdentity()), r.error(), mismatch->Summary.Issuer,
                 mismatch->Summary.SubjectAlternativeName));
    }
    return std::unexpected(verificationFailed(r.error()));
  }
  KeylessAnswer answer;
  if (r->Certificate) {
    answer.Identity = r->Certificate->SubjectAlternativeName;
    answer.Issuer = r->Certificate->Issuer;
  } else if (r->MatchedIdentity) {
    answer.Identity = identities[*r->MatchedIdentity].Identity;
    answer.Issuer = identities[*r->MatchedIdentity].Issuer;
  }
  bool found = false;
  for (const sigstore::VerifiedTimestamp& ts : r->Timestamps) {
    if (ts.Type != "Tlog" || (ts.Time.Unix == 0 && ts.Time.Nanos == 0)) continue;
    if (!found || ts.Time < answer.LogTime) answer.LogTime = ts.Time.UTC();
    found = true;
  }
  if (Error e = holdToTheArtifactVerified(bundle, digestText)) return std::unexpected(e);
  return answer;
}

}  // namespace vorlane::signing
