#include "pkg/schemas/schemas.h"

#include <algorithm>
#include <iterator>

#include "pkg/schemas/embedded_files.h"

namespace vorlane::schemas {

namespace {

using embedded::kFiles;

constexpr bool sortedAndDistinct() {
  for (size_t i = 1; i < std::size(kFiles); ++i) {
    if (!(kFiles[i - 1].Key < kFiles[i].Key)) return false;
  }
  return true;
}
static_assert(sortedAndDistinct(), "the embedded schema table is sorted by key");
static_assert(std::size(kFiles) == 34, "the catalogue holds 34 schema files");

// The text under key, or an empty view; for the named constants, at compile time.
constexpr std::string_view textOf(std::string_view key) {
  for (const auto& f : kFiles) {
    if (f.Key == key) return f.Text;
  }
  return {};
}

}  // namespace

std::optional<std::string_view> SchemaByKind(std::string_view key) {
  const auto* end = std::end(kFiles);
  const auto* it = std::lower_bound(std::begin(kFiles), end, key,
                                    [](const embedded::File& f, std::string_view k) { return f.Key < k; });
  if (it == end || it->Key != key) return std::nullopt;
  return it->Text;
}

std::vector<std::string> Kinds() {
  std::vector<std::string> keys;
  keys.reserve(std::size(kFiles));
  for (const auto& f : kFiles) keys.emplace_back(f.Key);
  return keys;
}

#define VORLANE_NAMED_SCHEMA(name, key)                                 \
  static_assert(!textOf(key).empty(), "no schema file for key " key);  \
  constinit const std::string_view name = textOf(key);

VORLANE_NAMED_SCHEMA(VorlaneConfigV1beta1, "vorlane-config")
VORLANE_NAMED_SCHEMA(AggregateV1beta1, "aggregate")
VORLANE_NAMED_SCHEMA(ArtifactLibraryV1beta1, "artifactlibrary")
VORLANE_NAMED_SCHEMA(CacheMetadataV1beta1, "cache-metadata")
VORLANE_NAMED_SCHEMA(ComponentV1beta1, "component")
VORLANE_NAMED_SCHEMA(EntityLockV1beta1, "entity-lock")
VORLANE_NAMED_SCHEMA(FeatureV1beta1, "feature")
VORLANE_NAMED_SCHEMA(FeatureRecipeV1beta1, "featurerecipe")
VORLANE_NAMED_SCHEMA(IRSchemaV1beta1, "ir")
VORLANE_NAMED_SCHEMA(LockfileV1beta1, "lockfile")
VORLANE_NAMED_SCHEMA(ManifestV1beta1, "manifest")
VORLANE_NAMED_SCHEMA(MappingLibraryV1beta1, "mappinglibrary")
VORLANE_NAMED_SCHEMA(PluginV1beta1, "plugin")
VORLANE_NAMED_SCHEMA(PluginsTrustV1beta1, "plugins-trust")
VORLANE_NAMED_SCHEMA(RecipeV1beta1, "recipe")
VORLANE_NAMED_SCHEMA(ReleaseV1beta1, "release")
VORLANE_NAMED_SCHEMA(SchemaLibraryV1beta1, "schemalibrary")
VORLANE_NAMED_SCHEMA(WorkloadV1beta1, "workload")
VORLANE_NAMED_SCHEMA(WorkloadLibraryV1beta1, "workloadlibrary")

#undef VORLANE_NAMED_SCHEMA

}  // namespace vorlane::schemas
