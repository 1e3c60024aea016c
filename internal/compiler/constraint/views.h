#pragma once

// The stage views: every compile stage hands its rules a read-only view of named facts, and the
// ten views form one chain, each deriving from the one before, so a rule written for an earlier
// stage runs on every later one. The facts, their arguments, results and meanings are the rows of
// views.def; everything below that lists facts is generated from it.
//
// A concrete view derives from exactly one base and writes only the facts it offers:
//   - a document base of kind K refuses every document fact another kind carries and leaves K's
//     facts abstract;
//   - CatalogViewBase refuses the document facts and leaves the catalog facts abstract;
//   - NormalizedViewBase refuses the document and catalog facts and leaves the normalized ones;
//   - <View>ForwardingBase, for every view after CatalogView, holds the view before it and
//     answers every earlier fact through it, leaving only its own layer's facts.
// A refusal is a programming fault: it stops the program with a message naming the fact and
// where it is carried or read from, never an empty answer.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/compiler/constraint/coordinates.h"
#include "internal/compiler/constraint/views_macros.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/annotation.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/selectorterm.h"
#include "platform/base/types.h"

namespace vorlane::compiler::constraint {

// A value and whether it holds. The value can mean something even when the flag is false, so
// this is a pair, not an optional.
template <class T>
using Flagged = std::pair<T, bool>;

// The fact records of the document and catalog views.

// One route of a Manifest's annotation binding.
struct AnnotationBindingRoute {
  // "infra" or "values".
  std::string Pillar;
  // The path inside that pillar.
  std::string Path;

  friend bool operator==(const AnnotationBindingRoute&, const AnnotationBindingRoute&) = default;
};

// Where one sub-key of a bound annotation lands.
struct AnnotationSubkeyTarget {
  // The feature type the annotation key is bound to.
  std::string FeatureType;
  // "infra" or "values".
  std::string Pillar;
  std::string Path;

  friend bool operator==(const AnnotationSubkeyTarget&, const AnnotationSubkeyTarget&) = default;
};

// One selector a Component or Feature declares.
struct DeclaredSelector {
  // Empty for a selector of a top-level slot.
  std::string Socket;
  // Empty for a socket's own selector.
  std::string Slot;
  std::string Selector;

  friend bool operator==(const DeclaredSelector&, const DeclaredSelector&) = default;
};

// The link that closes a cycle in an extends chain.
struct ExtendsChainCycleEdge {
  // The entity whose extends closes the cycle.
  std::string Declaring;
  // The reference it extends, which leads back into the chain.
  std::string Reference;

  friend bool operator==(const ExtendsChainCycleEdge&, const ExtendsChainCycleEdge&) = default;
};

// One entry of a Manifest's type-to-recipe mapping.
struct ManifestRecipeMapping {
  // "components" or "features".
  std::string Tier;
  // "type" or "name".
  std::string Axis;
  // The type or name mapped.
  std::string Key;

  friend bool operator==(const ManifestRecipeMapping&, const ManifestRecipeMapping&) = default;
};

// The fact records of the normalized, topology and graph views.

// How a subsystem or boundary declares one attachment.
struct AttachmentDeclaration {
  std::string FeatureType;
  // The sockets named in the attachment's authored uses, in authored order.
  std::vector<std::string> AuthoredSocketNames;

  friend bool operator==(const AttachmentDeclaration&, const AttachmentDeclaration&) = default;
};

// One line explaining a value held back by a version constraint.
struct HeldBackNote {
  // Such as "declared by" or "held at".
  std::string Caption;
  std::string Value;

  friend bool operator==(const HeldBackNote&, const HeldBackNote&) = default;
};

// The connection an attachment rides on. Not the IR record of the same name, which describes a
// connection of the graph itself.
struct AttachmentConnection {
  std::string Socket;
  // The connection entry's alias.
  std::string Alias;
  // The slot the attachment fills.
  std::string Slot;

  friend bool operator==(const AttachmentConnection&, const AttachmentConnection&) = default;
};

// One authored place that contributed to a node's merged attachment.
struct AttachmentContribution {
  // "aggregate", "subsystem", "release" or "release-boundary", or the surface a node's cascade
  // names.
  std::string Surface;
  std::string ScopePath;
  std::string Component;
  // The annotation key that routed it there, and where that annotation was written.
  std::string AnnotationKey;
  std::string AnnotationSource;
  // For a contribution on a connection.
  std::string Socket;
  std::string Alias;

  friend bool operator==(const AttachmentContribution&, const AttachmentContribution&) = default;
};

// One attachment of a boundary in the graph.
struct BoundaryAttachmentType {
  std::string Boundary;
  std::string Attachment;
  std::string FeatureType;

  friend bool operator==(const BoundaryAttachmentType&, const BoundaryAttachmentType&) = default;
};

// Where one leaf value of an attachment's pillar came from.
struct LeafProvenance {
  // The kind of source of the value, for example "annotation".
  std::string Origin;
  std::string AnnotationKey;
  std::string AnnotationSource;
  // The value took the place of a value another annotation set.
  bool DisplacesAnnotation = false;
  std::string DisplacedAnnotationKey;
  std::string DisplacedAnnotationSource;

