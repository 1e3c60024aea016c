#include "internal/compiler/featurerecipe_pipeline/stepwalk/stepwalk.h"

#include <optional>
#include <utility>

#include "internal/compiler/featurerecipe_pipeline/conditions.h"
#include "internal/wasm/guestoutput.h"
#include "internal/wasm/host.h"
#include "pkg/truthy/truthy.h"
#include "platform/base/fmt.h"
#include "platform/record/yaml.h"

namespace vorlane::compiler::featurerecipe_pipeline::stepwalk {

namespace {

using types::Any;
using types::OrderedMap;

// What one step answered.
struct stepAnswer {
  std::vector<SideEffect> sideEffects;
  std::vector<abi::Diagnostic> diagnostics;
  std::vector<JSONPatchOp> patches;
  OrderedMap<Any> outputs;
};

// A failed step, with the diagnostics it returned when they are the walk's to keep.
struct stepFailure {
  Error err;
  std::vector<abi::Diagnostic> diagnostics;
};

Error stepError(std::string_view where, const types::PipelineStep& step, size_t i, const Error& cause) {
  return Errorf("%w: step %q (index %d)%s: %w", Error(ErrPipelineStepFailed()), step.ID, i, where, cause);
}

Bytes cloneBytes(const Bytes& b) { return Bytes(b.begin(), b.end()); }

OrderedMap<Unit> cloneUnitMap(const OrderedMap<Unit>& m) {
  OrderedMap<Unit> out;
  for (const std::string& k : m.KeyList()) {
    const Unit& u = *m.Find(k);
    out.Set(k, Unit{u.Token, cloneBytes(u.Bytes), u.MediaType, abi::RawJSON{std::string(u.Tree.Text)}});
  }
  return out;
}

Result<bool> stepEnabled(const types::PipelineStep& step, size_t i, types::TemplateContext& data,
                         const TemplateEvaluator& evaluate) {
  if (step.When.empty()) return true;
  auto text = evaluate(Sprintf("pipeline-step[%s].when", step.ID), step.When, data);
  if (!text) return std::unexpected(stepError(" `when`", step, i, text.error()));
  return truthy::Bool(*text);
}

Result<OrderedMap<Any>> evalWith(const types::PipelineStep& step, types::TemplateContext& data,
                                 const TemplateEvaluator& evaluate, const walkOptions& opts) {
  OrderedMap<Any> with;
  if (step.With.empty()) return with;
  const std::string name = Sprintf("pipeline-step[%s].with", step.ID);
  if (opts.evalWith) {
    WithFailures f = opts.evalWith(name, step.With, data, with);
    if (f.Evaluation) return std::unexpected(f.Evaluation);
    if (f.Decoding) return std::unexpected(Errorf("parse rendered `with` as a map: %w", f.Decoding));
    return with;
  }
  auto text = evaluate(name, step.With, data);
  if (!text) return std::unexpected(text.error());
  if (Error err = record::UnmarshalYAML(*text, with)) {
    return std::unexpected(Errorf("parse rendered `with` as a map: %w", err));
  }
  return with;
}

Result<OrderedMap<std::string>> toStepOutput(const OrderedMap<Any>& outputs) {
  OrderedMap<std::string> out;
  for (const std::string& k : outputs.KeyList()) {
    auto text = stringifyStepOutput(*outputs.Find(k));
    if (!text) return std::unexpected(text.error());
    out.Set(k, std::move(*text));
  }
  return out;
}

std::expected<stepAnswer, stepFailure> runStep(const os::Context& ctx, const types::PipelineStep& step, size_t i,
                                               DocumentSet& working, const std::vector<PrecedingStep>& preceding,
                                               types::TemplateContext& data, const StepInvoker& invoker,
                                               const TemplateEvaluator& evaluate, const renderctx::RenderContext& rc,
                                               const walkOptions& opts) {
  auto fail = [](Error err, std::vector<abi::Diagnostic> diags = {}) {
    return std::unexpected(stepFailure{std::move(err), std::move(diags)});
  };
  auto with = evalWith(step, data, evaluate, opts);
  if (!with) return fail(stepError(" `with`", step, i, with.error()));

  FRPStepInput in;
  in.Documents = working;
  in.StepInput = *with;
  in.Context = rc;
  in.StepIndex = static_cast<int64_t>(i);
  in.PrecedingSteps = preceding;
  Bytes encoded;
  if (Error err = abi::appendCBOR(encoded, in)) return fail(stepError(" marshal input", step, i, err));

  auto invoked = invoker(ctx, *with, encoded, step);
  if (!invoked) return fail(stepError(" invoke", step, i, invoked.error()));

  const std::string exportName = wasm::AuthoredExportName(wasm::StepExport(), step.Function);
  FRPStepOutput out;
  if (Error err = wasm::DecodeGuestOutputCBOR(exportName, invoked->Output, out)) return fail(stepError("", step, i, err));
  if (invoked->Check) {
    if (Error err = invoked->Check(out.Outputs)) return fail(stepError(" invoke", step, i, err));
  }
  if (Error err = wasm::GuestReturnedError(step.Plugin, exportName, out.Error, "", "")) {
    return fail(stepError("", step, i, err));
  }
  if (Error err = wasm::GuestDiagnosticSeverities(step.Plugin, exportName, out.Diagnostics)) {
    return fail(Errorf("%w: step %q (index %d): %w: %w", Error(ErrPipelineStepFailed()), step.ID, i, err,
                       Error(ErrPipelineContractViolation())));
  }
  for (const abi::Diagnostic& d : out.Diagnostics) {
    if (d.Severity == "halt") {
      return fail(Errorf("%w: step %q (index %d) error diagnostic: %s", Error(ErrPipelineStepFailed()), step.ID, i,
                         d.Message),
                  std::move(out.Diagnostics));
    }
  }
  if (Error err = ApplyPatches(working, out.Patches)) {
    return fail(Errorf("step %q (index %d): %w", step.ID, i, err), std::move(out.Diagnostics));
  }
  return stepAnswer{std::move(out.SideEffects), std::move(out.Diagnostics), std::move(out.Patches),
                    std::move(out.Outputs)};
}

}  // namespace

WalkOption EvaluateWithThrough(WithEvaluator evaluator) {
  return [evaluator = std::move(evaluator)](walkOptions& o) { o.evalWith = evaluator; };
}

void AppliedOps::record(const JSONPatchOp& op) {
  if (std::vector<JSONPatchOp>* list = ByKey.Find(op.Key)) {
    list->push_back(op);
    return;
  }
  ByKey.Set(op.Key, {op});
}

DocumentSet snapshotDocumentSet(const DocumentSet& set) { return {cloneUnitMap(set.Own), cloneUnitMap(set.Host)}; }

Result<std::string> stringifyStepOutput(const Any& v) {
  switch (v.GetKind()) {
    case Any::Kind::kAbsent: return std::string();
    case Any::Kind::kText: return *v.As<std::string>();
    case Any::Kind::kNumberText: return v.As<types::NumberText>()->Text;
    case Any::Kind::kBool: return std::string(*v.As<bool>() ? "true" : "false");
    default: return types::MarshalJSONAny(v);
  }
}

Result<WalkResult> Walk(const os::Context& ctx, const std::vector<types::PipelineStep>& steps,
                        const StepInvoker& invoker, types::TemplateContext& data, const TemplateEvaluator& evaluate,
                        const DocumentSet& documents, const renderctx::RenderContext& context,
                        const std::vector<WalkOption>& options) {
  walkOptions opts;
  for (const WalkOption& o : options) o(opts);
  WalkResult result;
  result.Documents = snapshotDocumentSet(documents);
  data.Steps = {};
  std::vector<PrecedingStep> preceding;
  for (size_t i = 0; i < steps.size(); ++i) {
    const types::PipelineStep& step = steps[i];
    auto enabled = stepEnabled(step, i, data, evaluate);
    if (!enabled) return std::unexpected(enabled.error());
    if (!*enabled) continue;
    DocumentSet snapshot = snapshotDocumentSet(result.Documents);
    auto answer = runStep(ctx, step, i, result.Documents, preceding, data, invoker, evaluate, context, opts);
    const std::vector<abi::Diagnostic>& diags = answer ? answer->diagnostics : answer.error().diagnostics;
    for (const abi::Diagnostic& d : diags) {
      if (d.Severity != "halt") result.Diagnostics.push_back(d);
    }
    if (!answer) {
      result.Documents = std::move(snapshot);
      const Error& err = answer.error().err;
      if (!step.Optional || Is(err, ErrPipelineContractViolation())) return std::unexpected(err);
      abi::Diagnostic skipped;
      skipped.Severity = "warn";
      skipped.Code = "pipeline-step-skipped";
      skipped.Message = Sprintf("optional pipeline step %q skipped: %v", step.ID, err);
      result.Diagnostics.push_back(std::move(skipped));
      continue;
    }
    for (const JSONPatchOp& op : answer->patches) {
      if (op.Scope == kScopeHost) result.Host.record(op);
      else result.Own.record(op);
    }
    result.SideEffects.insert(result.SideEffects.end(), answer->sideEffects.begin(), answer->sideEffects.end());
    preceding.push_back(PrecedingStep{static_cast<int64_t>(i), step.Plugin, answer->sideEffects});
    if (!step.ID.empty() && answer->outputs.Len() > 0) {
      auto outputs = toStepOutput(answer->outputs);
      if (!outputs) return std::unexpected(stepError(" record outputs", step, i, outputs.error()));
      data.Steps.Set(step.ID, types::StepOutput{std::move(*outputs)});
    }
  }
  return result;
}

}  // namespace vorlane::compiler::featurerecipe_pipeline::stepwalk
