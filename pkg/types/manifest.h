#pragma once

// The Manifest maps component and feature types (and single instances by name) to the recipes
// that render them, and binds annotation keys to Features; a values mapping is a recipe's
// template of its provider's values, in place or imported; a MappingLibrary holds such templates
// for reuse.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/record/custom.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// Where an annotation's subkeys go: dotted paths into the Feature's infra or values.
struct AnnotationBindingMaps {
  std::vector<std::string> Infra;
  std::vector<std::string> Values;

  // The number of routed paths, both pillars together.
  size_t Len() const { return Infra.size() + Values.size(); }
  // "infra" or "values" and true for a path listed exactly; infra is searched first.
  std::pair<std::string, bool> Lookup(std::string_view path) const;
  friend bool operator==(const AnnotationBindingMaps&, const AnnotationBindingMaps&) = default;
};

struct AnnotationBinding {
  std::string Feature;
  AnnotationBindingMaps Maps;
  friend bool operator==(const AnnotationBinding&, const AnnotationBinding&) = default;
};

// One tier's map seen for a lookup: "name" (instance names) or "type" (type references).
struct MappingTierEntries {
  std::string Key;
  bool ByInstanceName = false;
  OrderedMap<std::string> Entries;
};

struct MappingTier {
  OrderedMap<std::string> Type;
  OrderedMap<std::string> Name;
  // Absent unless written: a child manifest's bindings replace the base's only when present.
  std::shared_ptr<OrderedMap<AnnotationBinding>> Annotations;

  // The maps in lookup order: name first, then type.
  std::vector<MappingTierEntries> Tiers() const;
};

// The tier's maps in lookup order; none for an absent tier.
std::vector<MappingTierEntries> Tiers(const MappingTier* tier);

// The two tiers; an absent tier differs from an empty one.
struct ManifestMappings {
  std::optional<MappingTier> Components;
  std::optional<MappingTier> Features;

  bool IsEmpty() const { return !Components && !Features; }
  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  // components then features, each when present; nothing (null) when neither is.
  Result<yaml::NodePtr> MarshalYAML() const;
};

struct ManifestSpec {
  std::string Extends;
  ManifestMappings Mappings;
};

struct Manifest {
  std::string APIVersion;
  std::string Kind;
  ManifestMetadata Metadata;
  std::vector<std::string> Defs;
  ManifestSpec Spec;
};

// A recipe's values mapping: template text in place, or the $import of a file or of a
// mapping-library entry. In JSON an empty object: its content travels in YAML only.
struct ValuesMapping {
  std::string Inline;
  std::string Import;

  bool IsEmpty() const { return Inline.empty() && Import.empty(); }
  // Import names an entry of the "/mappings/" section of a library.
  bool IsLibraryImport() const;
  bool HasOCIPrefix() const;
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const ValuesMapping&, const ValuesMapping&) = default;
};

// One template fragment of a MappingLibrary, kept verbatim until a recipe imports it.
struct MappingEntry {
  std::string Body;

  bool IsEmpty() const { return Body.empty(); }
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

struct MappingLibrarySpec {
  OrderedMap<MappingEntry> Mappings;
};

struct MappingLibrary {
  std::string APIVersion;
  std::string Kind;
  MappingLibraryMetadata Metadata;
  MappingLibrarySpec Spec;
};

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::AnnotationBindingMaps> {
  using R = types::AnnotationBindingMaps;
  static constexpr auto list = fields(field("infra", &R::Infra, omitempty), field("values", &R::Values, omitempty));
};
template <>
struct Fields<types::AnnotationBinding> {
  using R = types::AnnotationBinding;
  static constexpr auto list = fields(field("feature", &R::Feature), field("maps", &R::Maps));
};
template <>
struct Fields<types::MappingTier> {
  using R = types::MappingTier;
  static constexpr auto list = fields(field("type", &R::Type, omitempty), field("name", &R::Name, omitempty),
                                      field("annotations", &R::Annotations, omitempty));
};
// The JSON form; in YAML the record reads and writes itself.
template <>
struct Fields<types::ManifestMappings> {
  using R = types::ManifestMappings;
  static constexpr auto list =
      fields(field("components", &R::Components, omitempty), field("features", &R::Features, omitempty));
};
template <>
struct Fields<types::ManifestSpec> {
  using R = types::ManifestSpec;
  static constexpr auto list = fields(field("extends", &R::Extends, omitempty), field("mappings", &R::Mappings));
};
template <>
struct Fields<types::Manifest> {
  using R = types::Manifest;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("defs", &R::Defs, omitempty),
                                      field("spec", &R::Spec));
};

template <>
struct Fields<types::ValuesMapping> {
  using R = types::ValuesMapping;
  static constexpr auto list = fields(field("Inline", &R::Inline, excluded), field("Import", &R::Import, excluded));
};
template <>
struct Fields<types::MappingEntry> {
  static constexpr auto list = fields(field("Body", &types::MappingEntry::Body, excluded));
};
template <>
struct Fields<types::MappingLibrarySpec> {
  static constexpr auto list = fields(field("mappings", &types::MappingLibrarySpec::Mappings));
};
template <>
struct Fields<types::MappingLibrary> {
  using R = types::MappingLibrary;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

}  // namespace vorlane::record