  friend bool operator==(const LeafProvenance&, const LeafProvenance&) = default;
};

// One connection drawn from a node by what originated it.
struct NodeConnection {
  std::string Socket;
  std::string Alias;
  // The node connected to.
  std::string Target;
  // The Kind of the connection's origin.
  std::string Origin;
  // The originating attachment, when an attachment drew it.
  std::string Attachment;
  // Where the originating text is written.
  std::string SourceFile;
  std::string Locator;
  // Among the connections its authored block draws; 0 when the origin has no authored position.
  int64_t Position = 0;

  friend bool operator==(const NodeConnection&, const NodeConnection&) = default;
};

// The fact records of the render-stage views.

// The delimiters an artifact template is written with: "{{" and "}}" when the provider declares
// none.
struct ArtifactTemplateDelimiters {
  std::string Left;
  std::string Right;

  friend bool operator==(const ArtifactTemplateDelimiters&, const ArtifactTemplateDelimiters&) = default;
};

// The environment of one container of a parsed workload.
struct ContainerEnvironmentNames {
  bool Init = false;
  std::string Name;
  // Among the workload's containers.
  int64_t Position = 0;
  std::vector<std::string> Variables;
  // The attachment references that attach as "env".
  std::vector<std::string> EnvAttachments;

  friend bool operator==(const ContainerEnvironmentNames&, const ContainerEnvironmentNames&) = default;
};

// One inject key delivered (or not) to a node.
struct InjectDelivery {
  std::string Mechanism;
  std::string DeliveryKey;
  // The attachment whose inject block asked for it.
  std::string Attachment;
  bool Delivered = false;
  bool ThroughMapping = false;
  // The provides key it reads from.
  std::string From;
  // The feature recipe consulted does not publish From.
  bool Unresolved = false;
  // For an unresolved delivery, the feature recipe reads the delivery directive itself.
  bool DirectiveRead = false;
  std::string FeatureRecipe;
  // The keys that feature recipe publishes.
  std::vector<std::string> Published;

  friend bool operator==(const InjectDelivery&, const InjectDelivery&) = default;
};

// How one inject mechanism of an attachment is mapped by a recipe.
struct InjectMappingMechanism {
  std::string Mechanism;
  std::string Recipe;
  bool Mapped = false;

  friend bool operator==(const InjectMappingMechanism&, const InjectMappingMechanism&) = default;
};

// One inject key a recipe's mapping leaves undelivered.
struct InjectMappingUndeliveredKey {
  std::string Key;
  std::string Recipe;

  friend bool operator==(const InjectMappingUndeliveredKey&, const InjectMappingUndeliveredKey&) = default;
};

// Where a boundary attachment's output goes.
struct AttachmentOutputRouting {
  std::string AssemblyPath;
  std::string Provider;
  bool Fragments = false;
  bool GroupAssembles = false;

  friend bool operator==(const AttachmentOutputRouting&, const AttachmentOutputRouting&) = default;
};

// One boundary's authored output directory within an assembly group.
struct BoundaryPathDeclaration {
  std::string Release;
  std::string Boundary;
  std::string Directory;
  std::string SubDirectory;

  friend bool operator==(const BoundaryPathDeclaration&, const BoundaryPathDeclaration&) = default;
};

// The directory segment one contributor writes under within an assembly group.
struct ContributorDirectory {
  std::string Release;
  std::string Contributor;
  std::string ContributorKind;
  std::string ContributorScope;
  std::string Segment;

  friend bool operator==(const ContributorDirectory&, const ContributorDirectory&) = default;
};

// One name derived into a key space of an assembly group's output.
struct DerivedNameDeclaration {
  std::string KeySpace;
  std::string DerivedName;
  std::string Contributor;
  std::string ContributorKind;
  std::string ContributorScope;
  // One contributor declares the name more than once.
  bool RepeatedWithinOneDeclaration = false;
  // Every declaration of the name comes from output placed standalone.
  bool OutputPlacedStandalone = false;

  friend bool operator==(const DerivedNameDeclaration&, const DerivedNameDeclaration&) = default;
};

#define VORLANE_CF_FACT_PARAM(pair) VORLANE_CF_FACT_PARAM_ pair
#define VORLANE_CF_FACT_PARAM_(name, type) const type& name
#define VORLANE_CF_FACT_PARAM_TYPE(pair) VORLANE_CF_FACT_PARAM_TYPE_ pair
#define VORLANE_CF_FACT_PARAM_TYPE_(name, type) const type&
#define VORLANE_CF_FACT_PURE(name, args, result) \
  virtual result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM, args)) const = 0;
#define VORLANE_CF_FACT_OVERRIDE(name, args, result) \
  result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override;

