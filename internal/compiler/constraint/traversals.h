#pragma once

// The traversals over a compiled stage: each asks the stage's enumerators for one kind of
// coordinate, builds one located subject per coordinate, runs the rule on it and returns the
// objections ordered by node (or scope, or instance), then by the order the coordinates were
// listed, then by each rule result's order.
//
// Every traversal takes the cancellation check first, then its enumerators, the view and the
// Check by value. The check is consulted once per node, scope or instance, before its subjects
// are built; its error comes back alone, without the objections gathered so far. Nothing else
// fails: enumerators give lists, rules give objections. A traversal never reads the view: it
// hands it to the rule. The enumerators and the view may be one object or several.
//
// The traversals exist for the views the stages use (the instance lists below); an instance only
// changes the view handed to the rule.

#include <string>
#include <type_traits>
#include <vector>

#include "internal/compiler/constraint/check.h"
#include "internal/compiler/constraint/coordinates.h"
#include "internal/compiler/constraint/kinds.h"
#include "internal/compiler/constraint/objection.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

class DocumentView;
class NormalizedView;
class TopologyView;
class GraphView;
class DescribedView;
class HydratedView;
class EmittedView;
class DispatchedView;
class RenderedView;

// The objections, or the cancellation check's error alone.
using Objections = Result<std::vector<Objection>>;

// Nodes and their own coordinates. Coordinates written on the component are located under its
// place in the node's file; coordinates a recipe brings (provides and locals keys, template
// fields, artifacts, pipeline steps, import fields, boundary blocks) in the item's own file.

// Every node, at its component's place.
template <class V>
Objections RunOnNodes(const Cancellation& cancellation, const NodeEnumerator& nodes,
                      const std::type_identity_t<V>& view, Check<V, NodeSubject> check);

// Every socket a node uses, at uses.<socket> under the component.
template <class V>
Objections RunOnNodeSockets(const Cancellation& cancellation, const NodeEnumerator& nodes,
                            const NodeSocketEnumerator& sockets, const std::type_identity_t<V>& view,
                            Check<V, NodeSocketSubject> check);

// Every slot of a node: where the stage records the slot's attachment written, when the slot
// enumerator also lists attachment sites; else at features.<slot> under the component.
template <class V>
Objections RunOnNodeSlots(const Cancellation& cancellation, const NodeEnumerator& nodes, const SlotEnumerator& slots,
                          const std::type_identity_t<V>& view, Check<V, NodeSlotSubject> check);

// Every inject mechanism of a node, at inject.<mechanism> under the component.
template <class V>
Objections RunOnNodeMechanisms(const Cancellation& cancellation, const NodeEnumerator& nodes,
                               const MechanismEnumerator& mechanisms, const std::type_identity_t<V>& view,
                               Check<V, NodeMechanismSubject> check);

// Every delivery key of every inject mechanism, at inject.<mechanism>.<key> under the component.
template <class V>
Objections RunOnNodeMechanismDeliveryKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                          const MechanismEnumerator& mechanisms, const DeliveryKeyEnumerator& keys,
                                          const std::type_identity_t<V>& view,
                                          Check<V, NodeMechanismDeliveryKeySubject> check);

// Every provides key, at .spec.provides.<key> in the key's file.
template <class V>
Objections RunOnNodeProvidesKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                 const ProvidesKeyEnumerator& keys, const std::type_identity_t<V>& view,
                                 Check<V, NodeProvidesKeySubject> check);

// Every locals key, at .spec.locals.<key> in the key's file.
template <class V>
Objections RunOnNodeLocalsKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                               const LocalsKeyEnumerator& keys, const std::type_identity_t<V>& view,
                               Check<V, NodeLocalsKeySubject> check);

// Every template field, at spec and its authored keys in the field's file.
template <class V>
Objections RunOnNodeTemplateFields(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                   const NodeTemplateFieldEnumerator& fields, const std::type_identity_t<V>& view,
                                   Check<V, NodeTemplateFieldSubject> check);

// Every artifact, at .spec.artifacts.<name> in the artifact's file.
template <class V>
Objections RunOnNodeArtifacts(const Cancellation& cancellation, const NodeEnumerator& nodes,
                              const ArtifactEnumerator& artifacts, const std::type_identity_t<V>& view,
                              Check<V, NodeArtifactSubject> check);

// Every key of the artifacts entry, at .spec.artifacts.<key> in the entry's file.
template <class V>
Objections RunOnNodeArtifactsEntries(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                     const ArtifactsEntryEnumerator& entries, const std::type_identity_t<V>& view,
                                     Check<V, NodeArtifactsEntrySubject> check);

