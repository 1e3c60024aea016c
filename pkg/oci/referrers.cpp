#include "pkg/oci/referrers.h"

#include <set>

#include "pkg/oci/oci_internal.h"
#include "pkg/oci/plugin_artifact.h"
#include "platform/base/fmt.h"
#include "platform/os/timefmt.h"
#include "platform/record/json.h"

namespace vorlane::oci {

struct publishedAtPayload {
  std::string PublishedAt;
};

}  // namespace vorlane::oci

namespace vorlane::record {
template <>
struct Fields<oci::publishedAtPayload> {
  static constexpr auto list = fields(field("publishedAt", &oci::publishedAtPayload::PublishedAt));
};
}  // namespace vorlane::record

namespace vorlane::oci {

namespace {

Error referrerCond(const errors::Slot& slot) { return Error(slot.Get()); }

std::string_view textOf(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

Result<Bytes> fetchVerified(const os::Context& ctx, ocidist::ReadOnlyTarget& target, const ocidist::Descriptor& desc,
                            uint64_t cap) {
  auto stream = target.Fetch(ctx, desc);
  if (!stream) return std::unexpected(stream.error());
  auto bytes = ocidist::ReadVerified(**stream, desc, cap);
  (*stream)->Close();
  return bytes;
}

// What a store without a referrers API knows: the manifests that point at the subject, kept only
// when it is their subject (not a layer or config they share with it).
Result<std::vector<ocidist::Descriptor>> storeReferrers(const os::Context& ctx, ocidist::MemoryStore& store,
                                                        const ocidist::Descriptor& subject, std::string_view artifactType) {
  auto predecessors = store.Predecessors(ctx, subject);
  if (!predecessors) return std::unexpected(predecessors.error());
  std::vector<ocidist::Descriptor> out;
  std::set<std::string> seen;
  for (const ocidist::Descriptor& p : *predecessors) {
    if (!seen.insert(p.Digest).second) continue;
    auto bytes = fetchVerified(ctx, store, p, ocidist::kMaxManifestBytes);
    if (!bytes) return std::unexpected(bytes.error());
    std::string_view text = textOf(*bytes);
    ocidist::Descriptor entry = ocidist::Plain(p);
    if (p.MediaType == ocidist::kMediaTypeImageIndex) {
      auto index = ocidist::ParseIndex(text);
      if (!index || !index->Subject || index->Subject->Digest != subject.Digest) continue;
      entry.ArtifactType = index->ArtifactType;
      entry.Annotations = index->Annotations;
    } else if (p.MediaType == ocidist::kMediaTypeImageManifest) {
      auto m = ocidist::ParseManifest(text);
      if (!m || !m->Subject || m->Subject->Digest != subject.Digest) continue;
      entry.ArtifactType = !m->ArtifactType.empty() ? m->ArtifactType : m->Config.MediaType;
      entry.Annotations = m->Annotations;
    } else {
      continue;
    }
    if (artifactType.empty() || entry.ArtifactType == artifactType) out.push_back(std::move(entry));
  }
  return out;
}

struct publishedAtWalk {
  os::Time held;
  bool found = false;
  Error fetchErr;
  Error listErr;
};

publishedAtWalk readPublishedAt(const os::Context& ctx, ocidist::ReadOnlyTarget& repository, std::string_view reference) {
  publishedAtWalk out;
  auto referrers = ListReferrers(ctx, repository, reference, kPublishedAtMediaType);
  if (!referrers) {
    out.listErr = referrers.error();
    return out;
  }
  for (const ocidist::Descriptor& r : *referrers) {
    auto payload = FetchReferrerPayload(ctx, repository, r);
    if (!payload) {
      if (!isNotFoundResponse(payload.error())) out.fetchErr = payload.error();
      continue;
    }
    auto at = UnmarshalPublishedAt(*payload);
    if (!at) continue;
    if (!out.found || *at < out.held) {
      out.held = *at;
      out.found = true;
    }
  }
  return out;
}

}  // namespace

Result<ocidist::Descriptor> AttachReferrer(const os::Context& ctx, ocidist::Target& target, std::string_view subjectReference,
                                           std::string_view payloadMediaType, std::span<const uint8_t> payload) {
  auto subject = target.Resolve(ctx, subjectReference);
  if (!subject) return std::unexpected(Errorf("oci: resolve subject %q: %w", subjectReference, subject.error()));
  return AttachReferrerToDescriptor(ctx, target, payloadMediaType, payload, ocidist::Plain(*subject));
}

Result<ocidist::Descriptor> AttachReferrerToDescriptor(const os::Context& ctx, ocidist::Target& target,
                                                       std::string_view payloadMediaType, std::span<const uint8_t> payload,
                                                       const ocidist::Descriptor& subject) {
  auto blob = pushBlob(ctx, target, payloadMediaType, payload);
  if (!blob) return std::unexpected(Errorf("oci: push referrer payload: %w", blob.error()));
  ocidist::PackManifestOptions opts;
  opts.Subject = subject;
  opts.Layers = {withTitle(*blob, payloadMediaType)};
  auto manifest = packManifest(ctx, target, payloadMediaType, opts);
  if (!manifest) return std::unexpected(Errorf("oci: pack referrer manifest: %w", manifest.error()));
  return *manifest;
}

Result<std::vector<ocidist::Descriptor>> ListReferrers(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                       std::string_view subjectReference, std::string_view artifactType) {
  auto* remote = dynamic_cast<ocidist::Repository*>(&repository);
  auto* store = dynamic_cast<ocidist::MemoryStore*>(&repository);
  if (remote == nullptr && store == nullptr) {
    return std::unexpected(Errorf("oci: target does not support referrer discovery: %s: %w", typeNameOf(repository),
                                  referrerCond(errReferrerDiscoveryUnavailable)));
  }
  auto subject = repository.Resolve(ctx, subjectReference);
  if (!subject) {
    return std::unexpected(Errorf("oci: resolve subject %q: %w: %w", subjectReference, subject.error(),
                                  referrerCond(errReferrerDiscoveryUnavailable)));
  }
  std::vector<ocidist::Descriptor> out;
  Error err;
  if (remote != nullptr) {
    err = remote->Referrers(ctx, *subject, artifactType, [&](const std::vector<ocidist::Descriptor>& page) {
      out.insert(out.end(), page.begin(), page.end());
      return Error();
    });
  } else {
    auto listed = storeReferrers(ctx, *store, *subject, artifactType);
    if (listed) {
      out = std::move(*listed);
    } else {
      err = listed.error();
    }
  }
  if (err) {
    return std::unexpected(
        Errorf("oci: list referrers of %q: %w: %w", subjectReference, err, referrerCond(errReferrerDiscoveryUnavailable)));
  }
  return out;
}

Result<Bytes> FetchReferrerPayload(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                   const ocidist::Descriptor& referrer) {
  auto manifest = fetchVerified(ctx, repository, referrer, ocidist::kMaxManifestBytes);
  if (!manifest) return std::unexpected(Errorf("oci: fetch referrer manifest: %w", manifest.error()));
  auto chosen = descriptorFromManifest(textOf(*manifest), {});
  if (!chosen) return std::unexpected(Errorf("oci: parse referrer manifest: %w", chosen.error()));
  auto payload = fetchVerified(ctx, repository, chosen->layer, kMaxReferrerPayloadBytes);
  if (!payload) return std::unexpected(Errorf("oci: fetch referrer payload: %w", payload.error()));
  return payload;
}

std::string FormatPublishedAt(const os::Time& t) {
  return os::FormatTime(os::In(os::Time{t.Unix, 0, 0}, os::Location::UTC()), os::kLayoutRFC3339);
}

Result<Bytes> MarshalPublishedAt(const os::Time& t) {
  if (t == os::Time{}) return std::unexpected(New("a publication date needs a time"));
  auto text = record::MarshalJSON(publishedAtPayload{FormatPublishedAt(t)});
  if (!text) return std::unexpected(Errorf("marshal publication date: %w", text.error()));
  return Bytes(text->begin(), text->end());
}

Result<os::Time> UnmarshalPublishedAt(std::span<const uint8_t> payload) {
  publishedAtPayload p;
  if (Error err = record::DecodeFirstJSON(textOf(payload), p, {.DisallowUnknownFields = true})) {
    return std::unexpected(Errorf("decode publication date: %w", err));
  }
  if (p.PublishedAt.empty()) return std::unexpected(New("publication date payload carries no publishedAt"));
  auto at = os::ParseTime(os::kLayoutRFC3339, p.PublishedAt);
  if (!at) return std::unexpected(Errorf("publication date %q is not an RFC 3339 timestamp: %w", p.PublishedAt, at.error()));
  return at->T.UTC();
}

Result<ocidist::Descriptor> AttachPublishedAt(const os::Context& ctx, ocidist::Target& target,
                                              std::string_view subjectReference, const os::Time& t) {
  auto payload = MarshalPublishedAt(t);
  if (!payload) return std::unexpected(payload.error());
  return AttachReferrer(ctx, target, subjectReference, kPublishedAtMediaType, *payload);
}

PublishedAtRead ReadPublishedAtFully(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                     std::string_view subjectReference) {
  publishedAtWalk walk = readPublishedAt(ctx, repository, subjectReference);
  if (walk.listErr) return PublishedAtRead{{}, false, walk.listErr};
  return PublishedAtRead{walk.held, walk.found, walk.fetchErr};
}

Result<PullResult> PullPublishedEntity(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                       std::string_view reference) {
  auto manifest = fetchManifest(ctx, repository, reference);
  if (!manifest) return std::unexpected(manifest.error());
  if (IsPluginManifest(manifest->bytes)) {
    std::string digest = manifest->desc.Digest;
    return pluginEntityFromManifest(ctx, repository, reference, std::move(manifest->bytes), digest);
  }
  return contentFromManifest(ctx, repository, reference, std::move(*manifest), {});
}

}  // namespace vorlane::oci
