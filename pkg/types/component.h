#pragma once

// The Component and Feature records: a Component is one building block's abstract contract, a
// Feature an operational capability that attaches to components. Both are read and written field
// by field; their pillar schemas and socket schemas are raw nodes kept as written for the stages
// that compose them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/rawnode.h"
#include "pkg/types/selectorterm.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// One attachment slot of a featuresSchema (on a Component, a Feature or a socket).
struct AttachmentSlot {
  bool Required = false;
  std::vector<std::string> Inject;  // each of "env", "file", "arg"; empty: black box
  std::string Description;
  std::string Selector;             // over the attached Feature's own labels
  bool Sensitive = false;
  friend bool operator==(const AttachmentSlot&, const AttachmentSlot&) = default;
};

// One dependency socket of a usesSchema.
struct UsesSchemaEntry {
  std::string Selector;  // always written
  bool Required = false;
  std::vector<std::string> Inject;
  OrderedMap<AttachmentSlot> FeaturesSchema;
  yaml::Node ValueSchema;  // raw: the per-connection developer values' schema
  yaml::Node InfraSchema;  // raw: the per-connection operator infra's schema

  // ValueSchema for "values", InfraSchema for "infra", nothing otherwise; the entry's own node.
  yaml::Node* PillarNode(std::string_view pillar);
  const yaml::Node* PillarNode(std::string_view pillar) const;
  // ValueSchema then InfraSchema, either possibly empty.
  std::vector<yaml::Node*> ContractNodes();
};

struct Interoperability {
  std::vector<std::string> ConflictsWith;
  friend bool operator==(const Interoperability&, const Interoperability&) = default;
};

struct ComponentSpec {
  std::string Extends;
  OrderedMap<AttachmentSlot> FeaturesSchema;
  std::vector<std::string> Inject;
  OrderedMap<UsesSchemaEntry> UsesSchema;
  yaml::Node Schema;  // raw: inline content, {$import}, {$ref} or the text "inherited"
  OrderedMap<std::string> Assertions;
};

struct Component {
  std::string APIVersion;
  std::string Kind;
  ComponentMetadata Metadata;
  ComponentSpec Spec;
};

struct FeatureSpec {
  std::string Extends;
  OrderedMap<AttachmentSlot> FeaturesSchema;
  std::string AppliesTo;
  std::vector<SelectorTerm> AppliesToAnyOf;
  std::optional<types::Interoperability> Interoperability;
  OrderedMap<UsesSchemaEntry> UsesSchema;
  yaml::Node Schema;  // raw
  OrderedMap<std::string> Assertions;
};

struct Feature {
  std::string APIVersion;
  std::string Kind;
  FeatureMetadata Metadata;
  FeatureSpec Spec;
};

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::AttachmentSlot> {
  using R = types::AttachmentSlot;
  static constexpr auto list =
      fields(field("required", &R::Required, omitempty), field("inject", &R::Inject, omitempty),
             field("description", &R::Description, omitempty), field("selector", &R::Selector, omitempty),
             field("sensitive", &R::Sensitive, omitempty));
};

template <>
struct Fields<types::UsesSchemaEntry> {
  using R = types::UsesSchemaEntry;
  static constexpr auto list = fields(
      field("selector", &R::Selector, always), field("required", &R::Required, omitempty),
      field("inject", &R::Inject, omitempty), field("featuresSchema", &R::FeaturesSchema, omitempty),
      field("valueSchema", &R::ValueSchema, omitempty, codec<types::RawNodeCodec>),
      field("infraSchema", &R::InfraSchema, omitempty, codec<types::RawNodeCodec>));
};

template <>
struct Fields<types::Interoperability> {
  static constexpr auto list = fields(field("conflictsWith", &types::Interoperability::ConflictsWith, omitempty));
};

template <>
struct Fields<types::ComponentSpec> {
  using R = types::ComponentSpec;
  static constexpr auto list = fields(
      field("extends", &R::Extends, omitempty), field("featuresSchema", &R::FeaturesSchema, omitempty),
      field("inject", &R::Inject, omitempty), field("usesSchema", &R::UsesSchema, omitempty),
      field("schema", &R::Schema, omitempty, codec<types::RawNodeCodec>),
      field("assertions", &R::Assertions, omitempty));
};

template <>
struct Fields<types::Component> {
  using R = types::Component;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

template <>
struct Fields<types::FeatureSpec> {
  using R = types::FeatureSpec;
  static constexpr auto list = fields(
      field("extends", &R::Extends, omitempty), field("featuresSchema", &R::FeaturesSchema, omitempty),
      field("appliesTo", &R::AppliesTo, omitempty), field("appliesToAnyOf", &R::AppliesToAnyOf, omitempty),
      field("interoperability", &R::Interoperability, omitempty), field("usesSchema", &R::UsesSchema, omitempty),
      field("schema", &R::Schema, omitempty, codec<types::RawNodeCodec>),
      field("assertions", &R::Assertions, omitempty));
};

template <>
struct Fields<types::Feature> {
  using R = types::Feature;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

}  // namespace vorlane::record
