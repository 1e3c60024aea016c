#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"

namespace vorlane::oci {

constinit errors::Slot errCacheLocationOutsideCache("oci", "cache-location-outside-cache");
constinit errors::Slot errFetchNotFound("oci", "fetch-not-found");
constinit errors::Slot errFetchUnauthorized("oci", "fetch-unauthorized");
constinit errors::Slot errFetchNetworkUnreachable("oci", "fetch-network-unreachable");
constinit errors::Slot errFetchServerError("oci", "fetch-server-error");
constinit errors::Slot errFetchInterrupted("oci", "fetch-interrupted");
constinit errors::Slot errFetchIntegrity("oci", "fetch-integrity");
constinit errors::Slot errNoContentLayer("oci", "no-content-layer");
constinit errors::Slot errRetiredMediaType("oci", "retired-media-type");
constinit errors::Slot errAmbiguousContentLayer("oci", "ambiguous-content-layer");
constinit errors::Slot errBundleNoEntityDocument("oci", "bundle-no-entity-document");
constinit errors::Slot errBundleAmbiguousEntityDocument("oci", "bundle-ambiguous-entity-document");
constinit errors::Slot errBundleUnreadable("oci", "bundle-unreadable");
constinit errors::Slot errPublishedArtifactNotAnEntity("oci", "published-artifact-not-an-entity");
constinit errors::Slot errCachedManifestIntegrity("oci", "cached-manifest-integrity");
constinit errors::Slot errSignatureBundleDigestMismatch("oci", "signature-bundle-digest-mismatch");
constinit errors::Slot errSignatureForAnotherArtifact("oci", "signature-for-another-artifact");
constinit errors::Slot errImmutableTagConflict("oci", "immutable-tag-conflict");
constinit errors::Slot errUnknownEntityKind("oci", "unknown-entity-kind");
constinit errors::Slot errOCILocationCollision("oci", "oci-location-collision");
constinit errors::Slot errReferrerDiscoveryUnavailable("oci", "referrer-discovery-unavailable");
constinit errors::Slot errRegistryTooBusy("oci", "registry-too-busy");

namespace {

constexpr errors::RulePlace kOutsideStages = 3;
constexpr errors::RulePlace kNoAuthoredRule = 4;

const conditionRow kRows[] = {
    {&errCacheLocationOutsideCache, "cache-location-outside-cache", "E0307",
     "a value a cache location is built from would place cached files outside the place it names in the cache",
     kOutsideStages,
     "Judged where a cache location is composed: a pull writing what it fetched, a resolution reading a cached "
     "entity, the read that hands a build a cached source. None of these is a compile stage, and no stage holds "
     "the cache root."},
    {&errFetchNotFound, "fetch-not-found", "E0137", "oci: artifact not found at remote source", kNoAuthoredRule,
     "A remote fetch found no artifact at the requested reference and version."},
    {&errFetchUnauthorized, "fetch-unauthorized", "E0138", "oci: authentication required or failed",
     kNoAuthoredRule, "A registry required authentication that was absent or did not succeed."},
    {&errFetchNetworkUnreachable, "fetch-network-unreachable", "E0136", "oci: network unreachable", kNoAuthoredRule,
     "The transport was not established: name resolution, the connection or the handshake failed."},
    {&errFetchServerError, "fetch-server-error", "E0380", "oci: the registry answered with a server error",
     kNoAuthoredRule, "The registry failed to carry out a request."},
    {&errFetchInterrupted, "fetch-interrupted", "E0381", "oci: the transfer from the registry broke off",
     kNoAuthoredRule, "A transfer ended before it was complete."},
    {&errFetchIntegrity, "fetch-integrity", "E0135", "oci: content digest mismatch", kNoAuthoredRule,
     "Pulled bytes do not match the digest the manifest claims for them."},
    {&errNoContentLayer, "no-content-layer", "E0140", "oci: manifest has no layer of the expected content media type",
     kNoAuthoredRule, "A selection over a fetched manifest found nothing to take."},
    {&errRetiredMediaType, "retired-media-type", "E0375",
     "oci: artifact carries a media type this compiler no longer reads", kNoAuthoredRule,
     "The manifest names a media type an earlier release published under."},
    {&errAmbiguousContentLayer, "ambiguous-content-layer", "E0132",
     "oci: manifest has multiple layers of the expected content media type", kNoAuthoredRule,
     "More than one layer has the expected type, so none can be selected."},
    {&errBundleNoEntityDocument, "bundle-no-entity-document", "E0298",
     "oci: published bundle carries no entity document", kNoAuthoredRule,
     "The unpacked bundle's root holds no document declaring a publishable kind."},
    {&errBundleAmbiguousEntityDocument, "bundle-ambiguous-entity-document", "E0299",
     "oci: published bundle carries more than one entity document", kNoAuthoredRule,
     "The bundle's root holds several documents declaring a publishable kind, so none can be selected."},
    {&errBundleUnreadable, "bundle-unreadable", "E0300", "oci: published bundle cannot be unpacked", kNoAuthoredRule,
     "The bundle is not a well-formed archive, or unpacking it would pass a bound."},
    {&errPublishedArtifactNotAnEntity, "published-artifact-not-an-entity", "E0301",
     "oci: published artifact is not an entity document", kNoAuthoredRule,
     "Fetched bytes declare no kind a registry publishes."},
    {&errCachedManifestIntegrity, "cached-manifest-integrity", "E0133", "oci: cached manifest digest mismatch",
     kNoAuthoredRule, "A cached manifest no longer hashes to the digest the artifact commits to."},
    {&errSignatureBundleDigestMismatch, "signature-bundle-digest-mismatch", "E0144",
     "cached signature bundle does not match its recorded digest", kNoAuthoredRule,
     "The cached signature bundle a lockfile row records is missing, unreadable or hashes to another digest."},
    {&errSignatureForAnotherArtifact, "signature-for-another-artifact", "E0332",
     "signing: the recorded signature was made for a different artifact", kNoAuthoredRule,
     "An intact cached signature bundle names another artifact than the one read for its reference."},
    {&errImmutableTagConflict, "immutable-tag-conflict", "E0139", "oci: tag already published with different content",
     kNoAuthoredRule,
     "The registry already holds the tag pointing at other content, and published bytes are not replaced."},
    {&errUnknownEntityKind, "unknown-entity-kind", "E0143", "oci: unknown entity kind for mediatype dispatch",
     kNoAuthoredRule,
     "A kind outside the canonical set reached the media-type dispatch: an invariant of the program's own "
     "construction, never user input."},
    {&errOCILocationCollision, "oci-location-collision", "E0141",
     "oci: distinct catalog identities map to the same OCI repository location", kOutsideStages,
     "A whole-catalog validation maps every identity to its repository location and refuses two identities on one "
     "location; no compilation assembles the whole catalog."},
    {&errReferrerDiscoveryUnavailable, "referrer-discovery-unavailable", "E0142",
     "oci: referrer discovery could not be completed", kNoAuthoredRule,
     "An artifact's referrers were not looked up at all: the target cannot serve discovery, the subject was not "
     "located, or the request itself failed."},
    {&errRegistryTooBusy, "registry-too-busy", "E0378", "oci: the registry kept asking to slow down", kNoAuthoredRule,
     "The registry answered every request that it was too busy for longer than a request waits on it."},
};

}  // namespace

std::span<const conditionRow> conditionRows() { return kRows; }

void registerConditions() {
  for (const conditionRow& row : kRows) row.slot->Register(row.message, row.shortCode, "", row.place, row.reason);
}

const errors::Identity& ErrFetchNotFound() { return errFetchNotFound.Get(); }
const errors::Identity& ErrRetiredMediaType() { return errRetiredMediaType.Get(); }
const errors::Identity& ErrFetchIntegrity() { return errFetchIntegrity.Get(); }
const errors::Identity& ErrRegistryTooBusy() { return errRegistryTooBusy.Get(); }
const errors::Identity& ErrSignatureBundleDigestMismatch() { return errSignatureBundleDigestMismatch.Get(); }
const errors::Identity& ErrSignatureForAnotherArtifact() { return errSignatureForAnotherArtifact.Get(); }
const errors::Identity& ErrReferrerDiscoveryUnavailable() { return errReferrerDiscoveryUnavailable.Get(); }
const errors::Identity& ErrFetchNetworkUnreachable() { return errFetchNetworkUnreachable.Get(); }
const errors::Identity& ErrFetchServerError() { return errFetchServerError.Get(); }
const errors::Identity& ErrFetchInterrupted() { return errFetchInterrupted.Get(); }
const errors::Identity& ErrNoContentLayer() { return errNoContentLayer.Get(); }
const errors::Identity& ErrAmbiguousContentLayer() { return errAmbiguousContentLayer.Get(); }
const errors::Identity& ErrCachedManifestIntegrity() { return errCachedManifestIntegrity.Get(); }
const errors::Identity& ErrCacheLocationOutsideCache() { return errCacheLocationOutsideCache.Get(); }

}  // namespace vorlane::oci