// Every emitted path, at the component's place (the path is not part of the locator).
template <class V>
Objections RunOnNodeEmittedPaths(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                 const NodeEmittedPathEnumerator& paths, const std::type_identity_t<V>& view,
                                 Check<V, NodePathSubject> check);

// Every pipeline step, at .spec.pipeline.<id> in the step's file.
template <class V>
Objections RunOnNodePipelineSteps(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                  const PipelineStepEnumerator& steps, const std::type_identity_t<V>& view,
                                  Check<V, NodePipelineStepSubject> check);

// Every import field of the node's recipe, at .spec.<field> in the field's file.
template <class V>
Objections RunOnNodeRecipeImportFields(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                       const RecipeImportFieldEnumerator& fields, const std::type_identity_t<V>& view,
                                       Check<V, NodeRecipeImportFieldSubject> check);

// Every boundary block of the node's recipe, at .spec.<block> in the block's file.
template <class V>
Objections RunOnNodeRecipeBoundaryBlocks(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                         const RecipeBoundaryBlockEnumerator& blocks,
                                         const std::type_identity_t<V>& view,
                                         Check<V, NodeRecipeBoundaryBlockSubject> check);

// The attachments of nodes. Attachments and their sockets are located where the stage records
// the attachment written (when the attachment enumerator also lists attachment sites), else at
// features.<attachment> under the component; pillar leaves at the leaf's own site; the items a
// feature recipe brings in the item's own file.

template <class V>
Objections RunOnNodeAttachments(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                const AttachmentEnumerator& attachments, const std::type_identity_t<V>& view,
                                Check<V, NodeAttachmentSubject> check);

// Every socket an attachment's connection entries use, at uses.<socket> below the attachment.
template <class V>
Objections RunOnNodeAttachmentSockets(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                      const AttachmentEnumerator& attachments,
                                      const AttachmentSocketEnumerator& sockets, const std::type_identity_t<V>& view,
                                      Check<V, NodeAttachmentSocketSubject> check);

// Every leaf of every pillar an attachment writes: "infra" leaves under the boundaries of a
// Release, "values" leaves under the subsystems of an Aggregate; other pillars have no locator.
template <class V>
Objections RunOnNodeAttachmentPillarLeaves(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                           const AttachmentEnumerator& attachments,
                                           const AttachmentPillarEnumerator& pillars,
                                           const AttachmentPillarLeafEnumerator& leaves,
                                           const std::type_identity_t<V>& view,
                                           Check<V, NodeAttachmentPillarLeafSubject> check);

template <class V>
Objections RunOnNodeAttachmentLocalsKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                         const AttachmentEnumerator& attachments,
                                         const AttachmentLocalsKeyEnumerator& keys,
                                         const std::type_identity_t<V>& view,
                                         Check<V, NodeAttachmentLocalsKeySubject> check);

template <class V>
Objections RunOnNodeAttachmentTemplateFields(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                             const AttachmentEnumerator& attachments,
                                             const AttachmentTemplateFieldEnumerator& fields,
                                             const std::type_identity_t<V>& view,
                                             Check<V, NodeAttachmentTemplateFieldSubject> check);

template <class V>
Objections RunOnNodeAttachmentArtifacts(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                        const AttachmentEnumerator& attachments,
                                        const AttachmentArtifactEnumerator& artifacts,
                                        const std::type_identity_t<V>& view,
                                        Check<V, NodeAttachmentArtifactSubject> check);

// Every path an attachment emits: the path's file, no locator.
template <class V>
Objections RunOnNodeAttachmentEmittedPaths(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                           const AttachmentEnumerator& attachments,
                                           const NodeAttachmentEmittedPathEnumerator& paths,
                                           const std::type_identity_t<V>& view,
                                           Check<V, NodeAttachmentPathSubject> check);

template <class V>
Objections RunOnNodeAttachmentPipelineSteps(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                            const AttachmentEnumerator& attachments,
                                            const AttachmentPipelineStepEnumerator& steps,
                                            const std::type_identity_t<V>& view,
                                            Check<V, NodeAttachmentPipelineStepSubject> check);

// Authored scopes: subsystems, boundaries, modules and assembly paths. Subjects of the scope and
// of names listed for it carry the scope's file; subjects of an attachment's coordinates carry
// the coordinate's file and are located from that file's spec.

