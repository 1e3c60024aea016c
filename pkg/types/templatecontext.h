#pragma once

// The records a Recipe's or FeatureRecipe's templates read while a node renders: the node's
// identity and delivery pipe, its enriched connections, values, locals and provides, its
// attachments, the release metadata and, by stage, the evaluated source, the synthesized Workload,
// step outputs or a boundary's context. Keys are snake_case in both formats. A key marked always
// is written even when empty; the others are left out while empty. Optional records and the
// render-facts maps are held so that absent differs from present and empty.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/untyped.h"
#include "pkg/types/workload.h"
#include "platform/base/error.h"
#include "platform/record/custom.h"
#include "platform/record/fields.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// What a provider reported about a render: fact name to its values. Held optional where it
// stands: absent (not offered on this template) differs from present and empty.
using RenderFactsMap = OrderedMap<List>;

// A node's annotations by origin; text values only.
struct AnnotationBuckets {
  OrderedMap<std::string> Release;
  OrderedMap<std::string> Catalog;
  OrderedMap<std::string> Aggregate;
  friend bool operator==(const AnnotationBuckets&, const AnnotationBuckets&) = default;
};

// A resolved delivery pipe: each mechanism maps a delivery name to its resolved text. `All` is the
// flat merge of the others; custom mechanisms keep the order they were met in, an empty one
// included.
struct InjectPipe {
  OrderedMap<std::string> Env;
  OrderedMap<std::string> File;
  OrderedMap<std::string> Arg;
  OrderedMap<std::string> All;
  OrderedMap<OrderedMap<std::string>> Additional;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalJSON(std::string_view text);
  // Mechanisms in canonical order: env, file, arg, all when they hold a key, then every custom one.
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;

  // The custom mechanisms for the template view, beside the four named ones; nothing without any.
  std::optional<std::map<std::string, OrderedMap<std::string>>> TemplateUntaggedKeys() const;

  bool IsEmpty() const {
    return Env.IsZero() && File.IsZero() && Arg.IsZero() && All.IsZero() && Additional.IsZero();
  }
  friend bool operator==(const InjectPipe&, const InjectPipe&) = default;
};

// One attachment as a template reads it, whatever it produces.
struct TemplateAttachment {
  std::string Type;  // always
  std::string ResolvedVersion;
  OrderedMap<std::string> Labels;
  OrderedMap<Any> Values;
  OrderedMap<Any> Infra;
  OrderedMap<std::string> Provides;  // left out when the bound FeatureRecipe publishes nothing
  friend bool operator==(const TemplateAttachment&, const TemplateAttachment&) = default;
};

// One connection as a template reads it (not the IR edge).
struct EnrichedEdge {
  std::string Source;
  std::string Target;                              // always
  std::string Socket;                              // always
  OrderedMap<std::string> Provides;                // always
  OrderedMap<OrderedMap<std::string>> Inject;      // always
  OrderedMap<std::string> Labels;
  std::optional<AnnotationBuckets> Annotations;
  std::string Component;
  std::string ResolvedVersion;
  std::string BoundaryPath;
  std::string OriginFeature;
  bool OriginRelease = false;
  OrderedMap<Any> Values;
  OrderedMap<Any> Infra;
  OrderedMap<TemplateAttachment> Features;
  std::string SourceNamespace;
  std::string SourceBoundaryPath;
  std::string SourceAssemblyPath;
  std::string TargetNamespace;
  std::string TargetBoundaryPath;
  std::string TargetAssemblyPath;
  std::optional<RenderFactsMap> RenderFacts;
  friend bool operator==(const EnrichedEdge&, const EnrichedEdge&) = default;
};

// One connection another component makes to the host of an attached FeatureRecipe.
struct InboundEdge {
  std::string ComponentID;            // always
  std::string Socket;                 // always
  OrderedMap<std::string> Provides;   // always
  std::string SourceNamespace;
  std::string SourceBoundaryPath;
  std::optional<RenderFactsMap> RenderFacts;
  friend bool operator==(const InboundEdge&, const InboundEdge&) = default;
};

// Identity, topology and delivery data of the node being rendered.
struct ContextBlock {
  std::string InstanceID;  // always
  std::string RenderedName;
  OrderedMap<std::string> Labels;
  std::optional<AnnotationBuckets> Annotations;
  InjectPipe Inject;                                // always
  OrderedMap<EnrichedEdge> Uses;                    // always
  OrderedMap<OrderedMap<std::string>> SelfInject;   // always
  std::vector<InboundEdge> UsedBy;
  std::optional<RenderFactsMap> RenderFacts;
  friend bool operator==(const ContextBlock&, const ContextBlock&) = default;
};