// The interfaces. Each layer's facts are declared by including views.def with VORLANE_CF_LAYER
// set to that layer.
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, VORLANE_CF_LAYER, VORLANE_CF_FACT_PURE, (name, args, result))

class DocumentView {
 public:
  virtual ~DocumentView() = default;
#define VORLANE_CF_LAYER Document
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class CatalogView : public DocumentView {
 public:
#define VORLANE_CF_LAYER Catalog
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class NormalizedView : public CatalogView {
 public:
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class TopologyView : public NormalizedView {
 public:
#define VORLANE_CF_LAYER Topology
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class GraphView : public TopologyView {
 public:
#define VORLANE_CF_LAYER Graph
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class DescribedView : public GraphView {
 public:
#define VORLANE_CF_LAYER Described
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class HydratedView : public DescribedView {
 public:
#define VORLANE_CF_LAYER Hydrated
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class EmittedView : public HydratedView {
 public:
#define VORLANE_CF_LAYER Emitted
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class DispatchedView : public EmittedView {
 public:
#define VORLANE_CF_LAYER Dispatched
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class RenderedView : public DispatchedView {
 public:
#define VORLANE_CF_LAYER Rendered
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

#undef FACT

// The document bases: VORLANE_CF_KIND is the kind whose facts stay abstract.
#define VORLANE_CF_DOCUMENT_REFUSAL(name, args, result, kind) \
  VORLANE_CF_UNLESS_SAME(kind, VORLANE_CF_KIND, VORLANE_CF_FACT_OVERRIDE, (name, args, result))
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, Document, VORLANE_CF_DOCUMENT_REFUSAL, (name, args, result, kind))

class AggregateDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND Aggregate
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

class ComponentDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND Component
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

class FeatureDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND Feature
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

class FeatureRecipeDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND FeatureRecipe
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

class ManifestDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND Manifest
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

class RecipeDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND Recipe
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

class ReleaseDocumentBase : public DocumentView {
 public:
#define VORLANE_CF_KIND Release
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
};

#undef FACT
#undef VORLANE_CF_DOCUMENT_REFUSAL

// The catalog bases refuse every fact of the layers before VORLANE_CF_LAYER. NormalizedViewBase
// holds its refusals itself rather than deriving from CatalogViewBase, which would join the chain
// of interfaces twice.
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_EARLIER(VORLANE_CF_LAYER, layer, VORLANE_CF_FACT_OVERRIDE, (name, args, result))

class CatalogViewBase : public CatalogView {
 public:
#define VORLANE_CF_LAYER Catalog
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class NormalizedViewBase : public NormalizedView {
 public:
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

// The forwarding bases: every fact of the layers before VORLANE_CF_LAYER is answered by the
// view before. The previous view is shared: the render views travel out with the render result.
#define VORLANE_CF_DECLARE_FORWARDING(view, before)                      \
 public:                                                                 \
  explicit view##ForwardingBase(std::shared_ptr<const before> previous); \
  const std::shared_ptr<const before>& Previous() const { return previous_; }

class NormalizedViewForwardingBase : public NormalizedView {
  VORLANE_CF_DECLARE_FORWARDING(NormalizedView, CatalogView)
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const CatalogView> previous_;
};

class TopologyViewForwardingBase : public TopologyView {
  VORLANE_CF_DECLARE_FORWARDING(TopologyView, NormalizedView)
#define VORLANE_CF_LAYER Topology
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const NormalizedView> previous_;
};

class GraphViewForwardingBase : public GraphView {
  VORLANE_CF_DECLARE_FORWARDING(GraphView, TopologyView)
#define VORLANE_CF_LAYER Graph
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const TopologyView> previous_;
};

class DescribedViewForwardingBase : public DescribedView {
  VORLANE_CF_DECLARE_FORWARDING(DescribedView, GraphView)
#define VORLANE_CF_LAYER Described
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const GraphView> previous_;
};

class HydratedViewForwardingBase : public HydratedView {
  VORLANE_CF_DECLARE_FORWARDING(HydratedView, DescribedView)
#define VORLANE_CF_LAYER Hydrated
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const DescribedView> previous_;
};

class EmittedViewForwardingBase : public EmittedView {
  VORLANE_CF_DECLARE_FORWARDING(EmittedView, HydratedView)
#define VORLANE_CF_LAYER Emitted
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const HydratedView> previous_;
};

class DispatchedViewForwardingBase : public DispatchedView {
  VORLANE_CF_DECLARE_FORWARDING(DispatchedView, EmittedView)
#define VORLANE_CF_LAYER Dispatched
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const EmittedView> previous_;
};

class RenderedViewForwardingBase : public RenderedView {
  VORLANE_CF_DECLARE_FORWARDING(RenderedView, DispatchedView)
#define VORLANE_CF_LAYER Rendered
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
 private:
  std::shared_ptr<const DispatchedView> previous_;
};

#undef FACT
#undef VORLANE_CF_DECLARE_FORWARDING

}  // namespace vorlane::compiler::constraint