// Every attachment of every subsystem, at features.<attachment> under the subsystem.
template <class V>
Objections RunOnSubsystemAttachments(const Cancellation& cancellation, const SubsystemEnumerator& subsystems,
                                     const SubsystemAttachmentEnumerator& attachments,
                                     const std::type_identity_t<V>& view,
                                     Check<V, SubsystemAttachmentSubject> check);

// Every attachment of every boundary, at features.<attachment> under the boundary.
template <class V>
Objections RunOnBoundaryAttachments(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                    const BoundaryAttachmentEnumerator& attachments,
                                    const std::type_identity_t<V>& view, Check<V, BoundaryAttachmentSubject> check);

// Every module, at .spec.aggregates.<last level of its path>.
template <class V>
Objections RunOnModules(const Cancellation& cancellation, const ModuleEnumerator& modules,
                        const std::type_identity_t<V>& view, Check<V, ModuleSubject> check);

// Every provider of every assembly path: the path's file, no locator.
template <class V>
Objections RunOnAssemblyPathProviders(const Cancellation& cancellation, const AssemblyPathEnumerator& paths,
                                      const AssemblyGroupProviderEnumerator& providers,
                                      const std::type_identity_t<V>& view,
                                      Check<V, AssemblyPathProviderSubject> check);

// Every path-template key a boundary writes, at <key> under the boundary.
template <class V>
Objections RunOnBoundaryPathTemplateFields(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                           const BoundaryPathTemplateFieldEnumerator& fields,
                                           const std::type_identity_t<V>& view,
                                           Check<V, BoundaryPathTemplateFieldSubject> check);

template <class V>
Objections RunOnBoundaryAttachmentTemplateFields(const Cancellation& cancellation,
                                                 const BoundaryEnumerator& boundaries,
                                                 const BoundaryAttachmentEnumerator& attachments,
                                                 const BoundaryAttachmentTemplateFieldEnumerator& fields,
                                                 const std::type_identity_t<V>& view,
                                                 Check<V, BoundaryAttachmentTemplateFieldSubject> check);

template <class V>
Objections RunOnBoundaryAttachmentLocalsKeys(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                             const BoundaryAttachmentEnumerator& attachments,
                                             const BoundaryAttachmentLocalsKeyEnumerator& keys,
                                             const std::type_identity_t<V>& view,
                                             Check<V, BoundaryAttachmentLocalsKeySubject> check);

template <class V>
Objections RunOnBoundaryAttachmentPipelineSteps(const Cancellation& cancellation,
                                                const BoundaryEnumerator& boundaries,
                                                const BoundaryAttachmentEnumerator& attachments,
                                                const BoundaryAttachmentPipelineStepEnumerator& steps,
                                                const std::type_identity_t<V>& view,
                                                Check<V, BoundaryAttachmentPipelineStepSubject> check);

template <class V>
Objections RunOnBoundaryAttachmentArtifacts(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                            const BoundaryAttachmentEnumerator& attachments,
                                            const BoundaryAttachmentArtifactEnumerator& artifacts,
                                            const std::type_identity_t<V>& view,
                                            Check<V, BoundaryAttachmentArtifactSubject> check);

// Every path a boundary attachment emits: the path's file, no locator.
template <class V>
Objections RunOnBoundaryAttachmentEmittedPaths(const Cancellation& cancellation,
                                               const BoundaryEnumerator& boundaries,
                                               const BoundaryAttachmentEnumerator& attachments,
                                               const BoundaryAttachmentEmittedPathEnumerator& paths,
                                               const std::type_identity_t<V>& view,
                                               Check<V, BoundaryAttachmentPathSubject> check);

// Connections, placements, annotations and inject deliveries: each instance whole, located where
// its author wrote it. Only edges and originated connections written outside the component's own
// entry, and inject deliveries, record the authoring document in their objections.

template <class V>
Objections RunOnEdges(const Cancellation& cancellation, const EdgeEnumerator& edges,
                      const std::type_identity_t<V>& view, Check<V, EdgeSubject> check);

template <class V>
Objections RunOnOriginatedConnections(const Cancellation& cancellation,
                                      const OriginatedConnectionEnumerator& connections,
                                      const std::type_identity_t<V>& view,
                                      Check<V, OriginatedConnectionSubject> check);

template <class V>
Objections RunOnReleaseEdgeConfigurations(const Cancellation& cancellation,
                                          const ReleaseEdgeConfigurationEnumerator& configurations,
                                          const std::type_identity_t<V>& view,
                                          Check<V, ReleaseEdgeConfigurationSubject> check);

