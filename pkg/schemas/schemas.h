#pragma once

// The embedded schema catalogue: the JSON Schema (draft 2020-12) of every document kind the
// system reads or writes and of every record exchanged with a plug-in, carried in the program as
// read-only data. Nothing is read from disk. Everything here is constant-initialised, so other
// packages may read it during their own start-up, from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::schemas {

// Every file's $id is this base followed by its file name, the key and kFileSuffix.
inline constexpr std::string_view kBaseURI = "https://vorlane.dev/schemas/";
inline constexpr std::string_view kFileSuffix = "-v1beta1.schema.json";

// The text of the schema stored under key, byte for byte; nothing when no file has that key.
// The key is taken literally: no case folding, no trimming (an entity kind is lower-cased by
// the caller first).
std::optional<std::string_view> SchemaByKind(std::string_view key);

// Every key, in bytewise order.
std::vector<std::string> Kinds();

// The texts of the document schemas that other packages build their tables from.
extern const std::string_view VorlaneConfigV1beta1;
extern const std::string_view AggregateV1beta1;
extern const std::string_view ArtifactLibraryV1beta1;
extern const std::string_view CacheMetadataV1beta1;
extern const std::string_view ComponentV1beta1;
extern const std::string_view EntityLockV1beta1;
extern const std::string_view FeatureV1beta1;
extern const std::string_view FeatureRecipeV1beta1;
extern const std::string_view IRSchemaV1beta1;
extern const std::string_view LockfileV1beta1;
extern const std::string_view ManifestV1beta1;
extern const std::string_view MappingLibraryV1beta1;
extern const std::string_view PluginV1beta1;
extern const std::string_view PluginsTrustV1beta1;
extern const std::string_view RecipeV1beta1;
extern const std::string_view ReleaseV1beta1;
extern const std::string_view SchemaLibraryV1beta1;
extern const std::string_view WorkloadV1beta1;
extern const std::string_view WorkloadLibraryV1beta1;

}  // namespace vorlane::schemas
