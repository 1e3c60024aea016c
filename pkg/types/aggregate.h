#pragma once

// The Aggregate: the developer's composition of component instances in nestable subsystems, with
// connections, feature attachments and imported modules; and its normalization, which folds
// top-level components into one synthesized subsystem "default" so that every later stage walks
// one shape, a tree of subsystems.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/annotation.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/uses.h"
#include "pkg/types/walkdepth.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// Whether an instance or module is present: the text written ("true", "false", or a template
// over .parameters that interpolation has already turned into text); the topology builder
// decides what it means. A boolean read from a document is held as its text.
struct ActiveFlag {
  std::string Text;

  // Any scalar's text as written; a mapping or a sequence is refused with its line.
  Error UnmarshalYAML(const yaml::Node& n);
  // A JSON string, or a JSON boolean as "true"/"false"; anything else is refused.
  Error UnmarshalJSON(std::string_view text);
  // Always as text.
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;
  friend bool operator==(const ActiveFlag&, const ActiveFlag&) = default;
};

// One imported module.
struct SubAggregate {
  std::string Type;  // always written
  std::optional<ActiveFlag> Active;
  OrderedMap<Any> Parameters;
  friend bool operator==(const SubAggregate&, const SubAggregate&) = default;
};

// One attachment on a component instance or a subsystem.
struct FeatureInstance {
  std::string Type;  // always written
  std::string Description;
  OrderedMap<Any> Values;
  OrderedMap<FeatureUsesSocketValue> Uses;
  std::optional<InjectBlock> Inject;
  friend bool operator==(const FeatureInstance&, const FeatureInstance&) = default;
};

// One instance of a Component.
struct ComponentInstance {
  std::string Type;  // always written
  std::optional<ActiveFlag> Active;
  std::string Description;
  OrderedMap<Any> Values;
  std::optional<InjectBlock> Inject;
  OrderedMap<UsesSocketValue> Uses;
  OrderedMap<FeatureInstance> Features;
  types::Annotations Annotations;
  friend bool operator==(const ComponentInstance&, const ComponentInstance&) = default;
};

struct Subsystem {
  std::string Description;
  types::Annotations Annotations;
  OrderedMap<FeatureInstance> Features;
  OrderedMap<Subsystem> Subsystems;
  OrderedMap<ComponentInstance> Components;
  // Set only on the subsystem Normalize makes; neither read nor written.
  bool Synthesized = false;
  friend bool operator==(const Subsystem&, const Subsystem&) = default;
};

struct AggregateSpec {
  OrderedMap<Any> Parameters;
  OrderedMap<SubAggregate> Aggregates;
  OrderedMap<std::string> ExportedComponents;
  OrderedMap<Subsystem> Subsystems;
  OrderedMap<ComponentInstance> Components;
  friend bool operator==(const AggregateSpec&, const AggregateSpec&) = default;
};

struct Aggregate {
  std::string APIVersion;
  std::string Kind;
  AggregateMetadata Metadata;
  std::vector<std::string> Defs;
  AggregateSpec Spec;
  friend bool operator==(const Aggregate&, const Aggregate&) = default;
};

// One component instance found in the tree; in memory only.
struct ComponentInstanceRef {
  std::string Name;
  ComponentInstance Instance;
  std::string SubsystemPath;  // "platform.api"; "default" for the synthesized subsystem
  bool Synthesized = false;
  friend bool operator==(const ComponentInstanceRef&, const ComponentInstanceRef&) = default;
};

// An aggregate that has been through Normalize (possibly none). The wrapped record holds the
// same entries in the same order as the input; it is a copy, so nothing written through one is
// seen through the other.
class NormalizedAggregate {
 public:
  // The wrapped record; nullptr when Normalize was given none.
  const types::Aggregate* Aggregate() const { return agg_ ? &*agg_ : nullptr; }
  // Every component instance of the subsystem tree, in walk order (walk.cpp).
  std::vector<ComponentInstanceRef> ComponentInstances() const;

 private:
  friend NormalizedAggregate Normalize(const types::Aggregate* a);
  std::optional<types::Aggregate> agg_;
};

// Top-level components become the one subsystem "default" (flagged Synthesized) when the
// aggregate has components and no subsystems; anything else is wrapped as it is. The argument is
// never changed.
NormalizedAggregate Normalize(const Aggregate* a);
inline NormalizedAggregate Normalize(const Aggregate& a) { return Normalize(&a); }

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::SubAggregate> {
  using R = types::SubAggregate;
  static constexpr auto list = fields(field("type", &R::Type, always), field("active", &R::Active, omitempty),
                                      field("parameters", &R::Parameters, omitempty));
};

template <>
struct Fields<types::FeatureInstance> {
  using R = types::FeatureInstance;
  static constexpr auto list =
      fields(field("type", &R::Type, always), field("description", &R::Description, omitempty),
             field("values", &R::Values, omitempty), field("uses", &R::Uses, omitempty),
             field("inject", &R::Inject, omitempty));
};

template <>
struct Fields<types::ComponentInstance> {
  using R = types::ComponentInstance;
  static constexpr auto list = fields(
      field("type", &R::Type, always), field("active", &R::Active, omitempty),
      field("description", &R::Description, omitempty), field("values", &R::Values, omitempty),
      field("inject", &R::Inject, omitempty), field("uses", &R::Uses, omitempty),
      field("features", &R::Features, omitempty), field("annotations", &R::Annotations, omitempty));
};

template <>
struct Fields<types::Subsystem> {
  using R = types::Subsystem;
  static constexpr auto list =
      fields(field("description", &R::Description, omitempty), field("annotations", &R::Annotations, omitempty),
             field("features", &R::Features, omitempty), field("subsystems", &R::Subsystems, omitempty),
             field("components", &R::Components, omitempty));
};

template <>
struct Fields<types::AggregateSpec> {
  using R = types::AggregateSpec;
  static constexpr auto list =
      fields(field("parameters", &R::Parameters, omitempty), field("aggregates", &R::Aggregates, omitempty),
             field("exportedComponents", &R::ExportedComponents, omitempty),
             field("subsystems", &R::Subsystems, omitempty), field("components", &R::Components, omitempty));
};

template <>
struct Fields<types::Aggregate> {
  using R = types::Aggregate;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("defs", &R::Defs, omitempty),
                                      field("spec", &R::Spec));
};

}  // namespace vorlane::record

namespace vorlane::types {
VORLANE_TREE_DEPTH_BOUND(Subsystem)
}  // namespace vorlane::types
