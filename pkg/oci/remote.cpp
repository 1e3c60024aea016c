#include "pkg/oci/remote.h"

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>

#include "internal/credentialfailure/credentialfailure.h"
#include "internal/retry/retry.h"
#include "pkg/digest/digest.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/registry_busy_internal.h"
#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/reference.h"
#include "platform/record/json.h"
#include "platform/semver/semver.h"

namespace vorlane::record {
template <>
struct Fields<oci::ociManifestView> {
  static constexpr auto list = fields(field("artifactType", &oci::ociManifestView::ArtifactType),
                                      field("config", &oci::ociManifestView::Config),
                                      field("layers", &oci::ociManifestView::Layers),
                                      field("annotations", &oci::ociManifestView::Annotations));
};
}  // namespace vorlane::record

namespace vorlane::oci {

namespace {

// What a layer may weigh at most, whatever its descriptor says.
constexpr uint64_t kMaxLayerBytes = uint64_t{1} << 30;

constexpr std::string_view kFixedCreated = "1970-01-01T00:00:00Z";

Error cond(const errors::Slot& slot) { return Error(slot.Get()); }

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

Result<ociManifestView> decodeView(std::string_view manifest) {
  if (manifest.size() > ocidist::kMaxManifestBytes) {
    return std::unexpected(Errorf("manifest of %d bytes exceeds the %d-byte limit", manifest.size(), ocidist::kMaxManifestBytes));
  }
  ociManifestView v;
  if (Error err = record::UnmarshalJSON(manifest, v)) return std::unexpected(err);
  return v;
}

std::string typeNameOf(const ocidist::ReadOnlyTarget& target) {
  const char* raw = typeid(target).name();
  int status = 0;
  char* demangled = ::abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string out = status == 0 && demangled != nullptr ? demangled : raw;
  std::free(demangled);
  return "*" + out;
}

namespace {

// The reference rule: not-found and unauthorized failures become conditions.
Error referenceError(std::string_view reference, const Error& err) {
  if (isNotFoundResponse(err)) return Errorf("%q: %w", reference, cond(errFetchNotFound));
  if (isUnauthorized(err)) return Errorf("resolve %q: %v: %w", reference, err, cond(errFetchUnauthorized));
  return Errorf("resolve %q: %w", reference, err);
}

Error refuseRetiredMediaType(std::string_view reference, std::string_view manifest) {
  auto view = decodeView(manifest);
  if (!view) return Error();
  std::vector<std::string> types{view->ArtifactType, view->Config.MediaType};
  for (const auto& l : view->Layers) types.push_back(l.MediaType);
  for (const std::string& t : types) {
    if (auto replacement = retiredMediaType(t)) {
      return Errorf("%q carries media type %q, and this compiler reads %q; publish the artifact again with the current release: %w",
                    reference, t, *replacement, cond(errRetiredMediaType));
    }
  }
  return Error();
}

}  // namespace

Result<fetchedManifest> fetchManifest(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference) {
  ocidist::Descriptor desc;
  ocidist::Stream body;
  if (auto* byRef = dynamic_cast<ocidist::ReferenceFetcher*>(&target)) {
    auto fetched = byRef->FetchReference(ctx, reference);
    if (!fetched) return std::unexpected(referenceError(reference, fetched.error()));
    desc = fetched->Desc;
    body = std::move(fetched->Body);
  } else {
    auto resolved = target.Resolve(ctx, reference);
    if (!resolved) return std::unexpected(referenceError(reference, resolved.error()));
    desc = *resolved;
    auto stream = target.Fetch(ctx, desc);
    if (!stream) return std::unexpected(Errorf("fetch manifest %q: %w", reference, stream.error()));
    body = std::move(*stream);
  }
  auto bytes = ocidist::ReadVerified(*body, desc, ocidist::kMaxManifestBytes);
  body->Close();
  if (!bytes) {
    const Error& err = bytes.error();
    if (Is(err, ocidist::ErrMismatchedDigest()) || Is(err, ocidist::ErrTrailingData())) {
      return std::unexpected(Errorf("manifest %q does not match its digest %s: %v: %w", reference, desc.Digest, err,
                                    cond(errFetchIntegrity)));
    }
    return std::unexpected(Errorf("read manifest %q: %w", reference, err));
  }
  fetchedManifest out{std::string(bytes->begin(), bytes->end()), desc};
  if (Error err = refuseRetiredMediaType(reference, out.bytes)) return std::unexpected(err);
  return out;
}

Result<chosenLayer> descriptorFromManifest(std::string_view manifest, const std::vector<std::string>& accepted) {
  auto view = decodeView(manifest);
  if (!view) return std::unexpected(view.error());
  if (view->Layers.empty()) return std::unexpected(New("oci: manifest carries no layers"));
  std::string wanted;
  for (const std::string& a : accepted) {
    if (!a.empty()) {
      wanted = a;
      break;
    }
  }
  chosenLayer out;
  if (wanted.empty()) {
    out.layer = view->Layers[0];
  } else {
    std::vector<const ocidist::Descriptor*> matches;
    for (const auto& l : view->Layers) {
      if (l.MediaType == wanted) matches.push_back(&l);
    }
    if (matches.empty()) {
      return std::unexpected(Errorf("oci: manifest has no layer of media type %q: %w", wanted, cond(errNoContentLayer)));
    }
    if (matches.size() > 1) {
      return std::unexpected(Errorf("oci: manifest has %d layers of media type %q; expected exactly one: %w", matches.size(),
                                    wanted, cond(errAmbiguousContentLayer)));
    }
    out.layer = *matches[0];
  }
  out.mediaType = !view->ArtifactType.empty() ? view->ArtifactType : out.layer.MediaType;
  return out;
}

ocidist::Descriptor withTitle(ocidist::Descriptor desc, std::string_view mediaType) {
  std::string title = contentTitle(mediaType);
  if (!title.empty()) desc.Annotations = {{std::string(ocidist::kAnnotationTitle), std::move(title)}};
  return desc;
}

namespace {

struct writeRetryPauseKey {};

os::Duration writeRetryPause(const os::Context& ctx) {
  const os::Duration* pause = ctx.Value<writeRetryPauseKey, os::Duration>();
  return pause != nullptr ? *pause : retry::BaseDelay;
}

// Runs one write step inside the retry and the busy loops.
template <class T, class Op>
Result<T> writeStep(const os::Context& ctx, Op op) {
  const os::Duration pause = writeRetryPause(ctx);
  std::function<Result<T>()> inner = [&]() -> Result<T> {
    return retry::Transient(ctx, pause, op, [](const Error& e) { return IsTransientRegistryError(e); });
  };
  return resendWhileBusy<T>(ctx, inner);
}

std::optional<semver::Version> strict(std::string_view tag) {
  auto v = semver::Version::ParseStrict(tag);
  if (!v) return std::nullopt;
  return *v;
}

Result<ocidist::Descriptor> packArtifact(const os::Context& ctx, ocidist::Target& target, std::string_view mediaType,
                                         std::string_view title, std::span<const uint8_t> content,
                                         const AnnotationMap& annotations) {
  auto blob = pushBlob(ctx, target, mediaType, content);
  if (!blob) return std::unexpected(Errorf("oci: push content: %w", blob.error()));
  ocidist::Descriptor layer = *blob;
  if (!title.empty()) layer.Annotations = {{std::string(ocidist::kAnnotationTitle), std::string(title)}};
  ocidist::PackManifestOptions opts;
  opts.Layers = {layer};
  if (annotations) opts.ManifestAnnotations = *annotations;
  auto manifest = packManifest(ctx, target, mediaType, opts);
  if (!manifest) return std::unexpected(Errorf("oci: pack manifest: %w", manifest.error()));
  return *manifest;
}

}  // namespace

const errors::Identity& ErrFetchUnauthorized() { return errFetchUnauthorized.Get(); }

bool isNotFoundResponse(const Error& err) {
  if (Is(err, ocidist::ErrNotFound())) return true;
  const auto* answer = As<ocidist::ErrorResponse>(err);
  return answer != nullptr && answer->StatusCode == 404;
}

// ---- Construction

Result<remoteHandleClient> remoteClient(std::string_view host, const std::shared_ptr<http::Client>& client) {
  if (!client) {
    return std::unexpected(New("oci: nil egress client; obtain the HTTP client from pkg/egress before constructing a remote target"));
  }
  auto store = ocidist::CredentialStore::OpenDefault();
  if (!store) return std::unexpected(credentialfailure::Unreadable(std::string(host), "", store.error()));
  remoteHandleClient out;
  out.plainHTTP = registryhost::IsLoopback(host);
  out.client = signInClientFor(client, storeCredential(std::make_shared<const ocidist::CredentialStore>(std::move(*store))));
  return out;
}

Result<RemoteRepository> NewRemoteRepository(std::string_view reference, const std::shared_ptr<http::Client>& client) {
  auto ref = ocidist::ParseReference(reference);
  if (!ref) return std::unexpected(Errorf("oci: parse reference %q: %w", reference, ref.error()));
  auto rc = remoteClient(ref->Registry, client);
  if (!rc) return std::unexpected(rc.error());
  return std::make_shared<ocidist::Repository>(*ref, rc->client, rc->plainHTTP);
}

Result<RemoteRegistry> NewRemoteRegistry(std::string_view host, const std::shared_ptr<http::Client>& client) {
  auto reg = ocidist::Registry::Make(std::string(host), nullptr, false);
  if (!reg) return std::unexpected(Errorf("oci: parse registry %q: %w", host, reg.error()));
  auto rc = remoteClient(host, client);
  if (!rc) return std::unexpected(rc.error());
  reg->Client = rc->client;
  reg->PlainHTTP = rc->plainHTTP;
  return std::make_shared<ocidist::Registry>(std::move(*reg));
}

// ---- Reading

Result<PullResult> Pull(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference,
                        const std::vector<std::string>& accepted) {
  auto manifest = fetchManifest(ctx, target, reference);
  if (!manifest) return std::unexpected(manifest.error());
  return contentFromManifest(ctx, target, reference, std::move(*manifest), accepted);
}

Result<PullResult> contentFromManifest(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference,
                                       fetchedManifest manifest, const std::vector<std::string>& accepted) {
  auto chosen = descriptorFromManifest(manifest.bytes, accepted);
  if (!chosen) return std::unexpected(Errorf("oci: parse manifest %q: %w", reference, chosen.error()));
  auto stream = target.Fetch(ctx, chosen->layer);
  if (!stream) {
    if (Is(stream.error(), ocidist::ErrNotFound())) {
      return std::unexpected(Errorf("oci: content for %q: %w", reference, cond(errFetchNotFound)));
    }
    return std::unexpected(Errorf("oci: fetch content %q: %w", reference, stream.error()));
  }
  // The layer is read to its descriptor's size within the cap; the digest check follows.
  const uint64_t cap = chosen->layer.Size >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(chosen->layer.Size), kMaxLayerBytes)
                                               : 0;
  if (chosen->layer.Size < 0 || static_cast<uint64_t>(chosen->layer.Size) > kMaxLayerBytes) {
    (*stream)->Close();
    return std::unexpected(Errorf("oci: read content %q: layer of %d bytes exceeds the %d-byte limit", reference,
                                  chosen->layer.Size, kMaxLayerBytes));
  }
  auto content = http::ReadAll(**stream, cap);
  (*stream)->Close();
  if (!content) return std::unexpected(Errorf("oci: read content %q: %w", reference, content.error()));
  std::span<const uint8_t> raw = bytesOf(*content);
  if (Error err = VerifyContentAgainstManifest(manifest.bytes, raw, accepted)) {
    return std::unexpected(Errorf("oci: %q: %w", reference, err));
  }
  PullResult out;
  out.Bytes = Bytes(raw.begin(), raw.end());
  out.Digest = manifest.desc.Digest;
  out.MediaType = chosen->mediaType;
  out.ManifestBytes = std::move(manifest.bytes);
  return out;
}

Result<ManifestAnnotations> FetchManifestAnnotations(const os::Context& ctx, ocidist::ReadOnlyTarget& target,
                                                     std::string_view reference) {
  auto manifest = fetchManifest(ctx, target, reference);
  if (!manifest) return std::unexpected(manifest.error());
  auto view = decodeView(manifest->bytes);
  if (!view) return std::unexpected(Errorf("oci: parse manifest %q: %w", reference, view.error()));
  ManifestAnnotations out;
  if (!view->Annotations.empty()) out.Annotations = view->Annotations;
  out.Digest = manifest->desc.Digest;
  return out;
}

Result<Resolved> Resolve(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference) {
  auto desc = target.Resolve(ctx, reference);
  if (desc) return Resolved{desc->Digest, true};
  if (Is(desc.error(), ocidist::ErrNotFound())) return Resolved{};
  if (isUnauthorized(desc.error())) {
    return std::unexpected(Errorf("oci: resolve %q: %v: %w", reference, desc.error(), cond(errFetchUnauthorized)));
  }
  return std::unexpected(Errorf("oci: resolve %q: %w", reference, desc.error()));
}

Result<std::vector<std::string>> ListTags(const os::Context& ctx, ocidist::ReadOnlyTarget& target) {
  auto* lister = dynamic_cast<ocidist::TagLister*>(&target);
  if (lister == nullptr) return std::unexpected(Errorf("oci: target does not support tag listing: %s", typeNameOf(target)));
  auto tags = ocidist::AllTags(ctx, *lister);
  if (!tags) {
    if (isNotFoundResponse(tags.error())) return std::unexpected(Errorf("list tags: %v: %w", tags.error(), cond(errFetchNotFound)));
    return std::unexpected(Errorf("oci: list tags: %w", tags.error()));
  }
  return *tags;
}

// ---- Writing

os::Context WithWriteRetryPause(const os::Context& ctx, os::Duration pause) {
  return os::WithValue<writeRetryPauseKey>(ctx, pause);
}

Result<ocidist::Descriptor> pushBlob(const os::Context& ctx, ocidist::Target& target, std::string_view mediaType,
                                     std::span<const uint8_t> content) {
  return writeStep<ocidist::Descriptor>(ctx, [&]() -> Result<ocidist::Descriptor> {
    ocidist::Descriptor desc = ocidist::DescriptorOf(mediaType, content);
    Error err = target.Push(ctx, desc, content);
    if (err && !Is(err, ocidist::ErrAlreadyExists())) return std::unexpected(err);
    return desc;
  });
}

Result<ocidist::Descriptor> packManifest(const os::Context& ctx, ocidist::Target& target, std::string_view artifactType,
                                         const ocidist::PackManifestOptions& opts) {
  ocidist::PackManifestOptions fixed = opts;
  fixed.ManifestAnnotations[std::string(ocidist::kAnnotationCreated)] = std::string(kFixedCreated);
  return writeStep<ocidist::Descriptor>(ctx, [&]() { return ocidist::PackManifest(ctx, target, artifactType, fixed); });
}

Error tagManifest(const os::Context& ctx, ocidist::Target& target, std::string_view tag, const ocidist::Descriptor& desc) {
  auto r = writeStep<bool>(ctx, [&]() -> Result<bool> {
    if (Error err = target.Tag(ctx, desc, tag)) return std::unexpected(err);
    return true;
  });
  return r ? Error() : r.error();
}

Result<std::string> PushNamed(const os::Context& ctx, ocidist::Target& target, std::string_view tag,
                              std::string_view mediaType, std::string_view title, const AnnotationMap& annotations,
                              std::span<const uint8_t> content) {
  auto manifest = packArtifact(ctx, target, mediaType, title, content, annotations);
  if (!manifest) return std::unexpected(manifest.error());
  if (Error err = tagManifest(ctx, target, tag, *manifest)) return std::unexpected(Errorf("oci: tag %q: %w", tag, err));
  return manifest->Digest;
}

Result<std::string> Push(const os::Context& ctx, ocidist::Target& target, std::string_view tag, std::string_view mediaType,
                         const AnnotationMap& annotations, std::span<const uint8_t> content) {
  return PushNamed(ctx, target, tag, mediaType, contentTitle(mediaType), annotations, content);
}

Result<std::string> ManifestDigestNamed(const os::Context& ctx, std::string_view mediaType, std::string_view title,
                                        std::span<const uint8_t> content, const AnnotationMap& annotations) {
  ocidist::MemoryStore store;
  auto manifest = packArtifact(ctx, store, mediaType, title, content, annotations);
  if (!manifest) return std::unexpected(manifest.error());
  return manifest->Digest;
}

Result<std::string> ManifestDigest(const os::Context& ctx, std::string_view mediaType, std::span<const uint8_t> content,
                                   const AnnotationMap& annotations) {
  return ManifestDigestNamed(ctx, mediaType, contentTitle(mediaType), content, annotations);
}

// ---- Versions

std::string SelectLatestVersion(const std::vector<std::string>& tags, bool includePrereleases) {
  std::optional<semver::Version> held;
  std::string out;
  for (const std::string& t : tags) {
    auto v = strict(t);
    if (!v) continue;
    if (!includePrereleases && !v->Prerelease().empty()) continue;
    if (!held || v->GreaterThan(*held)) {
      held = v;
      out = t;
    }
  }
  return out;
}

std::string SelectHighestBelow(const std::vector<std::string>& tags, std::string_view bound) {
  auto b = strict(bound);
  if (!b) return "";
  std::optional<semver::Version> held;
  std::string out;
  for (const std::string& t : tags) {
    auto v = strict(t);
    if (!v || !v->Prerelease().empty() || !v->LessThan(*b)) continue;
    if (!held || v->GreaterThan(*held)) {
      held = v;
      out = t;
    }
  }
  return out;
}

bool HasAnySemverTag(const std::vector<std::string>& tags) {
  return std::any_of(tags.begin(), tags.end(), [](const std::string& t) { return strict(t).has_value(); });
}

std::vector<std::string> SortedSemverTags(const std::vector<std::string>& tags) {
  std::vector<std::pair<semver::Version, std::string>> parsed;
  for (const std::string& t : tags) {
    if (auto v = strict(t)) parsed.emplace_back(*v, t);
  }
  std::sort(parsed.begin(), parsed.end(), [](const auto& a, const auto& b) {
    int c = a.first.Compare(b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  std::vector<std::string> out;
  for (auto& [v, t] : parsed) out.push_back(std::move(t));
  return out;
}

// ---- Verification

Error VerifyContentAgainstManifest(std::string_view manifest, std::span<const uint8_t> content,
                                   const std::vector<std::string>& accepted) {
  auto chosen = descriptorFromManifest(manifest, accepted);
  if (!chosen) return Errorf("oci: parse manifest for content verify: %w: %w", chosen.error(), cond(errFetchIntegrity));
  std::string got = digest::ContentDigest(content);
  if (got != chosen->layer.Digest) {
    return Errorf("oci: content digest %s != manifest layer %s: %w", got, chosen->layer.Digest, cond(errFetchIntegrity));
  }
  return Error();
}

Error VerifyConfigAgainstManifest(std::string_view manifest, std::span<const uint8_t> config) {
  auto view = decodeView(manifest);
  if (!view) return Errorf("oci: parse manifest for config verify: %w: %w", view.error(), cond(errFetchIntegrity));
  std::string got = digest::ContentDigest(config);
  if (got != view->Config.Digest) {
    return Errorf("oci: config digest %s != manifest config %s: %w", got, view->Config.Digest, cond(errFetchIntegrity));
  }
  return Error();
}

Error VerifyManifestDigest(std::string_view manifest, std::string_view pinned) {
  std::string got = digest::ContentDigest(manifest);
  if (got != pinned) return Errorf("oci: cached manifest digest %s != pinned %s: %w", got, pinned, cond(errCachedManifestIntegrity));
  return Error();
}

}  // namespace vorlane::oci
