#include "pkg/oci/plugin_artifact.h"

#include "pkg/oci/oci_internal.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/http/client.h"

namespace vorlane::oci {

namespace {

// Packs the artifact against any content target; the manifest descriptor. The empty-notices
// refusal comes before anything is pushed.
Result<ocidist::Descriptor> packPluginManifest(const os::Context& ctx, ocidist::Target& target,
                                               std::span<const uint8_t> entity, std::span<const uint8_t> module,
                                               const ocidist::AnnotationMap& annotations,
                                               const std::vector<PluginManifestOption>& options) {
  pluginManifestOptions opts;
  for (const PluginManifestOption& apply : options) {
    if (apply) apply(opts);
  }
  if (opts.noticesGiven && opts.notices.empty()) {
    return std::unexpected(New("plugin notices are empty: pass the notices document, or omit WithPluginNotices"));
  }
  auto config = pushBlob(ctx, target, kPluginMediaType, entity);
  if (!config) return std::unexpected(Errorf("oci: push plugin entity config: %w", config.error()));
  auto wasm = pushBlob(ctx, target, kPluginWasmMediaType, module);
  if (!wasm) return std::unexpected(Errorf("oci: push plugin wasm layer: %w", wasm.error()));
  ocidist::PackManifestOptions pack;
  pack.ConfigDescriptor = withTitle(*config, kPluginMediaType);
  pack.Layers.push_back(withTitle(*wasm, kPluginWasmMediaType));
  if (opts.noticesGiven) {
    auto notices = pushBlob(ctx, target, kPluginNoticesMediaType, opts.notices);
    if (!notices) return std::unexpected(Errorf("push plugin notices layer: %w", notices.error()));
    pack.Layers.push_back(withTitle(*notices, kPluginNoticesMediaType));
  }
  pack.ManifestAnnotations = annotations;
  auto manifest = packManifest(ctx, target, kPluginMediaType, pack);
  if (!manifest) return std::unexpected(Errorf("oci: pack plugin manifest: %w", manifest.error()));
  return *manifest;
}

}  // namespace

PluginManifestOption WithPluginNotices(Bytes notices) {
  return [notices = std::move(notices)](pluginManifestOptions& o) {
    o.notices = notices;
    o.noticesGiven = true;
  };
}

Result<std::string> PushPluginManifest(const os::Context& ctx, ocidist::Target& target, std::string_view tag,
                                       std::span<const uint8_t> entity, std::span<const uint8_t> module,
                                       const ocidist::AnnotationMap& annotations,
                                       const std::vector<PluginManifestOption>& options) {
  auto manifest = packPluginManifest(ctx, target, entity, module, annotations, options);
  if (!manifest) return std::unexpected(manifest.error());
  if (Error err = tagManifest(ctx, target, tag, *manifest)) return std::unexpected(Errorf("oci: tag %q: %w", tag, err));
  return manifest->Digest;
}

Result<std::string> PluginManifestDigest(const os::Context& ctx, std::span<const uint8_t> entity,
                                         std::span<const uint8_t> module, const ocidist::AnnotationMap& annotations,
                                         const std::vector<PluginManifestOption>& options) {
  ocidist::MemoryStore store(false);
  auto manifest = packPluginManifest(ctx, store, entity, module, annotations, options);
  if (!manifest) return std::unexpected(manifest.error());
  return manifest->Digest;
}

Result<PullResult> FetchPluginEntity(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                     std::string_view reference) {
  auto manifest = fetchManifest(ctx, repository, reference);
  if (!manifest) return std::unexpected(manifest.error());
  return pluginEntityFromManifest(ctx, repository, reference, std::move(manifest->bytes), manifest->desc.Digest);
}

Result<PullResult> pluginEntityFromManifest(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                            std::string_view reference, std::string manifest,
                                            std::string_view manifestDigest) {
  auto view = decodeView(manifest);
  if (!view) return std::unexpected(Errorf("oci: parse manifest %q: %w", reference, view.error()));
  const ocidist::Descriptor& config = view->Config;
  if (config.Size < 0 || static_cast<uint64_t>(config.Size) > kMaxPluginEntityBytes) {
    return std::unexpected(Errorf("oci: fetch plugin entity config %q: a config of %d bytes exceeds the %d-byte limit",
                                  reference, config.Size, kMaxPluginEntityBytes));
  }
  auto stream = repository.Fetch(ctx, config);
  if (!stream) return std::unexpected(Errorf("oci: fetch plugin entity config %q: %w", reference, stream.error()));
  // Read whole, not to the descriptor's size: bytes added on the way must fail the digest check.
  auto bytes = http::ReadAll(**stream, kMaxPluginEntityBytes);
  (*stream)->Close();
  if (!bytes) return std::unexpected(Errorf("oci: fetch plugin entity config %q: %w", reference, bytes.error()));
  std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (Error err = VerifyConfigAgainstManifest(manifest, raw)) return std::unexpected(Errorf("oci: %q: %w", reference, err));
  PullResult out;
  out.Bytes = Bytes(raw.begin(), raw.end());
  out.Digest = std::string(manifestDigest);
  out.MediaType = config.MediaType;
  out.ManifestBytes = std::move(manifest);
  return out;
}

Result<std::string> PluginWasmLayerDigest(std::string_view manifest) {
  auto chosen = descriptorFromManifest(manifest, {std::string(kPluginWasmMediaType)});
  if (!chosen) return std::unexpected(chosen.error());
  return chosen->layer.Digest;
}

bool IsPluginManifest(std::string_view manifest) {
  auto view = decodeView(manifest);
  return view && view->Config.MediaType == kPluginMediaType;
}

Result<std::map<std::string, std::string>> SearchableMetadata::Annotations() const {
  std::map<std::string, std::string> out;
  const std::string prefix(kAnnotationPrefix);
  if (!Description.empty()) out[std::string(kAnnotationDescription)] = Description;
  if (!Category.empty()) out[prefix + ".category"] = Category;
  if (!Kind.empty()) out[prefix + ".kind"] = Kind;
  if (!PluginType.empty()) out[prefix + ".plugin-type"] = PluginType;
  if (!Capabilities.empty()) out[prefix + ".capabilities"] = strings::Join(Capabilities, ",");
  if (Labels && Labels->Len() > 0) {
    auto text = Labels->MarshalJSON();
    if (!text) return std::unexpected(Errorf("searchable annotations: encoding labels: %w", text.error()));
    out[prefix + ".labels"] = *text;
  }
  return out;
}

SearchableMetadata PluginSearchableMetadata(const types::Plugin& plugin) {
  SearchableMetadata out;
  out.Description = plugin.Metadata.Description;
  out.Kind = "Plugin";
  out.PluginType = plugin.Metadata.PluginType;
  out.Capabilities = plugin.DeclaredCapabilities();
  return out;
}

}  // namespace vorlane::oci
