#pragma once

// The metadata.yaml of a source cache slot: the identity of the fetched source (kind, URL,
// pinned version, digest of blob.tgz, media type, where the URL resolved to, when it was pulled),
// written as one YAML mapping and validated on every read against the embedded cache-metadata
// schema, so that what a JSON reader would see is what is judged. The file is outside input: its
// size is capped.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/os/time.h"
#include "platform/record/fields.h"

namespace vorlane::sourceresolver::metadata {

// Makes ErrCacheMetadataInvalid; part of the start-up list.
void Init();
// "metadata: cache metadata.yaml failed schema validation", wrapping fetch-integrity (E0135).
const Error& ErrCacheMetadataInvalid();

struct CacheMetadata {
  std::string Kind;
  std::string URL;
  std::string Version;
  std::string Digest;
  std::string Mediatype;
  std::string ResolvedURL;  // provenance only; empty when it equals the URL
  std::string PulledAt;     // RFC 3339 in UTC, fraction to the nanosecond, trailing zeros dropped
  friend bool operator==(const CacheMetadata&, const CacheMetadata&) = default;
};

// The most bytes a metadata.yaml may hold.
inline constexpr uint64_t kMaxMetadataBytes = 64 << 10;

// Writes the record whole through a temporary file and a rename (mode 0644). pulled_at is written
// quoted, so that a YAML reader sees text and not a point in time. The schema is not consulted.
Error Write(const std::string& path, std::string_view kind, std::string_view url, std::string_view version,
            std::string_view digest, std::string_view mediatype, std::string_view resolvedURL, os::Time pulledAt);

// The record, once it has passed the schema; the first finding of a refusal is named and the
// error wraps ErrCacheMetadataInvalid. A file larger than maxBytes is refused unread.
Result<CacheMetadata> Read(const std::string& path, uint64_t maxBytes = kMaxMetadataBytes);

}  // namespace vorlane::sourceresolver::metadata

namespace vorlane::record {
template <>
struct Fields<sourceresolver::metadata::CacheMetadata> {
  using R = sourceresolver::metadata::CacheMetadata;
  static constexpr auto list =
      fields(field("kind", &R::Kind), field("url", &R::URL), field("version", &R::Version),
             field("digest", &R::Digest), field("mediatype", &R::Mediatype),
             field("resolved_url", &R::ResolvedURL, omitempty), field("pulled_at", &R::PulledAt));
};
}  // namespace vorlane::record
