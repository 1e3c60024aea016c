#include "platform/ocidist/target.h"

#include <algorithm>
#include <cstring>

#include "platform/base/fmt.h"
#include "platform/os/time.h"
#include "platform/ocidist/reference.h"

namespace vorlane::ocidist {

const Error& ErrNotFound() {
  static const Error err = New("not found");
  return err;
}
const Error& ErrAlreadyExists() {
  static const Error err = New("already exists");
  return err;
}
const Error& ErrUnsupported() {
  static const Error err = New("unsupported");
  return err;
}
const Error& ErrMissingArtifactType() {
  static const Error err = New("missing artifact type");
  return err;
}
const Error& ErrInvalidDateTimeFormat() {
  static const Error err = New("invalid date and time format");
  return err;
}

namespace {

class bytesStream final : public http::ReadCloser {
 public:
  explicit bytesStream(Bytes data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    size_t n = std::min(buf.size(), data_.size() - pos_);
    if (n > 0) std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void Close() override {}

 private:
  Bytes data_;
  size_t pos_ = 0;
};

}  // namespace

Stream BytesStream(Bytes data) { return std::make_unique<bytesStream>(std::move(data)); }

Result<std::vector<std::string>> AllTags(const os::Context& ctx, TagLister& lister) {
  std::vector<std::string> out;
  Error err = lister.Tags(ctx, "", [&](const std::vector<std::string>& page) {
    out.insert(out.end(), page.begin(), page.end());
    return Error();
  });
  if (err) return std::unexpected(err);
  return out;
}

Result<Descriptor> PushBytes(const os::Context& ctx, Target& target, std::string_view mediaType,
                             std::span<const uint8_t> content) {
  Descriptor desc = DescriptorOf(mediaType, content);
  Error err = target.Push(ctx, desc, content);
  if (err && !Is(err, ErrAlreadyExists())) return std::unexpected(err);
  return desc;
}

Result<std::string> PackedManifestBytes(std::string_view artifactType, const PackManifestOptions& opts) {
  Manifest m;
  m.MediaType = std::string(kMediaTypeImageManifest);
  m.ArtifactType = std::string(artifactType);
  if (opts.ConfigDescriptor) {
    m.Config = *opts.ConfigDescriptor;
  } else {
    if (artifactType.empty()) return std::unexpected(ErrMissingArtifactType());
    m.Config = EmptyJSONDescriptor();
    m.Config.Annotations = opts.ConfigAnnotations;
  }
  m.Layers = opts.Layers;
  m.Subject = opts.Subject;
  m.Annotations = opts.ManifestAnnotations;
  auto created = m.Annotations.find(std::string(kAnnotationCreated));
  if (created == m.Annotations.end()) {
    m.Annotations[std::string(kAnnotationCreated)] = os::FormatRFC3339(os::WallNow());
  } else if (!os::ParseRFC3339(created->second)) {
    return std::unexpected(Errorf("%s: %q: %w", kAnnotationCreated, created->second, ErrInvalidDateTimeFormat()));
  }
  return MarshalManifest(m);
}

Result<Descriptor> PackManifest(const os::Context& ctx, Target& target, std::string_view artifactType,
                                const PackManifestOptions& opts) {
  auto bytes = PackedManifestBytes(artifactType, opts);
  if (!bytes) return std::unexpected(bytes.error());
  if (!opts.ConfigDescriptor) {
    Descriptor config = EmptyJSONDescriptor();
    Error err = target.Push(ctx, Plain(config), std::span<const uint8_t>(config.Data));
    if (err && !Is(err, ErrAlreadyExists())) return std::unexpected(err);
  }
  std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  Descriptor desc = DescriptorOf(kMediaTypeImageManifest, raw);
  desc.ArtifactType = std::string(artifactType);
  auto parsed = ParseManifest(*bytes);
  if (parsed) desc.Annotations = parsed->Annotations;
  Error err = target.Push(ctx, desc, raw);
  if (err && !Is(err, ErrAlreadyExists())) return std::unexpected(err);
  return desc;
}

// ---- MemoryStore

Result<Descriptor> MemoryStore::Resolve(const os::Context&, std::string_view reference) {
  std::lock_guard lock(mu_);
  if (auto it = tags_.find(reference); it != tags_.end()) return it->second;
  if (auto it = content_.find(std::string(reference)); it != content_.end()) return Plain(it->second.first);
  return std::unexpected(Errorf("%s: %w", reference, ErrNotFound()));
}

Result<Stream> MemoryStore::Fetch(const os::Context&, const Descriptor& desc) {
  std::lock_guard lock(mu_);
  auto it = content_.find(desc.Digest);
  if (it == content_.end()) return std::unexpected(Errorf("%s: %s: %w", desc.Digest, desc.MediaType, ErrNotFound()));
  return BytesStream(it->second.second);
}

Error MemoryStore::Push(const os::Context&, const Descriptor& desc, std::span<const uint8_t> content) {
  if (static_cast<int64_t>(content.size()) != desc.Size || DigestOf(content) != desc.Digest) {
    return Errorf("%s: %w", desc.Digest, ErrMismatchedDigest());
  }
  std::lock_guard lock(mu_);
  if (content_.contains(desc.Digest)) return Errorf("%s: %s: %w", desc.Digest, desc.MediaType, ErrAlreadyExists());
  content_[desc.Digest] = {desc, Bytes(content.begin(), content.end())};
  if (track_ && IsManifestMediaType(desc.MediaType)) {
    std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    std::vector<Descriptor> successors;
    if (desc.MediaType == kMediaTypeImageIndex || desc.MediaType == kMediaTypeDockerManifestList) {
      if (auto idx = ParseIndex(text)) {
        successors = idx->Manifests;
        if (idx->Subject) successors.push_back(*idx->Subject);
      }
    } else if (auto m = ParseManifest(text)) {
      successors = m->Layers;
      successors.push_back(m->Config);
      if (m->Subject) successors.push_back(*m->Subject);
    }
    for (const Descriptor& s : successors) predecessors_[s.Digest].push_back(desc);
  }
  return Error();
}

Result<bool> MemoryStore::Exists(const os::Context&, const Descriptor& desc) {
  std::lock_guard lock(mu_);
  return content_.contains(desc.Digest);
}

Error MemoryStore::Tag(const os::Context&, const Descriptor& desc, std::string_view reference) {
  if (reference.empty()) return New("empty reference");
  std::lock_guard lock(mu_);
  if (!content_.contains(desc.Digest)) return Errorf("%s: %s: %w", desc.Digest, desc.MediaType, ErrNotFound());
  tags_[std::string(reference)] = desc;
  return Error();
}

Error MemoryStore::Tags(const os::Context&, std::string_view last,
                        const std::function<Error(const std::vector<std::string>&)>& fn) {
  std::vector<std::string> page;
  {
    std::lock_guard lock(mu_);
    for (const auto& [tag, desc] : tags_) {
      if (IsDigest(tag)) continue;
      if (!last.empty() && tag <= last) continue;
      page.push_back(tag);
    }
  }
  return fn(page);
}

Result<std::vector<Descriptor>> MemoryStore::Predecessors(const os::Context&, const Descriptor& desc) {
  if (!track_) return std::unexpected(Errorf("predecessors: %w", ErrUnsupported()));
  std::lock_guard lock(mu_);
  auto it = predecessors_.find(desc.Digest);
  if (it == predecessors_.end()) return std::vector<Descriptor>{};
  return it->second;
}

}  // namespace vorlane::ocidist
