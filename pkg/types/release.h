#pragma once

// The Release: one Aggregate and one Manifest bound to an environment, with the aggregate's
// component instances routed into nestable deployment boundaries. Components of imported modules
// are routed through `aggregates:` entries and named by qualified identifiers (*data.main-db*);
// the routing operations list, locate and write back a boundary's components under those names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/annotation.h"
#include "pkg/types/entity.h"
#include "pkg/types/importable.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/uses.h"
#include "pkg/types/walkdepth.h"
#include "platform/record/fields.h"

namespace vorlane::types {

// One attachment on a Release connection entry, keyed by the slot it fills.
struct ReleaseConnectionAttachment {
  std::string Type;
  std::string Description;
  OrderedMap<Any> Infra;
  friend bool operator==(const ReleaseConnectionAttachment&, const ReleaseConnectionAttachment&) = default;
};

// The operator's side of one connection of a boundary component.
struct ReleaseUsesEntry {
  std::string Target;
  OrderedMap<Any> Infra;
  OrderedMap<ReleaseConnectionAttachment> Features;
  friend bool operator==(const ReleaseUsesEntry&, const ReleaseUsesEntry&) = default;
};

// A feature attached to a boundary or to a boundary component.
struct BoundaryFeature {
  std::string Type;
  std::string Description;
  OrderedMap<Any> Infra;
  OrderedMap<FeatureUsesSocketValue> Uses;
  friend bool operator==(const BoundaryFeature&, const BoundaryFeature&) = default;
};

struct BoundaryComponent {
  std::string Description;
  std::string SubDirectory;
  types::Annotations Annotations;
  OrderedMap<Any> Infra;
  OrderedMap<BoundaryFeature> Features;
  // Socket, then alias.
  OrderedMap<OrderedMap<ReleaseUsesEntry>> Uses;
  friend bool operator==(const BoundaryComponent&, const BoundaryComponent&) = default;
};

// The components of one routed sub-aggregate instance, by the names they carry inside it, and the
// routing of the sub-aggregates nested in it.
struct AggregateRouting {
  OrderedMap<BoundaryComponent> Components;
  OrderedMap<AggregateRouting> Aggregates;
  friend bool operator==(const AggregateRouting&, const AggregateRouting&) = default;
};

struct Boundary {
  std::string Description;
  std::string Directory;
  std::string SubDirectory;
  int64_t SyncWave = 0;
  types::Annotations Annotations;
  OrderedMap<BoundaryFeature> Features;
  OrderedMap<Boundary> Boundaries;
  OrderedMap<BoundaryComponent> Components;
  OrderedMap<AggregateRouting> Aggregates;
  // Set only on the boundary NormalizeRelease makes; neither read nor written.
  bool Synthesized = false;
  friend bool operator==(const Boundary&, const Boundary&) = default;
};

struct ReleaseSpec {
  std::string Aggregate;
  std::string Manifest;
  std::string Extends;
  ParametersBlock Parameters;
  OrderedMap<Boundary> Boundaries;
  OrderedMap<BoundaryComponent> Components;
  friend bool operator==(const ReleaseSpec&, const ReleaseSpec&) = default;
};

struct Release {
  std::string APIVersion;
  std::string Kind;
  ReleaseMetadata Metadata;
  ReleaseSpec Spec;
  friend bool operator==(const Release&, const Release&) = default;
};

// One component of a boundary with where it was written; in memory only.
struct BoundaryComponentDeclaration {
  std::string ID;                    // the qualified identifier
  std::vector<std::string> Locator;  // key path from the boundary down to the entry
  BoundaryComponent Component;
  friend bool operator==(const BoundaryComponentDeclaration&, const BoundaryComponentDeclaration&) = default;
};

// A flat release (components, no boundaries) comes back with its components in the one boundary
// "default" (flagged Synthesized) and none at the top; any other release comes back as it is.
// The input is never changed.
Release NormalizeRelease(const Release& r);
std::optional<Release> NormalizeRelease(const Release* r);

// "prefix.name", or the name alone under an empty prefix.
std::string JoinQualifiedID(std::string_view prefix, std::string_view name);

struct QualifiedIDCut {
  std::string First;
  std::string Rest;
  bool Cut = false;
  friend bool operator==(const QualifiedIDCut&, const QualifiedIDCut&) = default;
};
// Splits at the first ".".
QualifiedIDCut CutQualifiedID(std::string_view id);

// The boundary's own components, then the routed ones in pre-order of the routing entries.
std::vector<BoundaryComponentDeclaration> BoundaryComponentDeclarations(const Boundary& b);
// The components keyed by qualified identifier; an identifier met again keeps its first place
// and takes the later entry. The boundary's own map when it routes nothing.
OrderedMap<BoundaryComponent> BoundaryComponents(const Boundary& b);
// The qualified paths of the routed modules, in pre-order; entries without components included.
std::vector<std::string> BoundaryRoutedModules(const Boundary& b);
// Where the component with this identifier is written; ["components", id] when nowhere else.
std::vector<std::string> BoundaryComponentLocator(std::string_view id, const Boundary& b);
// Replaces the entry the identifier names (own components first, then the first routed match in
// pre-order), or appends it to the boundary's own components. Nothing for an absent boundary.
void SetBoundaryComponent(Boundary* b, std::string_view id, BoundaryComponent c);

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::ReleaseConnectionAttachment> {
  using R = types::ReleaseConnectionAttachment;
  static constexpr auto list = fields(field("type", &R::Type, omitempty), field("description", &R::Description, omitempty),
                                      field("infra", &R::Infra, omitempty));
};

template <>
struct Fields<types::ReleaseUsesEntry> {
  using R = types::ReleaseUsesEntry;
  static constexpr auto list = fields(field("target", &R::Target, omitempty), field("infra", &R::Infra, omitempty),
                                      field("features", &R::Features, omitempty));
};

template <>
struct Fields<types::BoundaryFeature> {
  using R = types::BoundaryFeature;
  static constexpr auto list =
      fields(field("type", &R::Type, omitempty), field("description", &R::Description, omitempty),
             field("infra", &R::Infra, omitempty), field("uses", &R::Uses, omitempty));
};

template <>
struct Fields<types::BoundaryComponent> {
  using R = types::BoundaryComponent;
  static constexpr auto list =
      fields(field("description", &R::Description, omitempty), field("subDirectory", &R::SubDirectory, omitempty),
             field("annotations", &R::Annotations, omitempty), field("infra", &R::Infra, omitempty),
             field("features", &R::Features, omitempty), field("uses", &R::Uses, omitempty));
};

template <>
struct Fields<types::AggregateRouting> {
  using R = types::AggregateRouting;
  static constexpr auto list =
      fields(field("components", &R::Components, omitempty), field("aggregates", &R::Aggregates, omitempty));
};

template <>
struct Fields<types::Boundary> {
  using R = types::Boundary;
  static constexpr auto list = fields(
      field("description", &R::Description, omitempty), field("directory", &R::Directory, omitempty),
      field("subDirectory", &R::SubDirectory, omitempty), field("syncWave", &R::SyncWave, omitempty),
      field("annotations", &R::Annotations, omitempty), field("features", &R::Features, omitempty),
      field("boundaries", &R::Boundaries, omitempty), field("components", &R::Components, omitempty),
      field("aggregates", &R::Aggregates, omitempty));
};

template <>
struct Fields<types::ReleaseSpec> {
  using R = types::ReleaseSpec;
  static constexpr auto list =
      fields(field("aggregate", &R::Aggregate, omitempty), field("manifest", &R::Manifest, omitempty),
             field("extends", &R::Extends, omitempty), field("parameters", &R::Parameters, omitempty),
             field("boundaries", &R::Boundaries, omitempty), field("components", &R::Components, omitempty));
};

template <>
struct Fields<types::Release> {
  using R = types::Release;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

}  // namespace vorlane::record

namespace vorlane::types {
VORLANE_TREE_DEPTH_BOUND(Boundary)
VORLANE_TREE_DEPTH_BOUND(AggregateRouting)
}  // namespace vorlane::types