// Release and compilation metadata; all four keys are written once the record is set.
struct TemplateMetadata {
  std::string ReleaseName;
  std::string ReleaseVersion;
  std::string Environment;
  std::string AggregateName;
  friend bool operator==(const TemplateMetadata&, const TemplateMetadata&) = default;
};

// The outputs one pipeline step exported, for the steps after it.
struct StepOutput {
  OrderedMap<std::string> Outputs;  // always
  friend bool operator==(const StepOutput&, const StepOutput&) = default;
};

// One component of a boundary context.
struct ComponentInfo {
  std::string InstanceID;  // always
  std::string Component;   // always
  std::string ResolvedVersion;
  std::string BoundaryPath;
  friend bool operator==(const ComponentInfo&, const ComponentInfo&) = default;
};

// What a boundary-scope FeatureRecipe's templates read in place of a node's context.
struct BoundaryContext {
  std::string Path;  // always
  std::string AssemblyPath;
  std::string BoundaryName;  // always
  OrderedMap<ComponentInfo> Components;
  std::vector<EnrichedEdge> InternalUsesEdges;
  std::vector<EnrichedEdge> OutgoingCrossBoundaryUsesEdges;
  std::vector<EnrichedEdge> IncomingCrossBoundaryUsesEdges;
  std::vector<EnrichedEdge> CrossBoundaryUsesEdges;
  OrderedMap<std::string> Labels;
  OrderedMap<std::string> Annotations;
  std::vector<TemplateAttachment> FeatureAttachments;
  friend bool operator==(const BoundaryContext&, const BoundaryContext&) = default;
};

// The render's cross-boundary link reads; the renderer's link set implements it.
class CrossBoundaryLinkReads {
 public:
  virtual ~CrossBoundaryLinkReads() = default;
  // Whether the render holds placeholders for cross-boundary link reads.
  virtual bool HoldsLinkReadPlaceholders() const = 0;
};

// The root of the context.
struct TemplateContext {
  ContextBlock Context;               // always
  OrderedMap<Any> Values;             // always
  OrderedMap<Any> Infra;              // always
  OrderedMap<std::string> Locals;     // always
  OrderedMap<std::string> Provides;
  OrderedMap<TemplateAttachment> Features;
  std::optional<TemplateMetadata> Metadata;
  std::string AttachmentName;
  std::optional<InjectPipe> Inject;
  Any InjectRaw;
  OrderedMap<StepOutput> Steps;
  Any Source;
  std::optional<types::Workload> Workload;
  std::optional<BoundaryContext> Boundary;
  // Never shown to templates and never written: the attachments on the node's connections, for
  // AttachmentPillars, and the render's link reads.
  OrderedMap<TemplateAttachment> ConnectionAttachments;
  std::shared_ptr<const CrossBoundaryLinkReads> LinkReads;

  // The attachment of that name: a node attachment before a connection attachment; an empty one
  // and false when neither holds it.
  std::pair<TemplateAttachment, bool> AttachmentPillars(std::string_view name) const;
};

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::AnnotationBuckets> {
  using R = types::AnnotationBuckets;
  static constexpr auto list = fields(field("release", &R::Release, omitempty), field("catalog", &R::Catalog, omitempty),
                                      field("aggregate", &R::Aggregate, omitempty));
};

template <>
struct Fields<types::TemplateAttachment> {
  using R = types::TemplateAttachment;
  static constexpr auto list = fields(
      field("type", &R::Type, always), field("resolved_version", &R::ResolvedVersion, omitempty),
      field("labels", &R::Labels, omitempty), field("values", &R::Values, omitempty),
      field("infra", &R::Infra, omitempty), field("provides", &R::Provides, omitempty));
};

