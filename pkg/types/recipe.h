#pragma once

// The Recipe and FeatureRecipe records: an operator's implementation of one component or Feature
// type for one provider capability. Both are read and written field by field; their sub-records
// (values mappings, workload templates, artifacts) bring their own codecs. The two specs hold
// their fields in different orders: a FeatureRecipe's locals and provides come before its source.

#include <map>
#include <string>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/entity.h"
#include "pkg/types/importable.h"
#include "pkg/types/manifest.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/untyped.h"
#include "pkg/types/workload.h"
#include "platform/record/fields.h"

namespace vorlane::types {

// One unit of the source's rendered output to leave out; every field is a template.
struct OmitEntry {
  std::string Kind;
  std::string Name;
  std::string Namespace;
  std::string Subchart;
  std::string When;
  friend bool operator==(const OmitEntry&, const OmitEntry&) = default;
};

// One step run over the rendered document set.
struct PipelineStep {
  std::string ID;
  std::string Plugin;  // "<pluginType>/<name>", optionally pinned
  std::string Function;
  std::string With;
  bool Optional = false;
  std::string When;
  friend bool operator==(const PipelineStep&, const PipelineStep&) = default;
};

// Files a Recipe contributes to its boundary's shared output.
struct RecipeSpecBoundary {
  OrderedMap<ArtifactEntry> Artifacts;  // always written
  friend bool operator==(const RecipeSpecBoundary&, const RecipeSpecBoundary&) = default;
};

struct RecipeSpec {
  std::string Capability;
  std::string Implements;
  Any Source;  // text, or a plain map whose keys the provider defines
  OrderedMap<std::string> Locals;
  OrderedMap<std::string> Provides;  // numbers and true/false read as their text
  types::ValuesMapping ValuesMapping;
  WorkloadTemplate Workload;
  OrderedMap<ArtifactEntry> Artifacts;
  std::vector<OmitEntry> Omits;
  std::optional<RecipeSpecBoundary> Boundary;
  std::map<std::string, std::string> OutputLabels;  // keeps no order
  std::vector<std::string> OutputComponentLabels;
  std::vector<PipelineStep> Pipeline;
  OrderedMap<std::string> Assertions;
  friend bool operator==(const RecipeSpec&, const RecipeSpec&) = default;
};

struct Recipe {
  std::string APIVersion;
  std::string Kind;
  RecipeMetadata Metadata;
  RecipeSpec Spec;
  friend bool operator==(const Recipe&, const Recipe&) = default;
};

struct FeatureRecipeSpec {
  std::string Capability;
  std::string Implements;
  OrderedMap<std::string> Locals;
  OrderedMap<std::string> Provides;
  Any Source;
  types::ValuesMapping ValuesMapping;
  WorkloadTemplate Workload;
  OrderedMap<ArtifactEntry> Artifacts;
  std::vector<OmitEntry> Omits;
  std::string InjectMapping;
  std::vector<PipelineStep> Pipeline;
  std::string ExecutionScope;  // "component" (also when empty) or "boundary"
  bool ReadsCallerRenderFacts = false;
  bool ReadsTargetRenderFacts = false;
  OrderedMap<std::string> Assertions;
  friend bool operator==(const FeatureRecipeSpec&, const FeatureRecipeSpec&) = default;
};

struct FeatureRecipe {
  std::string APIVersion;
  std::string Kind;
  FeatureRecipeMetadata Metadata;
  FeatureRecipeSpec Spec;
  friend bool operator==(const FeatureRecipe&, const FeatureRecipe&) = default;
};

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::OmitEntry> {
  using R = types::OmitEntry;
  static constexpr auto list =
      fields(field("kind", &R::Kind), field("name", &R::Name), field("namespace", &R::Namespace, omitempty),
             field("subchart", &R::Subchart, omitempty), field("when", &R::When, omitempty));
};

template <>
struct Fields<types::PipelineStep> {
  using R = types::PipelineStep;
  static constexpr auto list = fields(field("id", &R::ID), field("plugin", &R::Plugin),
                                      field("function", &R::Function), field("with", &R::With, omitempty),
                                      field("optional", &R::Optional, omitempty), field("when", &R::When, omitempty));
};

template <>
struct Fields<types::RecipeSpecBoundary> {
  static constexpr auto list = fields(field("artifacts", &types::RecipeSpecBoundary::Artifacts, always));
};

template <>
struct Fields<types::RecipeSpec> {
  using R = types::RecipeSpec;
  static constexpr auto list = fields(
      field("capability", &R::Capability), field("implements", &R::Implements),
      field("source", &R::Source, omitempty, codec<types::UntypedCodec>), field("locals", &R::Locals, omitempty),
      field("provides", &R::Provides, omitempty), field("valuesMapping", &R::ValuesMapping, omitempty),
      field("workload", &R::Workload, omitempty), field("artifacts", &R::Artifacts, omitempty),
      field("omits", &R::Omits, omitempty), field("boundary", &R::Boundary, omitempty),
      field("outputLabels", &R::OutputLabels, omitempty),
      field("outputComponentLabels", &R::OutputComponentLabels, omitempty),
      field("pipeline", &R::Pipeline, omitempty), field("assertions", &R::Assertions, omitempty));
};

template <>
struct Fields<types::Recipe> {
  using R = types::Recipe;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

template <>
struct Fields<types::FeatureRecipeSpec> {
  using R = types::FeatureRecipeSpec;
  static constexpr auto list = fields(
      field("capability", &R::Capability), field("implements", &R::Implements),
      field("locals", &R::Locals, omitempty), field("provides", &R::Provides, omitempty),
      field("source", &R::Source, omitempty, codec<types::UntypedCodec>),
      field("valuesMapping", &R::ValuesMapping, omitempty), field("workload", &R::Workload, omitempty),
      field("artifacts", &R::Artifacts, omitempty), field("omits", &R::Omits, omitempty),
      field("injectMapping", &R::InjectMapping, omitempty), field("pipeline", &R::Pipeline, omitempty),
      field("executionScope", &R::ExecutionScope, omitempty),
      field("readsCallerRenderFacts", &R::ReadsCallerRenderFacts, omitempty),
      field("readsTargetRenderFacts", &R::ReadsTargetRenderFacts, omitempty),
      field("assertions", &R::Assertions, omitempty));
};

template <>
struct Fields<types::FeatureRecipe> {
  using R = types::FeatureRecipe;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

}  // namespace vorlane::record