template <class V>
Objections RunOnBoundaryPlacements(const Cancellation& cancellation, const BoundaryPlacementEnumerator& placements,
                                   const std::type_identity_t<V>& view, Check<V, BoundaryPlacementSubject> check);

template <class V>
Objections RunOnBoundaryComponentReferences(const Cancellation& cancellation,
                                            const BoundaryComponentReferenceEnumerator& references,
                                            const std::type_identity_t<V>& view,
                                            Check<V, BoundaryComponentReferenceSubject> check);

template <class V>
Objections RunOnAuthoredAnnotations(const Cancellation& cancellation,
                                    const AuthoredAnnotationEnumerator& annotations,
                                    const std::type_identity_t<V>& view, Check<V, AuthoredAnnotationSubject> check);

template <class V>
Objections RunOnInjectDeliveries(const Cancellation& cancellation, const InjectDeliveryEnumerator& deliveries,
                                 const std::type_identity_t<V>& view, Check<V, InjectDeliverySubject> check);

// The instances, one line per traversal and view; defined in the traversal's own file.
#define VORLANE_CF_RUN(prefix, name, kind, V, ...) \
  prefix template Objections name<V>(const Cancellation&, __VA_ARGS__, const V&, Check<V, kind>);

#define VORLANE_CF_NODE_TRAVERSALS(prefix)                                                                        \
  VORLANE_CF_RUN(prefix, RunOnNodes, NodeSubject, NormalizedView, const NodeEnumerator&)                          \
  VORLANE_CF_RUN(prefix, RunOnNodes, NodeSubject, TopologyView, const NodeEnumerator&)                            \
  VORLANE_CF_RUN(prefix, RunOnNodes, NodeSubject, GraphView, const NodeEnumerator&)                               \
  VORLANE_CF_RUN(prefix, RunOnNodes, NodeSubject, DescribedView, const NodeEnumerator&)                           \
  VORLANE_CF_RUN(prefix, RunOnNodeSockets, NodeSocketSubject, TopologyView, const NodeEnumerator&,                \
                 const NodeSocketEnumerator&)                                                                     \
  VORLANE_CF_RUN(prefix, RunOnNodeSlots, NodeSlotSubject, GraphView, const NodeEnumerator&, const SlotEnumerator&) \
  VORLANE_CF_RUN(prefix, RunOnNodeMechanisms, NodeMechanismSubject, NormalizedView, const NodeEnumerator&,        \
                 const MechanismEnumerator&)                                                                      \
  VORLANE_CF_RUN(prefix, RunOnNodeMechanismDeliveryKeys, NodeMechanismDeliveryKeySubject, NormalizedView,         \
                 const NodeEnumerator&, const MechanismEnumerator&, const DeliveryKeyEnumerator&)                 \
  VORLANE_CF_RUN(prefix, RunOnNodeMechanismDeliveryKeys, NodeMechanismDeliveryKeySubject, GraphView,              \
                 const NodeEnumerator&, const MechanismEnumerator&, const DeliveryKeyEnumerator&)                 \
  VORLANE_CF_RUN(prefix, RunOnNodeProvidesKeys, NodeProvidesKeySubject, NormalizedView, const NodeEnumerator&,    \
                 const ProvidesKeyEnumerator&)                                                                    \
  VORLANE_CF_RUN(prefix, RunOnNodeProvidesKeys, NodeProvidesKeySubject, DescribedView, const NodeEnumerator&,     \
                 const ProvidesKeyEnumerator&)                                                                    \
  VORLANE_CF_RUN(prefix, RunOnNodeProvidesKeys, NodeProvidesKeySubject, HydratedView, const NodeEnumerator&,      \
                 const ProvidesKeyEnumerator&)                                                                    \
  VORLANE_CF_RUN(prefix, RunOnNodeLocalsKeys, NodeLocalsKeySubject, DescribedView, const NodeEnumerator&,         \
                 const LocalsKeyEnumerator&)                                                                      \
  VORLANE_CF_RUN(prefix, RunOnNodeTemplateFields, NodeTemplateFieldSubject, DescribedView, const NodeEnumerator&, \
                 const NodeTemplateFieldEnumerator&)                                                              \
  VORLANE_CF_RUN(prefix, RunOnNodeTemplateFields, NodeTemplateFieldSubject, HydratedView, const NodeEnumerator&,  \
                 const NodeTemplateFieldEnumerator&)                                                              \
  VORLANE_CF_RUN(prefix, RunOnNodeArtifacts, NodeArtifactSubject, HydratedView, const NodeEnumerator&,            \
                 const ArtifactEnumerator&)                                                                       \
  VORLANE_CF_RUN(prefix, RunOnNodeArtifactsEntries, NodeArtifactsEntrySubject, DescribedView,                     \
                 const NodeEnumerator&, const ArtifactsEntryEnumerator&)                                          \
  VORLANE_CF_RUN(prefix, RunOnNodeEmittedPaths, NodePathSubject, EmittedView, const NodeEnumerator&,              \
                 const NodeEmittedPathEnumerator&)                                                                \
  VORLANE_CF_RUN(prefix, RunOnNodePipelineSteps, NodePipelineStepSubject, DescribedView, const NodeEnumerator&,   \
                 const PipelineStepEnumerator&)                                                                   \
  VORLANE_CF_RUN(prefix, RunOnNodeRecipeImportFields, NodeRecipeImportFieldSubject, DescribedView,                \
                 const NodeEnumerator&, const RecipeImportFieldEnumerator&)                                       \
  VORLANE_CF_RUN(prefix, RunOnNodeRecipeBoundaryBlocks, NodeRecipeBoundaryBlockSubject, DescribedView,            \
                 const NodeEnumerator&, const RecipeBoundaryBlockEnumerator&)

