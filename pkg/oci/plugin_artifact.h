#pragma once

// Plug-in artifacts: one OCI artifact carrying a plug-in's entity document as its config, its
// WebAssembly module and, optionally, its notices document after the module, so that the notices
// travel with the executable and count in the manifest digest. Also the manifest digest such an
// artifact would have without pushing it, the entity read back from a fetched manifest, and the
// searchable annotations every published manifest carries for the registry index.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/oci/remote.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/plugin.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"

namespace vorlane::oci {

inline constexpr std::string_view kPluginMediaType = "application/vnd.vorlane.wasmplugin.v1beta1+yaml";
inline constexpr std::string_view kPluginWasmMediaType = "application/vnd.vorlane.wasm.v1beta1+wasm";
inline constexpr std::string_view kPluginNoticesMediaType = "application/vnd.vorlane.wasmplugin.notices.v1beta1+markdown";

// The reverse-domain prefix of the system's own manifest annotations.
inline constexpr std::string_view kAnnotationPrefix = "dev.vorlane";
inline constexpr std::string_view kAnnotationDescription = "org.opencontainers.image.description";

// How much of a plug-in's entity document is read at most.
inline constexpr uint64_t kMaxPluginEntityBytes = uint64_t{4} << 20;

struct pluginManifestOptions {
  Bytes notices;
  bool noticesGiven = false;
};
using PluginManifestOption = std::function<void(pluginManifestOptions&)>;

// Places the notices document after the module layer.
PluginManifestOption WithPluginNotices(Bytes notices);

// Pushes the artifact and tags it; the manifest digest.
Result<std::string> PushPluginManifest(const os::Context& ctx, ocidist::Target& target, std::string_view tag,
                                       std::span<const uint8_t> entity, std::span<const uint8_t> module,
                                       const ocidist::AnnotationMap& annotations,
                                       const std::vector<PluginManifestOption>& options = {});
// The digest PushPluginManifest would give, packed in memory: nothing leaves the process.
Result<std::string> PluginManifestDigest(const os::Context& ctx, std::span<const uint8_t> entity,
                                         std::span<const uint8_t> module, const ocidist::AnnotationMap& annotations,
                                         const std::vector<PluginManifestOption>& options = {});

// The entity document of a plug-in artifact (the module is not fetched): Bytes the config, Digest
// the manifest's, MediaType the config's.
Result<PullResult> FetchPluginEntity(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                     std::string_view reference);
Result<PullResult> pluginEntityFromManifest(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                            std::string_view reference, std::string manifest,
                                            std::string_view manifestDigest);

// The digest of the one module layer (E0140 for none, E0132 for several).
Result<std::string> PluginWasmLayerDigest(std::string_view manifest);
// Whether the manifest parses and its config has the plug-in media type.
bool IsPluginManifest(std::string_view manifest);

// What the registry index reads back from a published manifest.
struct SearchableMetadata {
  std::string Description;
  std::string Category;
  std::string Kind;
  std::string PluginType;
  std::optional<types::OrderedMap<std::string>> Labels;
  std::vector<std::string> Capabilities;

  // The manifest annotations of the non-empty fields.
  Result<std::map<std::string, std::string>> Annotations() const;
};

SearchableMetadata PluginSearchableMetadata(const types::Plugin& plugin);

}  // namespace vorlane::oci
