#include "pkg/digest/digest.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "pkg/pluginpath/resolver.h"
#include "platform/base/fmt.h"

namespace vorlane::pluginpath {

Result<ResolvedPlugin> Resolver::verified(Bytes bytes, const Tier& tier, std::string_view reference) const {
  const std::string pinned = recorded(pins, reference);
  if (!pinned.empty()) {
    if (Error err = holdContent(bytes, tier, reference, pinned)) return std::unexpected(err);
  } else if (expectsRecordedIdentity && tier.String() != kTierEmbed && !reference.empty() && unrecorded) {
    unrecorded(UnrecordedIdentity{std::string(reference), tier});
  }
  if (const std::string bundle = recorded(bundleDigests, reference); !bundle.empty()) {
    if (Error err = verifyCachedBundle(bytes, tier, reference, bundle)) return std::unexpected(err);
  }
  ResolvedPlugin out;
  out.Bytes = std::move(bytes);
  out.Tier = tier;
  out.URI = std::string(reference);
  out.Version = recorded(pinVersions, reference);
  return out;
}

Error Resolver::holdContent(const Bytes& bytes, const Tier& tier, std::string_view reference,
                            std::string_view pinned) const {
  const std::string actual = digest::ContentDigest(bytes);
  if (actual == pinned) return Error();
  const std::string heldTo = pinsHeldTo.empty() ? std::string("lockfile pin") : pinsHeldTo;
  return Errorf("plugin %q resolved from %s: content digest %s does not match %s %s: %w", reference, tier.Source(),
                actual, heldTo, pinned, Error(oci::ErrFetchIntegrity()));
}

// The digest of the cached manifest beside a cached module, once it is shown to describe the
// bytes; empty for another tier, a manifest the cache does not hold, or an empty one.
Result<std::string> Resolver::heldManifest(const Bytes& bytes, const Tier& tier, std::string_view reference) const {
  if (tier.String() != kTierCache) return std::string();
  Result<Bytes> manifest = oci::ReadCachedManifest(workspaceRoot, cacheDir, oci::PluginArtifactKind, reference,
                                                   recorded(pinVersions, reference));
  if (!manifest) {
    if (Is(manifest.error(), oci::ErrFetchNotFound())) return std::string();
    return std::unexpected(manifest.error());
  }
  if (manifest->empty()) return std::string();
  const std::string text(manifest->begin(), manifest->end());
  if (Error err = oci::VerifyContentAgainstManifest(text, bytes, {})) {
    return std::unexpected(
        Errorf("plugin %q resolved from %s: the manifest beside its bytes: %w", reference, tier.Source(), err));
  }
  return digest::ContentDigest(*manifest);
}

Error Resolver::verifyCachedBundle(const Bytes& bytes, const Tier& tier, std::string_view reference,
                                   std::string_view bundleDigest) const {
  Result<std::string> manifestDigest = heldManifest(bytes, tier, reference);
  if (!manifestDigest) return manifestDigest.error();
  oci::HeldSignature held = oci::HoldRecordedSignature(workspaceRoot, cacheDir, bundleDigest, recordedIn, *manifestDigest);
  if (!held.Err) return Error();
  if (!Is(held.Err, oci::ErrSignatureBundleDigestMismatch()) && !Is(held.Err, oci::ErrSignatureForAnotherArtifact())) {
    return held.Err;
  }
  Error err = held.Err;
  if (tier.String() == kTierCache) err = oci::WithPullRemedy(err, release, recordedIn);
  return Errorf("plugin %q resolved from %s: %w", reference, tier.Source(), err);
}

}  // namespace vorlane::pluginpath