#define VORLANE_CF_ATTACHMENT_TRAVERSALS(prefix)                                                                    \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachments, NodeAttachmentSubject, NormalizedView, const NodeEnumerator&,        \
                 const AttachmentEnumerator&)                                                                       \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachments, NodeAttachmentSubject, GraphView, const NodeEnumerator&,             \
                 const AttachmentEnumerator&)                                                                       \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachments, NodeAttachmentSubject, DescribedView, const NodeEnumerator&,         \
                 const AttachmentEnumerator&)                                                                       \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachments, NodeAttachmentSubject, HydratedView, const NodeEnumerator&,          \
                 const AttachmentEnumerator&)                                                                       \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentSockets, NodeAttachmentSocketSubject, NormalizedView,                   \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentSocketEnumerator&)             \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentPillarLeaves, NodeAttachmentPillarLeafSubject, GraphView,               \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentPillarEnumerator&,             \
                 const AttachmentPillarLeafEnumerator&)                                                             \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentLocalsKeys, NodeAttachmentLocalsKeySubject, DescribedView,              \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentLocalsKeyEnumerator&)          \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentTemplateFields, NodeAttachmentTemplateFieldSubject, DescribedView,      \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentTemplateFieldEnumerator&)      \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentTemplateFields, NodeAttachmentTemplateFieldSubject, HydratedView,       \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentTemplateFieldEnumerator&)      \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentArtifacts, NodeAttachmentArtifactSubject, HydratedView,                 \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentArtifactEnumerator&)           \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentEmittedPaths, NodeAttachmentPathSubject, EmittedView,                   \
                 const NodeEnumerator&, const AttachmentEnumerator&, const NodeAttachmentEmittedPathEnumerator&)    \
  VORLANE_CF_RUN(prefix, RunOnNodeAttachmentPipelineSteps, NodeAttachmentPipelineStepSubject, DescribedView,        \
                 const NodeEnumerator&, const AttachmentEnumerator&, const AttachmentPipelineStepEnumerator&)

