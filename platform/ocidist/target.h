#pragma once

// The handles content moves through: a read-only target resolves references and fetches
// content; a writable one also pushes and tags. A remote repository and the in-memory store are
// both; some targets also fetch a manifest by reference in one request and list tags.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/ocidist/content.h"
#include "platform/os/context.h"

namespace vorlane::ocidist {

// "not found": a reference, a manifest or a blob the target does not hold.
const Error& ErrNotFound();
// "already exists": content the target holds already.
const Error& ErrAlreadyExists();
// "unsupported": an operation the target does not offer.
const Error& ErrUnsupported();

using Stream = std::unique_ptr<http::ReadCloser>;

// A stream over bytes it owns.
Stream BytesStream(Bytes data);

class ReadOnlyTarget {
 public:
  virtual ~ReadOnlyTarget() = default;
  virtual Result<Descriptor> Resolve(const os::Context& ctx, std::string_view reference) = 0;
  virtual Result<Stream> Fetch(const os::Context& ctx, const Descriptor& desc) = 0;
};

class Target : public ReadOnlyTarget {
 public:
  // ErrAlreadyExists when the target holds the content.
  virtual Error Push(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content) = 0;
  virtual Result<bool> Exists(const os::Context& ctx, const Descriptor& desc) = 0;
  virtual Error Tag(const os::Context& ctx, const Descriptor& desc, std::string_view reference) = 0;
};

class ReferenceFetcher {
 public:
  virtual ~ReferenceFetcher() = default;
  struct Fetched {
    Descriptor Desc;
    Stream Body;
  };
  virtual Result<Fetched> FetchReference(const os::Context& ctx, std::string_view reference) = 0;
};

class TagLister {
 public:
  virtual ~TagLister() = default;
  // Calls fn with each page of tags after last (empty: from the start), to the end.
  virtual Error Tags(const os::Context& ctx, std::string_view last,
                     const std::function<Error(const std::vector<std::string>&)>& fn) = 0;
};

// Every tag, pages joined.
Result<std::vector<std::string>> AllTags(const os::Context& ctx, TagLister& lister);

// Pushes bytes with their descriptor, ErrAlreadyExists counted as success.
Result<Descriptor> PushBytes(const os::Context& ctx, Target& target, std::string_view mediaType,
                             std::span<const uint8_t> content);

// Image manifest 1.1 packing options.
struct PackManifestOptions {
  std::optional<Descriptor> Subject;
  std::vector<Descriptor> Layers;
  AnnotationMap ManifestAnnotations;
  std::optional<Descriptor> ConfigDescriptor;  // none: the empty JSON config, pushed when missing
  AnnotationMap ConfigAnnotations;             // on the empty config
};

// The manifest bytes PackManifest would push (without pushing anything): artifactType is
// required when the config is the empty one; a creation annotation, when given, must be RFC 3339,
// and is set to now when missing.
Result<std::string> PackedManifestBytes(std::string_view artifactType, const PackManifestOptions& opts);

// Packs an image manifest of version 1.1 and pushes it (and the empty config when it is used);
// the descriptor carries the artifact type and the manifest annotations.
Result<Descriptor> PackManifest(const os::Context& ctx, Target& target, std::string_view artifactType,
                                const PackManifestOptions& opts);

// "missing artifact type".
const Error& ErrMissingArtifactType();
// "invalid date and time format": a creation annotation that is not RFC 3339.
const Error& ErrInvalidDateTimeFormat();

// The content of a store kept in memory. Trackpredecessors keeps, for every manifest pushed,
// what it points at (its config, layers, manifests and subject), so that Predecessors answers.
class MemoryStore final : public Target, public TagLister {
 public:
  explicit MemoryStore(bool trackPredecessors = true) : track_(trackPredecessors) {}

  Result<Descriptor> Resolve(const os::Context& ctx, std::string_view reference) override;
  Result<Stream> Fetch(const os::Context& ctx, const Descriptor& desc) override;
  Error Push(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content) override;
  Result<bool> Exists(const os::Context& ctx, const Descriptor& desc) override;
  Error Tag(const os::Context& ctx, const Descriptor& desc, std::string_view reference) override;
  Error Tags(const os::Context& ctx, std::string_view last,
             const std::function<Error(const std::vector<std::string>&)>& fn) override;
  // The manifests that point at desc; ErrUnsupported for a store that keeps no graph.
  Result<std::vector<Descriptor>> Predecessors(const os::Context& ctx, const Descriptor& desc);

 private:
  bool track_;
  std::mutex mu_;
  std::map<std::string, std::pair<Descriptor, Bytes>> content_;       // by digest; guarded by mu_
  std::map<std::string, Descriptor, std::less<>> tags_;               // guarded by mu_
  std::map<std::string, std::vector<Descriptor>> predecessors_;       // by digest; guarded by mu_
};

}  // namespace vorlane::ocidist
