#pragma once

// Referrers: facts that arrive after an artifact was pushed (its publication date, signature
// bundles, bills of materials, deprecation markers) as small artifacts whose manifest names the
// published manifest as its subject and carries one payload layer. Attaching, listing and
// fetching them, the publication-date payload with its reading rule (the earliest valid date
// wins), and the reading of a published entity whatever its form.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/oci/remote.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/ocidist/content.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::oci {

inline constexpr std::string_view kPublishedAtMediaType = "application/vnd.vorlane.published-at.v1+json";

// How much of a referrer's payload is read at most.
inline constexpr uint64_t kMaxReferrerPayloadBytes = uint64_t{64} << 20;

// Resolves the subject, then attaches: the referrer manifest's descriptor. Never tagged.
Result<ocidist::Descriptor> AttachReferrer(const os::Context& ctx, ocidist::Target& target, std::string_view subjectReference,
                                           std::string_view payloadMediaType, std::span<const uint8_t> payload);
Result<ocidist::Descriptor> AttachReferrerToDescriptor(const os::Context& ctx, ocidist::Target& target,
                                                       std::string_view payloadMediaType, std::span<const uint8_t> payload,
                                                       const ocidist::Descriptor& subject);

// The referrers of the subject with the artifact type, in the registry's order; an empty list when
// there are none. Every failure carries referrer-discovery-unavailable (E0142), so that a question
// left unanswered is told apart from an answer of none.
Result<std::vector<ocidist::Descriptor>> ListReferrers(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                       std::string_view subjectReference, std::string_view artifactType);
// The payload (first layer) of a referrer, verified against its descriptors.
Result<Bytes> FetchReferrerPayload(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                   const ocidist::Descriptor& referrer);

// RFC 3339 in UTC, whole seconds, "Z".
std::string FormatPublishedAt(const os::Time& t);
// {"publishedAt":"..."}, compact, no trailing line feed. The zero time is refused.
Result<Bytes> MarshalPublishedAt(const os::Time& t);
// Strict: a member other than publishedAt, an empty one or a time that is not RFC 3339 is refused.
Result<os::Time> UnmarshalPublishedAt(std::span<const uint8_t> payload);
Result<ocidist::Descriptor> AttachPublishedAt(const os::Context& ctx, ocidist::Target& target,
                                              std::string_view subjectReference, const os::Time& t);

// The earliest publication date among the subject's referrers. A listing failure gives no time and
// the error; otherwise the date read (when Found) comes together with the failure, if any, of a
// payload that did not arrive. Payloads that do not decode, or are not found, are skipped.
struct PublishedAtRead {
  os::Time At;
  bool Found = false;
  Error Err;
};
PublishedAtRead ReadPublishedAtFully(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                     std::string_view subjectReference);

// A published entity whatever its form: a plug-in artifact gives its entity document (the
// config), any other artifact its first layer held to the manifest.
Result<PullResult> PullPublishedEntity(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                       std::string_view reference);

}  // namespace vorlane::oci