#define VORLANE_CF_SCOPE_TRAVERSALS(prefix)                                                                          \
  VORLANE_CF_RUN(prefix, RunOnSubsystemAttachments, SubsystemAttachmentSubject, NormalizedView,                      \
                 const SubsystemEnumerator&, const SubsystemAttachmentEnumerator&)                                   \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachments, BoundaryAttachmentSubject, NormalizedView,                        \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&)                                     \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachments, BoundaryAttachmentSubject, TopologyView,                          \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&)                                     \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachments, BoundaryAttachmentSubject, DescribedView,                         \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&)                                     \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachments, BoundaryAttachmentSubject, DispatchedView,                        \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&)                                     \
  VORLANE_CF_RUN(prefix, RunOnModules, ModuleSubject, TopologyView, const ModuleEnumerator&)                         \
  VORLANE_CF_RUN(prefix, RunOnAssemblyPathProviders, AssemblyPathProviderSubject, DispatchedView,                    \
                 const AssemblyPathEnumerator&, const AssemblyGroupProviderEnumerator&)                              \
  VORLANE_CF_RUN(prefix, RunOnAssemblyPathProviders, AssemblyPathProviderSubject, RenderedView,                      \
                 const AssemblyPathEnumerator&, const AssemblyGroupProviderEnumerator&)                              \
  VORLANE_CF_RUN(prefix, RunOnBoundaryPathTemplateFields, BoundaryPathTemplateFieldSubject, DescribedView,           \
                 const BoundaryEnumerator&, const BoundaryPathTemplateFieldEnumerator&)                              \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachmentTemplateFields, BoundaryAttachmentTemplateFieldSubject,              \
                 DescribedView, const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&,                      \
                 const BoundaryAttachmentTemplateFieldEnumerator&)                                                   \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachmentTemplateFields, BoundaryAttachmentTemplateFieldSubject,              \
                 HydratedView, const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&,                       \
                 const BoundaryAttachmentTemplateFieldEnumerator&)                                                   \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachmentLocalsKeys, BoundaryAttachmentLocalsKeySubject, DescribedView,       \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&,                                     \
                 const BoundaryAttachmentLocalsKeyEnumerator&)                                                       \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachmentPipelineSteps, BoundaryAttachmentPipelineStepSubject, DescribedView, \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&,                                     \
                 const BoundaryAttachmentPipelineStepEnumerator&)                                                    \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachmentArtifacts, BoundaryAttachmentArtifactSubject, HydratedView,          \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&,                                     \
                 const BoundaryAttachmentArtifactEnumerator&)                                                        \
  VORLANE_CF_RUN(prefix, RunOnBoundaryAttachmentEmittedPaths, BoundaryAttachmentPathSubject, EmittedView,            \
                 const BoundaryEnumerator&, const BoundaryAttachmentEnumerator&,                                     \
                 const BoundaryAttachmentEmittedPathEnumerator&)

#define VORLANE_CF_CONNECTION_TRAVERSALS(prefix)                                                                  \
  VORLANE_CF_RUN(prefix, RunOnEdges, EdgeSubject, NormalizedView, const EdgeEnumerator&)                          \
  VORLANE_CF_RUN(prefix, RunOnEdges, EdgeSubject, TopologyView, const EdgeEnumerator&)                            \
  VORLANE_CF_RUN(prefix, RunOnEdges, EdgeSubject, DescribedView, const EdgeEnumerator&)                           \
  VORLANE_CF_RUN(prefix, RunOnEdges, EdgeSubject, GraphView, const EdgeEnumerator&)                               \
  VORLANE_CF_RUN(prefix, RunOnOriginatedConnections, OriginatedConnectionSubject, GraphView,                      \
                 const OriginatedConnectionEnumerator&)                                                           \
  VORLANE_CF_RUN(prefix, RunOnReleaseEdgeConfigurations, ReleaseEdgeConfigurationSubject, NormalizedView,         \
                 const ReleaseEdgeConfigurationEnumerator&)                                                       \
  VORLANE_CF_RUN(prefix, RunOnReleaseEdgeConfigurations, ReleaseEdgeConfigurationSubject, TopologyView,           \
                 const ReleaseEdgeConfigurationEnumerator&)                                                       \
  VORLANE_CF_RUN(prefix, RunOnBoundaryPlacements, BoundaryPlacementSubject, DocumentView,                         \
                 const BoundaryPlacementEnumerator&)                                                              \
  VORLANE_CF_RUN(prefix, RunOnBoundaryComponentReferences, BoundaryComponentReferenceSubject, TopologyView,       \
                 const BoundaryComponentReferenceEnumerator&)                                                     \
  VORLANE_CF_RUN(prefix, RunOnAuthoredAnnotations, AuthoredAnnotationSubject, DocumentView,                       \
                 const AuthoredAnnotationEnumerator&)                                                             \
  VORLANE_CF_RUN(prefix, RunOnAuthoredAnnotations, AuthoredAnnotationSubject, NormalizedView,                     \
                 const AuthoredAnnotationEnumerator&)                                                             \
  VORLANE_CF_RUN(prefix, RunOnInjectDeliveries, InjectDeliverySubject, NormalizedView,                            \
                 const InjectDeliveryEnumerator&)

VORLANE_CF_NODE_TRAVERSALS(extern)
VORLANE_CF_ATTACHMENT_TRAVERSALS(extern)
VORLANE_CF_SCOPE_TRAVERSALS(extern)
VORLANE_CF_CONNECTION_TRAVERSALS(extern)

}  // namespace vorlane::compiler::constraint
