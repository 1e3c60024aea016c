#pragma once

// The records of one pipeline step's exchange with its plug-in: the host's FRPStepInput (the
// keyed document set, the step's own input, the render context, its position and the steps run
// before it) and the guest's FRPStepOutput (patches, side effects, diagnostics, outputs and a
// failure text), with the records they nest. Each has the JSON and canonical CBOR forms of the
// plug-in records' convention (pkg/abi/codec.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/compiler/renderctx/renderctx.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/records.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/types.h"

namespace vorlane::compiler::featurerecipe_pipeline {

// One addressable piece of rendered output. Only a unit with a tree can be patched.
struct Unit {
  std::string Token;
  ::vorlane::Bytes Bytes;
  std::string MediaType;
  abi::RawJSON Tree;
  bool Structured() const { return !Tree.Text.empty(); }
  friend bool operator==(const Unit&, const Unit&) = default;
};

// The units a step sees, by scope, each map keyed by unit token in the order the files were
// carved.
struct DocumentSet {
  types::OrderedMap<Unit> Own;
  types::OrderedMap<Unit> Host;
  friend bool operator==(const DocumentSet&, const DocumentSet&) = default;
};

inline constexpr std::string_view kScopeOwn = "own";
inline constexpr std::string_view kScopeHost = "host";

// One RFC 6902 operation against the unit with token Key in scope Scope.
struct JSONPatchOp {
  std::string Scope;
  std::string Key;
  std::string Op;
  std::string Path;
  abi::JSONValue Value;
  std::string From;
  friend bool operator==(const JSONPatchOp&, const JSONPatchOp&) = default;
};

struct SideEffectFile {
  std::string Path;
  std::string Content;
  friend bool operator==(const SideEffectFile&, const SideEffectFile&) = default;
};

// A document or file a step emits.
struct SideEffect {
  std::string Kind;   // emit_crd or emit_file
  std::string Scope;  // host sends it to the host component's set
  abi::RawJSON Crd;
  std::optional<SideEffectFile> File;
  friend bool operator==(const SideEffect&, const SideEffect&) = default;
};

// A step that ran before the current one.
struct PrecedingStep {
  int64_t Index = 0;
  std::string PluginURI;
  std::vector<SideEffect> SideEffects;
  friend bool operator==(const PrecedingStep&, const PrecedingStep&) = default;
};

struct FRPStepInput {
  DocumentSet Documents;
  types::OrderedMap<types::Any> StepInput;
  renderctx::RenderContext Context;
  int64_t StepIndex = 0;
  std::vector<PrecedingStep> PrecedingSteps;
  friend bool operator==(const FRPStepInput&, const FRPStepInput&) = default;
};

struct FRPStepOutput {
  std::vector<JSONPatchOp> Patches;
  std::vector<SideEffect> SideEffects;
  std::vector<abi::Diagnostic> Diagnostics;
  types::OrderedMap<types::Any> Outputs;
  std::string Error;
  friend bool operator==(const FRPStepOutput&, const FRPStepOutput&) = default;
};

}  // namespace vorlane::compiler::featurerecipe_pipeline

namespace vorlane::record {

template <>
struct Fields<compiler::featurerecipe_pipeline::Unit> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::Unit;
  static constexpr auto list = fields(field("token", &R::Token), field("bytes", &R::Bytes, omitempty),
                                      field("media_type", &R::MediaType, omitempty),
                                      field("tree", &R::Tree, omitempty));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::DocumentSet> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::DocumentSet;
  static constexpr auto list = fields(field("own", &R::Own), field("host", &R::Host, omitempty));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::JSONPatchOp> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::JSONPatchOp;
  static constexpr auto list = fields(field("scope", &R::Scope), field("key", &R::Key), field("op", &R::Op),
                                      field("path", &R::Path), field("value", &R::Value, omitempty),
                                      field("from", &R::From, omitempty));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::SideEffectFile> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::SideEffectFile;
  static constexpr auto list = fields(field("path", &R::Path), field("content", &R::Content));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::SideEffect> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::SideEffect;
  static constexpr auto list = fields(field("kind", &R::Kind), field("scope", &R::Scope, omitempty),
                                      field("crd", &R::Crd, omitempty), field("file", &R::File, omitempty));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::PrecedingStep> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::PrecedingStep;
  static constexpr auto list = fields(field("index", &R::Index), field("plugin_uri", &R::PluginURI),
                                      field("side_effects", &R::SideEffects, omitempty));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::FRPStepInput> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::FRPStepInput;
  static constexpr auto list = fields(field("documents", &R::Documents),
                                      field("step_input", &R::StepInput, omitempty),
                                      field("context", &R::Context, embeddedJSON),
                                      field("step_index", &R::StepIndex),
                                      field("preceding_steps", &R::PrecedingSteps, omitempty));
};

template <>
struct Fields<compiler::featurerecipe_pipeline::FRPStepOutput> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::FRPStepOutput;
  static constexpr auto list = fields(field("patches", &R::Patches, omitempty),
                                      field("side_effects", &R::SideEffects, omitempty),
                                      field("diagnostics", &R::Diagnostics, omitempty),
                                      field("outputs", &R::Outputs, omitempty), field("error", &R::Error, omitempty));
};

}  // namespace vorlane::record

// The records, for code that does the same to each (instantiation, tests).
#define VORLANE_FRP_RECORDS(X)                                                                   \
  X(compiler::featurerecipe_pipeline::Unit) X(compiler::featurerecipe_pipeline::DocumentSet)     \
  X(compiler::featurerecipe_pipeline::JSONPatchOp) X(compiler::featurerecipe_pipeline::SideEffectFile) \
  X(compiler::featurerecipe_pipeline::SideEffect) X(compiler::featurerecipe_pipeline::PrecedingStep) \
  X(compiler::featurerecipe_pipeline::FRPStepInput) X(compiler::featurerecipe_pipeline::FRPStepOutput)

namespace vorlane::abi {
VORLANE_FRP_RECORDS(VORLANE_ABI_EXTERN)
}  // namespace vorlane::abi
