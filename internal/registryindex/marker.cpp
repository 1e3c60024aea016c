#include "internal/registryindex/marker.h"

#include "pkg/oci/referrers.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"

namespace vorlane::registryindex {

const Error& ErrNoMarker() {
  static const Error err = New("no deprecation marker");
  return err;
}

bool IsNoMarker(const Error& err) { return Is(err, ErrNoMarker()); }

bool LaterMarker(bool candidateHasTime, const os::Time& candidateTime, std::string_view candidateKey,
                 bool bestHasTime, const os::Time& bestTime, std::string_view bestKey) {
  if (candidateHasTime != bestHasTime) return candidateHasTime;
  if (!candidateHasTime || candidateTime == bestTime) return candidateKey > bestKey;
  return bestTime < candidateTime;
}

LatestMarkerRead latestMarker(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                              const std::vector<ocidist::Descriptor>& markers) {
  LatestMarkerRead read;
  Error last;
  std::optional<os::Time> bestTime;
  for (const auto& d : markers) {
    auto payload = oci::FetchReferrerPayload(ctx, repository, d);
    if (!payload) {
      last = Errorf("fetch deprecation marker payload: %w", payload.error());
      if (!IsAbsent(payload.error())) read.Unread = last;
      continue;
    }
    auto marker = deprecation::Unmarshal(std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
    if (!marker) {
      last = Errorf("decode deprecation marker: %w", marker.error());
      continue;
    }
    std::optional<os::Time> issued = marker->IssuedOnTime();
    if (!read.Hit || LaterMarker(issued.has_value(), issued.value_or(os::Time{}), d.Digest, bestTime.has_value(),
                                 bestTime.value_or(os::Time{}), read.Hit->Descriptor.Digest)) {
      read.Hit = MarkerHit{d, *marker};
      bestTime = issued;
    }
  }
  if (!read.Hit) read.Err = last ? last : ErrNoMarker();
  return read;
}

Result<MarkerHit> LatestMarkerFully(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                    const std::vector<ocidist::Descriptor>& markers) {
  LatestMarkerRead read = latestMarker(ctx, repository, markers);
  if (read.Unread) return std::unexpected(Unread(read.Unread));
  if (read.Err) return std::unexpected(read.Err);
  return *read.Hit;
}

Result<MarkerHit> LatestMarker(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                               const std::vector<ocidist::Descriptor>& markers) {
  LatestMarkerRead read = latestMarker(ctx, repository, markers);
  if (read.Err) return std::unexpected(read.Err);
  return *read.Hit;
}

bool doesNotVerify(std::span<const uint8_t> bundle, const Error& err) {
  if (Is(err, signing::ErrSignatureVerificationFailed()) || Is(err, signing::ErrUntrustedIdentity()) ||
      Is(err, signing::ErrNoTrustedIdentities())) {
    return true;
  }
  return !signing::LoadBundle(bundle);
}

workspaceconfig::RegistryConfig markerTrustPolicy(const workspaceconfig::RegistryConfig& policy,
                                                  const pullverify::Result* versionSigner) {
  if (!policy.PublicKey.empty()) return policy;
  workspaceconfig::RegistryConfig out = policy;
  out.TrustedIdentities = policy.TrustedDeprecationIdentities;
  if (versionSigner != nullptr && versionSigner->Mode == "keyless" && !versionSigner->Identity.empty()) {
    out.TrustedIdentities.push_back({versionSigner->Identity, "", versionSigner->Issuer});
  }
  return out;
}

Result<lockfile::VerifiedSignature> VerifyMarkerSignature(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                          std::string_view markerDigest,
                                                          const pullverify::Result* versionSigner,
                                                          const workspaceconfig::Config& config,
                                                          const workspaceconfig::RegistryConfig& policy) {
  auto bundles = oci::ListReferrers(ctx, repository, markerDigest, signing::kBundleMediaType);
  if (!bundles) {
    Error err = Errorf("list marker signature referrers: %w", bundles.error());
    return std::unexpected(IsAbsent(bundles.error()) ? err : Unread(err));
  }
  if (bundles->empty()) return std::unexpected(Error(signing::ErrNoSignatureFound()));
  const workspaceconfig::RegistryConfig trust = markerTrustPolicy(policy, versionSigner);
  Error last, readFailure;
  for (const auto& d : *bundles) {
    auto payload = oci::FetchReferrerPayload(ctx, repository, d);
    if (!payload) {
      last = payload.error();
      if (!IsAbsent(last)) readFailure = last;
      continue;
    }
    auto verified = pullverify::VerifyBundleWithin(ctx, *payload, markerDigest, config, trust);
    if (verified) {
      return lockfile::VerifiedSignature{verified->BundleDigest, verified->Identity, verified->Issuer, verified->Mode};
    }
    last = verified.error();
    if (!doesNotVerify(*payload, last)) readFailure = last;
  }
  if (readFailure) return std::unexpected(Unread(last));
  return std::unexpected(last);
}

Result<std::optional<pullverify::Result>> FindVerifiedSigner(const os::Context& ctx,
                                                             ocidist::ReadOnlyTarget& repository,
                                                             std::string_view subjectReference,
                                                             std::string_view subjectDigest,
                                                             const workspaceconfig::Config& config,
                                                             const workspaceconfig::RegistryConfig& policy) {
  auto bundles = oci::ListReferrers(ctx, repository, subjectReference, signing::kBundleMediaType);
  if (!bundles) return std::unexpected(Errorf("list signature referrers: %w", bundles.error()));
  std::optional<pullverify::Result> best;
  Error last;
  for (const auto& d : *bundles) {
    auto payload = oci::FetchReferrerPayload(ctx, repository, d);
    if (!payload) {
      last = Errorf("fetch signature %s: %w", d.Digest, payload.error());
      continue;
    }
    auto verified = pullverify::VerifyBundleWithin(ctx, *payload, subjectDigest, config, policy);
    if (!verified) {
      if (!doesNotVerify(*payload, verified.error())) last = Errorf("verify signature %s: %w", d.Digest, verified.error());
      continue;
    }
    if (!best || pullverify::EarlierSignature(*verified, *best)) best = std::move(*verified);
  }
  if (best) return best;
  if (last) return std::unexpected(last);
  return std::optional<pullverify::Result>();
}

Result<std::optional<pullverify::Result>> ReadArtifactSigner(const os::Context& ctx,
                                                             ocidist::ReadOnlyTarget& repository,
                                                             std::string_view reference,
                                                             const workspaceconfig::Config& config,
                                                             const workspaceconfig::RegistryConfig& policy) {
  auto resolved = oci::Resolve(ctx, repository, reference);
  if (!resolved) return std::unexpected(Unread(resolved.error()));
  if (!resolved->Found) return std::optional<pullverify::Result>();
  auto signer = FindVerifiedSigner(ctx, repository, resolved->Digest, resolved->Digest, config, policy);
  if (!signer) return std::unexpected(Unread(signer.error()));
  return signer;
}

std::optional<pullverify::Result> VerifiedArtifactSigner(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                         std::string_view reference,
                                                         const workspaceconfig::Config& config,
                                                         const workspaceconfig::RegistryConfig& policy) {
  auto signer = ReadArtifactSigner(ctx, repository, reference, config, policy);
  if (!signer) return std::nullopt;
  return *signer;
}

}  // namespace vorlane::registryindex
