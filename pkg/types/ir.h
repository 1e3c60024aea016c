#pragma once

// The IR: the flattened, fully resolved graph of one release. Every map in it is an ordered map
// whose entries keep the order the builder inserted them in, so a graph built twice from the same
// input is the same in every form. Each record declares its fields once: the JSON (keys in field
// order, required fields written also when empty) and YAML codecs of the record layer, and the
// canonical CBOR that `pkg/abi` derives for the records marked CanonicalCBOR, follow from it.
//
// YAML names each field by its member's name in lower case (resolvedversion), as the records
// declare no YAML names of their own; Maintainer keeps the keys it has in the entity metadata.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/attachment.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/rawjson.h"
#include "pkg/types/uses.h"
#include "platform/record/fields.h"

namespace vorlane::types {

// Where an attachment's payload, or one leaf of it, came from.
using AttachmentOrigin = std::string;
inline constexpr std::string_view kOriginExplicit = "explicit";
inline constexpr std::string_view kOriginAnnotation = "annotation";
inline constexpr std::string_view kOriginMixed = "mixed";

// "IR", the kind of the document.
inline constexpr std::string_view kKindIR = "IR";

// The origin of one leaf of an attachment's values or infra. When an explicit leaf replaced one
// an annotation contributed, the replaced provenance is kept (one level, as the builder makes it).
struct FieldProvenance {
  AttachmentOrigin Origin;
  std::string Side;
  std::string AnnotationKey;
  std::string AnnotationSource;
  std::shared_ptr<FieldProvenance> OverriddenAnnotation;

  // Compares the replaced provenance by content, not by pointer.
  friend bool operator==(const FieldProvenance& a, const FieldProvenance& b);
};

// Ownership and lifecycle data taken from the catalog entity.
struct CatalogMetadata {
  std::vector<Maintainer> Maintainers;
  std::string License;
  std::string Repository;
  std::string Home;
  std::vector<std::string> Keywords;
  friend bool operator==(const CatalogMetadata&, const CatalogMetadata&) = default;
};

// Injection routing: delivery mechanism to (the consumer's local key to the target's provides key).
using InjectRouting = OrderedMap<OrderedMap<std::string>>;

// One resolved attachment of a node.
struct IRFeatureEntry {
  std::string Type;
  std::string ResolvedVersion;
  OrderedMap<std::string> Labels;
  OrderedMap<std::string> CatalogAnnotations;
  std::string Binding;
  OrderedMap<Any> Values;
  OrderedMap<Any> Infra;
  InjectRouting Inject;
  AttachmentOrigin Origin;
  std::string AnnotationKey;
  std::string AnnotationSource;
  OrderedMap<FieldProvenance> ValuesProvenance;
  OrderedMap<FieldProvenance> InfraProvenance;
  bool Sensitive = false;
  InjectRouting SensitiveInject;
  std::vector<std::string> SensitivePayloadLeaves;
  std::optional<AttachmentConnection> Connection;
  std::string Realization;

  // Whether the attachment was written on one of the node's connections.
  bool OnConnection() const { return Connection.has_value(); }

