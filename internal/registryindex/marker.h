#pragma once

// Deprecation markers in the registry: attaching a signed one to a version, finding the latest
// marker of a version, verifying its signature and finding the verified signer of any artifact.
// The readers tell three outcomes apart: absent, does not verify, and unread (IsUnread).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/registryindex/index.h"
#include "pkg/deprecation/deprecation.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/pullverify/pullverify.h"
#include "pkg/signing/signing.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/ocidist/content.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::registryindex {

const Error& ErrNoMarker();
bool IsNoMarker(const Error& err);

struct MarkerHit {
  ocidist::Descriptor Descriptor;
  deprecation::Marker Marker;
};

// The reference as the user wrote it, for messages.
struct AttachRequest {
  std::string Reference;
};

// The marker's digest; a marker attached before a failed signature step stays unsigned.
Result<std::string> AttachSignedMarker(const os::Context& ctx, os::Writer* out, ocidist::Target& repository,
                                       std::string_view reference, const AttachRequest& request,
                                       const deprecation::Marker& marker, const signing::Signer& signer);

// Whether the candidate replaces the best: a dated marker beats an undated one, then the later
// time, then (equal or no times) the greater tie-break text.
bool LaterMarker(bool candidateHasTime, const os::Time& candidateTime, std::string_view candidateKey,
                 bool bestHasTime, const os::Time& bestTime, std::string_view bestKey);

struct LatestMarkerRead {
  std::optional<MarkerHit> Hit;
  Error Unread;  // a marker that could not be read for a registry failure
  Error Err;
};
LatestMarkerRead latestMarker(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                              const std::vector<ocidist::Descriptor>& markers);
// Fails as unread when any marker could not be read.
Result<MarkerHit> LatestMarkerFully(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                    const std::vector<ocidist::Descriptor>& markers);
// Markers that could not be fetched are passed over.
Result<MarkerHit> LatestMarker(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                               const std::vector<ocidist::Descriptor>& markers);

// The marker's own policy: the registry key when there is one, else the deprecation identities
// and the version's own keyless signer.
workspaceconfig::RegistryConfig markerTrustPolicy(const workspaceconfig::RegistryConfig& policy,
                                                  const pullverify::Result* versionSigner);

Result<lockfile::VerifiedSignature> VerifyMarkerSignature(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                          std::string_view markerDigest,
                                                          const pullverify::Result* versionSigner,
                                                          const workspaceconfig::Config& config,
                                                          const workspaceconfig::RegistryConfig& policy);

// The earliest verified signature of the subject; none without error when it is unsigned.
Result<std::optional<pullverify::Result>> FindVerifiedSigner(const os::Context& ctx,
                                                             ocidist::ReadOnlyTarget& repository,
                                                             std::string_view subjectReference,
                                                             std::string_view subjectDigest,
                                                             const workspaceconfig::Config& config,
                                                             const workspaceconfig::RegistryConfig& policy);
Result<std::optional<pullverify::Result>> ReadArtifactSigner(const os::Context& ctx,
                                                             ocidist::ReadOnlyTarget& repository,
                                                             std::string_view reference,
                                                             const workspaceconfig::Config& config,
                                                             const workspaceconfig::RegistryConfig& policy);
std::optional<pullverify::Result> VerifiedArtifactSigner(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                         std::string_view reference,
                                                         const workspaceconfig::Config& config,
                                                         const workspaceconfig::RegistryConfig& policy);

// The bundle does not vouch for the subject (as opposed to a failure to carry out the check).
bool doesNotVerify(std::span<const uint8_t> bundle, const Error& err);

}  // namespace vorlane::registryindex
