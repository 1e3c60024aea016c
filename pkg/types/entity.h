#pragma once

// What every entity record shares: the envelope's constants, the metadata records of the catalog
// and library families, the closed set of component types and the shape of a Feature type name.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "platform/record/fields.h"

namespace vorlane::regex {
class Regexp;
}

namespace vorlane::types {

// The API group, and apiVersion as every kind's schema fixes it.
inline constexpr std::string_view kAPIGroup = "vorlane.dev";
inline constexpr std::string_view kAPIVersion = "vorlane.dev/v1beta1";
// The label domain the reserved label and annotation keys are built from.
inline constexpr std::string_view kLabelDomain = "vorlane.dev";
// The reserved labels of a Component's type and of a Feature's kind.
inline constexpr std::string_view kComponentTypeLabel = "component.vorlane.dev/type";
inline constexpr std::string_view kFeatureKindLabel = "feature.vorlane.dev/kind";
// The one value of the Feature kind label: a credential Feature.
inline constexpr std::string_view kFeatureKindSecret = "secret";

// The thirteen kinds, as `kind` names them.
inline constexpr std::string_view kKindComponent = "Component";
inline constexpr std::string_view kKindFeature = "Feature";
inline constexpr std::string_view kKindRecipe = "Recipe";
inline constexpr std::string_view kKindFeatureRecipe = "FeatureRecipe";
inline constexpr std::string_view kKindAggregate = "Aggregate";
inline constexpr std::string_view kKindRelease = "Release";
inline constexpr std::string_view kKindManifest = "Manifest";
inline constexpr std::string_view kKindPlugin = "Plugin";
inline constexpr std::string_view kKindWorkload = "Workload";
inline constexpr std::string_view kKindSchemaLibrary = "SchemaLibrary";
inline constexpr std::string_view kKindMappingLibrary = "MappingLibrary";
inline constexpr std::string_view kKindWorkloadLibrary = "WorkloadLibrary";
inline constexpr std::string_view kKindArtifactLibrary = "ArtifactLibrary";
inline constexpr std::string_view kEntityKinds[] = {
    kKindComponent, kKindFeature,        kKindRecipe,          kKindFeatureRecipe, kKindAggregate,
    kKindRelease,   kKindManifest,       kKindPlugin,          kKindWorkload,      kKindSchemaLibrary,
    kKindMappingLibrary, kKindWorkloadLibrary, kKindArtifactLibrary,
};

// One owner of an entity.
struct Maintainer {
  std::string Name;
  std::string Email;
  std::string URL;
  friend bool operator==(const Maintainer&, const Maintainer&) = default;
};

// The fields every member of the catalog family starts with, in order; the members add theirs
// (Labels, Annotations, Environment, PluginType) at the places their field lists give.
struct CatalogEntityMetadata {
  std::string Name;
  std::string Version;
  std::string Description;
  std::vector<Maintainer> Maintainers;
  std::string License;
  std::string Repository;
  std::string Home;
  std::vector<std::string> Keywords;
  friend bool operator==(const CatalogEntityMetadata&, const CatalogEntityMetadata&) = default;
};

struct ComponentMetadata : CatalogEntityMetadata {
  OrderedMap<std::string> Labels;  // always written: the schema requires the type label in it
  OrderedMap<std::string> Annotations;
  friend bool operator==(const ComponentMetadata&, const ComponentMetadata&) = default;
};
struct FeatureMetadata : CatalogEntityMetadata {
  OrderedMap<std::string> Labels;
  OrderedMap<std::string> Annotations;
  friend bool operator==(const FeatureMetadata&, const FeatureMetadata&) = default;
};
// Module-level labels that do not cascade to the aggregate's instances.
struct AggregateMetadata : CatalogEntityMetadata {
  OrderedMap<std::string> Labels;
  friend bool operator==(const AggregateMetadata&, const AggregateMetadata&) = default;
};
struct RecipeMetadata : CatalogEntityMetadata {};
struct FeatureRecipeMetadata : CatalogEntityMetadata {};
struct ManifestMetadata : CatalogEntityMetadata {};
struct ReleaseMetadata : CatalogEntityMetadata {
  std::string Environment;  // written between name and version
  friend bool operator==(const ReleaseMetadata&, const ReleaseMetadata&) = default;
};
struct PluginMetadata : CatalogEntityMetadata {
  std::string PluginType;  // written between version and description
  friend bool operator==(const PluginMetadata&, const PluginMetadata&) = default;
};

// The library family: a name the schema holds to an upper-case word, a version and opaque labels.
struct LibraryMetadata {
  std::string Name;
  std::string Version;
  std::string Description;
  OrderedMap<std::string> Labels;
  OrderedMap<std::string> Annotations;
  friend bool operator==(const LibraryMetadata&, const LibraryMetadata&) = default;
};
struct SchemaLibraryMetadata : LibraryMetadata {};
struct MappingLibraryMetadata : LibraryMetadata {};
struct WorkloadLibraryMetadata : LibraryMetadata {};
struct ArtifactLibraryMetadata : LibraryMetadata {};

using ComponentType = std::string;

// "server", "worker", "task", "function", "stateful-server", "resource"; built by Init.
const std::set<ComponentType>& ValidComponentTypes();

// "^[a-z][a-z0-9-]*/[a-z][a-z0-9-]*$": publisher and name, no version; compiled by Init.
inline constexpr std::string_view kFeatureNameShape = "^[a-z][a-z0-9-]*/[a-z][a-z0-9-]*$";
const regex::Regexp& FeatureNameShapeRe();

namespace detail {
// Called by Init: fills the two tables above.
void initEntityTables();
}  // namespace detail

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::Maintainer> {
  using CBOR = CanonicalCBOR;  // also carried in the IR
  static constexpr auto list = fields(field("name", &types::Maintainer::Name),
                                      field("email", &types::Maintainer::Email, omitempty),
                                      field("url", &types::Maintainer::URL, omitempty));
};

// The shared sequence, for record type R deriving from CatalogEntityMetadata.
#define VORLANE_CATALOG_METADATA_FIELDS(R)                                                  \
  field("name", static_cast<std::string R::*>(&R::Name)),                                    \
      field("version", static_cast<std::string R::*>(&R::Version))
#define VORLANE_CATALOG_METADATA_TAIL(R)                                                     \
  field("description", static_cast<std::string R::*>(&R::Description), omitempty),          \
      field("maintainers", static_cast<std::vector<types::Maintainer> R::*>(&R::Maintainers), omitempty), \
      field("license", static_cast<std::string R::*>(&R::License), omitempty),              \
      field("repository", static_cast<std::string R::*>(&R::Repository), omitempty),        \
      field("home", static_cast<std::string R::*>(&R::Home), omitempty),                    \
      field("keywords", static_cast<std::vector<std::string> R::*>(&R::Keywords), omitempty)

template <>
struct Fields<types::ComponentMetadata> {
  using R = types::ComponentMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), VORLANE_CATALOG_METADATA_TAIL(R),
                                      field("labels", &R::Labels),
                                      field("annotations", &R::Annotations, omitempty));
};
template <>
struct Fields<types::FeatureMetadata> {
  using R = types::FeatureMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), VORLANE_CATALOG_METADATA_TAIL(R),
                                      field("labels", &R::Labels, omitempty),
                                      field("annotations", &R::Annotations, omitempty));
};
template <>
struct Fields<types::AggregateMetadata> {
  using R = types::AggregateMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), VORLANE_CATALOG_METADATA_TAIL(R),
                                      field("labels", &R::Labels, omitempty));
};
template <>
struct Fields<types::RecipeMetadata> {
  using R = types::RecipeMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), VORLANE_CATALOG_METADATA_TAIL(R));
};
template <>
struct Fields<types::FeatureRecipeMetadata> {
  using R = types::FeatureRecipeMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), VORLANE_CATALOG_METADATA_TAIL(R));
};
template <>
struct Fields<types::ManifestMetadata> {
  using R = types::ManifestMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), VORLANE_CATALOG_METADATA_TAIL(R));
};
template <>
struct Fields<types::ReleaseMetadata> {
  using R = types::ReleaseMetadata;
  static constexpr auto list =
      fields(field("name", static_cast<std::string R::*>(&R::Name)), field("environment", &R::Environment),
             field("version", static_cast<std::string R::*>(&R::Version)), VORLANE_CATALOG_METADATA_TAIL(R));
};
template <>
struct Fields<types::PluginMetadata> {
  using R = types::PluginMetadata;
  static constexpr auto list = fields(VORLANE_CATALOG_METADATA_FIELDS(R), field("pluginType", &R::PluginType),
                                      VORLANE_CATALOG_METADATA_TAIL(R));
};

#undef VORLANE_CATALOG_METADATA_FIELDS
#undef VORLANE_CATALOG_METADATA_TAIL

#define VORLANE_LIBRARY_METADATA(T)                                                                        \
  template <>                                                                                              \
  struct Fields<types::T> {                                                                                \
    using R = types::T;                                                                                    \
    static constexpr auto list =                                                                           \
        fields(field("name", static_cast<std::string R::*>(&R::Name)),                                     \
               field("version", static_cast<std::string R::*>(&R::Version)),                               \
               field("description", static_cast<std::string R::*>(&R::Description), omitempty),           \
               field("labels", static_cast<types::OrderedMap<std::string> R::*>(&R::Labels), omitempty),   \
               field("annotations", static_cast<types::OrderedMap<std::string> R::*>(&R::Annotations),     \
                     omitempty));                                                                          \
  };
VORLANE_LIBRARY_METADATA(SchemaLibraryMetadata)
VORLANE_LIBRARY_METADATA(MappingLibraryMetadata)
VORLANE_LIBRARY_METADATA(WorkloadLibraryMetadata)
VORLANE_LIBRARY_METADATA(ArtifactLibraryMetadata)
#undef VORLANE_LIBRARY_METADATA

}  // namespace vorlane::record