  friend bool operator==(const IRFeatureEntry&, const IRFeatureEntry&) = default;
};

// A Feature attached at a boundary; it carries no values payload.
struct IRBoundaryFeature {
  std::string Type;
  OrderedMap<Any> Infra;
  std::vector<std::string> SensitivePayloadLeaves;
  std::string Realization;
  friend bool operator==(const IRBoundaryFeature&, const IRBoundaryFeature&) = default;
};

// One component instance.
struct IRNode {
  std::string Description;
  OrderedMap<std::string> Labels;
  std::string Component;
  std::string ResolvedVersion;
  int64_t SyncWave = 0;
  std::string BoundaryPath;
  std::string SubsystemPath;
  bool SynthesizedSubsystem = false;
  bool SynthesizedBoundary = false;
  std::optional<types::CatalogMetadata> CatalogMetadata;
  OrderedMap<std::string> CatalogAnnotations;
  OrderedMap<std::string> ReleaseAnnotations;
  OrderedMap<std::string> AggregateAnnotations;
  std::optional<InjectBlock> SelfInject;
  std::string SourceFile;
  OrderedMap<UsesSocketValue> Uses;
  std::vector<std::string> SensitivePayloadLeaves;
  friend bool operator==(const IRNode&, const IRNode&) = default;
};

// One connection.
struct IREdge {
  std::string Source;
  std::string Target;
  std::string Socket;
  std::string Alias;
  std::string SocketDeclaration;
  std::string OriginFeature;
  std::string OriginFeatureInstance;
  bool OriginRelease = false;
  OrderedMap<Any> Values;
  OrderedMap<Any> Infra;
  InjectRouting Inject;
  std::vector<std::string> SensitivePayloadLeaves;
  friend bool operator==(const IREdge&, const IREdge&) = default;
};

// Traceability stamps.
struct IRProvenance {
  std::string SchemaVersion;
  std::string CompilerVersion;
  std::string AggregateVersion;
  std::string ManifestVersion;
  std::string ReleaseVersion;
  friend bool operator==(const IRProvenance&, const IRProvenance&) = default;
};

// The graph itself.
struct IRSpec {
  OrderedMap<IRNode> Nodes;
  std::vector<IREdge> Edges;
  OrderedMap<RawJSON> ValuesMapping;
  OrderedMap<RawJSON> InfraMapping;
  OrderedMap<OrderedMap<IRFeatureEntry>> FeatureValuesMapping;
  OrderedMap<OrderedMap<IRBoundaryFeature>> BoundaryFeatures;
  IRProvenance Provenance;
  friend bool operator==(const IRSpec&, const IRSpec&) = default;
};

struct IRMetadata {
  std::string AggregateName;
  friend bool operator==(const IRMetadata&, const IRMetadata&) = default;
};

// The document.
struct IRGraph {
  std::string APIVersion;
  std::string Kind;
  IRMetadata Metadata;
  IRSpec Spec;
  friend bool operator==(const IRGraph&, const IRGraph&) = default;
};

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::FieldProvenance> {
  using R = types::FieldProvenance;
  using CBOR = CanonicalCBOR;
  static constexpr auto list =
      fields(field("origin", &R::Origin, yamlKey("origin")),
             field("side", &R::Side, omitempty, yamlKey("side")),
             field("annotation_key", &R::AnnotationKey, omitempty, yamlKey("annotationkey")),
             field("annotation_source", &R::AnnotationSource, omitempty, yamlKey("annotationsource")),
             field("overridden_annotation", &R::OverriddenAnnotation, omitempty, yamlKey("overriddenannotation")));
};

template <>
struct Fields<types::CatalogMetadata> {
  using R = types::CatalogMetadata;
  using CBOR = CanonicalCBOR;
  static constexpr auto list = fields(field("maintainers", &R::Maintainers, omitempty, yamlKey("maintainers")),
                                      field("license", &R::License, omitempty, yamlKey("license")),
                                      field("repository", &R::Repository, omitempty, yamlKey("repository")),
                                      field("home", &R::Home, omitempty, yamlKey("home")),
                                      field("keywords", &R::Keywords, omitempty, yamlKey("keywords")));
};

template <>
struct Fields<types::IRFeatureEntry> {
  using R = types::IRFeatureEntry;
  using CBOR = CanonicalCBOR;
  static constexpr auto list = fields(
      field("type", &R::Type, yamlKey("type")), field("resolved_version", &R::ResolvedVersion, yamlKey("resolvedversion")),
      field("labels", &R::Labels, omitempty, yamlKey("labels")),
      field("catalog_annotations", &R::CatalogAnnotations, omitempty, yamlKey("catalogannotations")),
      field("binding", &R::Binding, omitempty, yamlKey("binding")),
      field("values", &R::Values, omitempty, embeddedJSON, yamlKey("values")),
      field("infra", &R::Infra, omitempty, embeddedJSON, yamlKey("infra")),
      field("inject", &R::Inject, omitempty, embeddedJSON, yamlKey("inject")),
      field("origin", &R::Origin, omitempty, yamlKey("origin")),
      field("annotation_key", &R::AnnotationKey, omitempty, yamlKey("annotationkey")),
      field("annotation_source", &R::AnnotationSource, omitempty, yamlKey("annotationsource")),
      field("values_provenance", &R::ValuesProvenance, omitempty, yamlKey("valuesprovenance")),
      field("infra_provenance", &R::InfraProvenance, omitempty, yamlKey("infraprovenance")),
      field("sensitive", &R::Sensitive, omitempty, yamlKey("sensitive")),
      field("sensitive_inject", &R::SensitiveInject, omitempty, embeddedJSON, yamlKey("sensitiveinject")),
      field("sensitive_payload_leaves", &R::SensitivePayloadLeaves, omitempty, yamlKey("sensitivepayloadleaves")),
      field("connection", &R::Connection, omitempty, yamlKey("connection")),
      field("realization", &R::Realization, omitempty, yamlKey("realization")));
};

template <>
struct Fields<types::IRBoundaryFeature> {
  using R = types::IRBoundaryFeature;
  using CBOR = CanonicalCBOR;
  static constexpr auto list =
      fields(field("type", &R::Type, yamlKey("type")),
             field("infra", &R::Infra, omitempty, embeddedJSON, yamlKey("infra")),
             field("sensitive_payload_leaves", &R::SensitivePayloadLeaves, omitempty, yamlKey("sensitivepayloadleaves")),
             field("realization", &R::Realization, omitempty, yamlKey("realization")));
};

template <>
struct Fields<types::IRNode> {
  using R = types::IRNode;
  using CBOR = CanonicalCBOR;
  static constexpr auto list = fields(
      field("description", &R::Description, omitempty, yamlKey("description")),
      field("labels", &R::Labels, yamlKey("labels")), field("component", &R::Component, yamlKey("component")),
      field("resolved_version", &R::ResolvedVersion, yamlKey("resolvedversion")),
      field("sync_wave", &R::SyncWave, omitempty, yamlKey("syncwave")),
      field("boundary_path", &R::BoundaryPath, omitempty, yamlKey("boundarypath")),
      field("subsystem_path", &R::SubsystemPath, omitempty, yamlKey("subsystempath")),
      field("synthesized_subsystem", &R::SynthesizedSubsystem, omitempty, yamlKey("synthesizedsubsystem")),
      field("synthesized_boundary", &R::SynthesizedBoundary, omitempty, yamlKey("synthesizedboundary")),
      field("catalog_metadata", &R::CatalogMetadata, omitempty, yamlKey("catalogmetadata")),
      field("catalog_annotations", &R::CatalogAnnotations, omitempty, yamlKey("catalogannotations")),
      field("release_annotations", &R::ReleaseAnnotations, omitempty, yamlKey("releaseannotations")),
      field("aggregate_annotations", &R::AggregateAnnotations, omitempty, yamlKey("aggregateannotations")),
      field("self_inject", &R::SelfInject, omitempty, embeddedJSON, yamlKey("selfinject")),
      field("source_file", &R::SourceFile, omitempty, yamlKey("sourcefile")),
      field("uses", &R::Uses, omitempty, embeddedJSON, yamlKey("uses")),
      field("sensitive_payload_leaves", &R::SensitivePayloadLeaves, omitempty, yamlKey("sensitivepayloadleaves")));
};

template <>
struct Fields<types::IREdge> {
  using R = types::IREdge;
  using CBOR = CanonicalCBOR;
  static constexpr auto list = fields(
      field("source", &R::Source, yamlKey("source")), field("target", &R::Target, yamlKey("target")),
      field("socket", &R::Socket, omitempty, yamlKey("socket")), field("alias", &R::Alias, omitempty, yamlKey("alias")),
      field("socket_declaration", &R::SocketDeclaration, yamlKey("socketdeclaration")),
      field("origin_feature", &R::OriginFeature, omitempty, yamlKey("originfeature")),
      field("origin_feature_instance", &R::OriginFeatureInstance, omitempty, yamlKey("originfeatureinstance")),
      field("origin_release", &R::OriginRelease, omitempty, yamlKey("originrelease")),
      field("values", &R::Values, omitempty, embeddedJSON, yamlKey("values")),
      field("infra", &R::Infra, omitempty, embeddedJSON, yamlKey("infra")),
      field("inject", &R::Inject, omitempty, embeddedJSON, yamlKey("inject")),
      field("sensitive_payload_leaves", &R::SensitivePayloadLeaves, omitempty, yamlKey("sensitivepayloadleaves")));
};

template <>
struct Fields<types::IRProvenance> {
  using R = types::IRProvenance;
  using CBOR = CanonicalCBOR;
  static constexpr auto list = fields(field("schema_version", &R::SchemaVersion, yamlKey("schemaversion")),
                                      field("compiler_version", &R::CompilerVersion, yamlKey("compilerversion")),
                                      field("aggregate_version", &R::AggregateVersion, yamlKey("aggregateversion")),
                                      field("manifest_version", &R::ManifestVersion, yamlKey("manifestversion")),
                                      field("release_version", &R::ReleaseVersion, yamlKey("releaseversion")));
};

template <>
struct Fields<types::IRSpec> {
  using R = types::IRSpec;
  using CBOR = CanonicalCBOR;
  static constexpr auto list =
      fields(field("nodes", &R::Nodes, yamlKey("nodes")), field("edges", &R::Edges, yamlKey("edges")),
             field("values_mapping", &R::ValuesMapping, yamlKey("valuesmapping")),
             field("infra_mapping", &R::InfraMapping, yamlKey("inframapping")),
             field("feature_values_mapping", &R::FeatureValuesMapping, yamlKey("featurevaluesmapping")),
             field("boundary_features", &R::BoundaryFeatures, omitempty, yamlKey("boundaryfeatures")),
             field("provenance", &R::Provenance, yamlKey("provenance")));
};

template <>
struct Fields<types::IRMetadata> {
  using R = types::IRMetadata;
  using CBOR = CanonicalCBOR;
  static constexpr auto list = fields(field("aggregate_name", &R::AggregateName, yamlKey("aggregatename")));
};

template <>
struct Fields<types::IRGraph> {
  using R = types::IRGraph;
  using CBOR = CanonicalCBOR;
  static constexpr auto list =
      fields(field("apiVersion", &R::APIVersion, yamlKey("apiversion")), field("kind", &R::Kind, yamlKey("kind")),
             field("metadata", &R::Metadata, yamlKey("metadata")), field("spec", &R::Spec, yamlKey("spec")));
};

}  // namespace vorlane::record