template <>
struct Fields<types::EnrichedEdge> {
  using R = types::EnrichedEdge;
  static constexpr auto list = fields(
      field("source", &R::Source, omitempty), field("target", &R::Target, always),
      field("socket", &R::Socket, always), field("provides", &R::Provides, always),
      field("inject", &R::Inject, always), field("labels", &R::Labels, omitempty),
      field("annotations", &R::Annotations, omitempty), field("component", &R::Component, omitempty),
      field("resolved_version", &R::ResolvedVersion, omitempty), field("boundary_path", &R::BoundaryPath, omitempty),
      field("origin_feature", &R::OriginFeature, omitempty), field("origin_release", &R::OriginRelease, omitempty),
      field("values", &R::Values, omitempty), field("infra", &R::Infra, omitempty),
      field("features", &R::Features, omitempty), field("source_namespace", &R::SourceNamespace, omitempty),
      field("source_boundary_path", &R::SourceBoundaryPath, omitempty),
      field("source_assembly_path", &R::SourceAssemblyPath, omitempty),
      field("target_namespace", &R::TargetNamespace, omitempty),
      field("target_boundary_path", &R::TargetBoundaryPath, omitempty),
      field("target_assembly_path", &R::TargetAssemblyPath, omitempty),
      field("render_facts", &R::RenderFacts, omitempty));
};

template <>
struct Fields<types::InboundEdge> {
  using R = types::InboundEdge;
  static constexpr auto list = fields(
      field("component_id", &R::ComponentID, always), field("socket", &R::Socket, always),
      field("provides", &R::Provides, always), field("source_namespace", &R::SourceNamespace, omitempty),
      field("source_boundary_path", &R::SourceBoundaryPath, omitempty),
      field("render_facts", &R::RenderFacts, omitempty));
};

template <>
struct Fields<types::ContextBlock> {
  using R = types::ContextBlock;
  static constexpr auto list = fields(
      field("instance_id", &R::InstanceID, always), field("rendered_name", &R::RenderedName, omitempty),
      field("labels", &R::Labels, omitempty), field("annotations", &R::Annotations, omitempty),
      field("inject", &R::Inject, always), field("uses", &R::Uses, always),
      field("self_inject", &R::SelfInject, always), field("used_by", &R::UsedBy, omitempty),
      field("render_facts", &R::RenderFacts, omitempty));
};

template <>
struct Fields<types::TemplateMetadata> {
  using R = types::TemplateMetadata;
  static constexpr auto list =
      fields(field("release_name", &R::ReleaseName, always), field("release_version", &R::ReleaseVersion, always),
             field("environment", &R::Environment, always), field("aggregate_name", &R::AggregateName, always));
};

template <>
struct Fields<types::StepOutput> {
  static constexpr auto list = fields(field("outputs", &types::StepOutput::Outputs, always));
};

template <>
struct Fields<types::ComponentInfo> {
  using R = types::ComponentInfo;
  static constexpr auto list =
      fields(field("instance_id", &R::InstanceID, always), field("component", &R::Component, always),
             field("resolved_version", &R::ResolvedVersion, omitempty),
             field("boundary_path", &R::BoundaryPath, omitempty));
};

template <>
struct Fields<types::BoundaryContext> {
  using R = types::BoundaryContext;
  static constexpr auto list = fields(
      field("path", &R::Path, always), field("assembly_path", &R::AssemblyPath, omitempty),
      field("boundary_name", &R::BoundaryName, always), field("components", &R::Components, omitempty),
      field("internal_uses_edges", &R::InternalUsesEdges, omitempty),
      field("outgoing_cross_boundary_uses_edges", &R::OutgoingCrossBoundaryUsesEdges, omitempty),
      field("incoming_cross_boundary_uses_edges", &R::IncomingCrossBoundaryUsesEdges, omitempty),
      field("cross_boundary_uses_edges", &R::CrossBoundaryUsesEdges, omitempty),
      field("labels", &R::Labels, omitempty), field("annotations", &R::Annotations, omitempty),
      field("feature_attachments", &R::FeatureAttachments, omitempty));
};

// LinkReads is not listed: an interface no codec reads or writes.
template <>
struct Fields<types::TemplateContext> {
  using R = types::TemplateContext;
  static constexpr auto list = fields(
      field("context", &R::Context, always), field("values", &R::Values, always), field("infra", &R::Infra, always),
      field("locals", &R::Locals, always), field("provides", &R::Provides, omitempty),
      field("features", &R::Features, omitempty), field("metadata", &R::Metadata, omitempty),
      field("attachment_name", &R::AttachmentName, omitempty), field("inject", &R::Inject, omitempty),
      field("inject_raw", &R::InjectRaw, omitempty, codec<types::UntypedCodec>),
      field("steps", &R::Steps, omitempty), field("source", &R::Source, omitempty, codec<types::UntypedCodec>),
      field("workload", &R::Workload, omitempty), field("boundary", &R::Boundary, omitempty),
      field("ConnectionAttachments", &R::ConnectionAttachments, excluded));
};

}  // namespace vorlane::record
