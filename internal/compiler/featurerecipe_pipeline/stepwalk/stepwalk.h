#pragma once

// The walk of a recipe's or feature recipe's pipeline over the units a node rendered: each step
// in turn, unless its `when` renders false, gets the whole document set with its rendered `with`
// input, and answers patches, side effects, diagnostics and outputs. The walk applies the
// patches, lets later steps' templates read earlier steps' outputs (.steps.<id>.outputs), and
// hands back the patched set with the operations applied, grouped by unit. The caller's set is
// never changed; a failed step leaves the working set as it was before it, and an optional one
// is skipped with a warning unless it broke its contract (E0009).

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/featurerecipe_pipeline/apply.h"
#include "internal/compiler/featurerecipe_pipeline/records.h"
#include "internal/compiler/renderctx/renderctx.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/recipe.h"
#include "pkg/types/templatecontext.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::compiler::featurerecipe_pipeline::stepwalk {

// Renders a template (name, text) over the data.
using TemplateEvaluator =
    std::function<Result<std::string>(std::string_view name, std::string_view text, const types::TemplateContext& data)>;

// The two failures of a decoding evaluation, each possibly absent.
struct WithFailures {
  Error Evaluation;
  Error Decoding;
};
// Renders a template and decodes the result into target.
using WithEvaluator = std::function<WithFailures(std::string_view name, std::string_view text,
                                                 const types::TemplateContext& data, types::OrderedMap<types::Any>& target)>;

struct walkOptions {
  WithEvaluator evalWith;
};
using WalkOption = std::function<void(walkOptions&)>;
// The `with` templates are rendered and decoded by evaluator instead of being rendered and read
// as YAML.
WalkOption EvaluateWithThrough(WithEvaluator evaluator);

// Checks a step's decoded outputs; may be absent.
using OutputCheck = std::function<Error(const types::OrderedMap<types::Any>& outputs)>;
struct Invoked {
  Bytes Output;
  OutputCheck Check;
};
// Runs the step's plug-in export on the encoded input; the with map is the step's evaluated input.
using StepInvoker = std::function<Result<Invoked>(const os::Context& ctx, const types::OrderedMap<types::Any>& with,
                                                  std::span<const uint8_t> input, const types::PipelineStep& step)>;

// The operations applied to each unit, by unit key, in the order applied.
struct AppliedOps {
  types::OrderedMap<std::vector<JSONPatchOp>> ByKey;
  void record(const JSONPatchOp& op);
  friend bool operator==(const AppliedOps&, const AppliedOps&) = default;
};

struct WalkResult {
  DocumentSet Documents;
  std::vector<SideEffect> SideEffects;
  std::vector<abi::Diagnostic> Diagnostics;
  AppliedOps Own;
  AppliedOps Host;
};

// Runs the steps in order over a copy of documents. data.Steps is emptied first and gains the
// outputs of every succeeding step with an id (it is not rolled back on failure). On an error
// the result is empty.
Result<WalkResult> Walk(const os::Context& ctx, const std::vector<types::PipelineStep>& steps,
                        const StepInvoker& invoker, types::TemplateContext& data, const TemplateEvaluator& evaluate,
                        const DocumentSet& documents, const renderctx::RenderContext& context,
                        const std::vector<WalkOption>& options = {});

// A copy sharing nothing with the given set: both maps with the same keys in the same order,
// every unit's bytes and tree copied.
DocumentSet snapshotDocumentSet(const DocumentSet& set);

// An output as the text later templates read: none gives "", objects and lists their compact
// JSON, strings themselves, numbers their JSON text, booleans "true" or "false".
Result<std::string> stringifyStepOutput(const types::Any& v);

}  // namespace vorlane::compiler::featurerecipe_pipeline::stepwalk
