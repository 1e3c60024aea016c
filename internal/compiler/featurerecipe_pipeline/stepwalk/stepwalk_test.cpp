#include "internal/compiler/featurerecipe_pipeline/stepwalk/stepwalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "internal/compiler/featurerecipe_pipeline/conditions.h"
#include "internal/wasm/gate.h"
#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "pkg/types/template_view.h"
#include "pkg/types/untyped.h"
#include "platform/base/base64.h"
#include "platform/record/json.h"
#include "platform/template/template.h"

namespace vorlane::compiler::featurerecipe_pipeline::stepwalk {
namespace stepwalk_test {

using types::Any;
using types::OrderedMap;
using types::PipelineStep;

// Templates run on the template engine over the context's JSON form, as the render stage shows
// it to authors.
Result<std::string> render(std::string_view name, std::string_view text, const types::TemplateContext& data) {
  std::string json;
  if (Error err = record::AppendJSON(json, data)) return std::unexpected(err);
  OrderedMap<Any> view;
  if (Error err = view.UnmarshalJSON(json)) return std::unexpected(err);
  tmpl::Template t{std::string(name)};
  if (Error err = t.Parse(text)) return std::unexpected(err);
  return t.Execute(types::TemplateValue(view));
}

JSONPatchOp patch(std::string scope, std::string key, std::string op, std::string path, std::string value = "") {
  JSONPatchOp p{std::move(scope), std::move(key), std::move(op), std::move(path), {}, ""};
  if (!value.empty()) p.Value.Value = *types::DecodePlainJSONNumberText(value);
  return p;
}

abi::Diagnostic diag(std::string severity, std::string message) {
  abi::Diagnostic d;
  d.Severity = std::move(severity);
  d.Message = std::move(message);
  return d;
}

Bytes encoded(const FRPStepOutput& out) { return *abi::EncodeCBOR(out); }

DocumentSet units() {
  DocumentSet set;
  set.Own.Set("deploy", Unit{"deploy", {'d'}, "application/yaml", {R"({"kind":"Deployment","spec":{"replicas":1}})"}});
  set.Own.Set("notes", Unit{"notes", {'n'}, "text/plain", {}});
  set.Host.Set("svc", Unit{"svc", {'s'}, "application/yaml", {R"({"kind":"Service"})"}});
  return set;
}

// An invoker that answers each step by its id, and records what it was handed.
struct scripted {
  std::map<std::string, Bytes> answers;
  std::map<std::string, OutputCheck> checks;
  std::vector<FRPStepInput> inputs;
  std::vector<OrderedMap<Any>> withs;

  StepInvoker invoker() {
    return [this](const os::Context&, const OrderedMap<Any>& with, std::span<const uint8_t> input,
                  const PipelineStep& step) -> Result<Invoked> {
      FRPStepInput in;
      if (Error err = abi::DecodeCBORStrict(input, in)) return std::unexpected(err);
      inputs.push_back(in);
      withs.push_back(with);
      auto it = answers.find(step.ID);
      if (it == answers.end()) return std::unexpected(Errorf("no answer for %q", step.ID));
      auto check = checks.find(step.ID);
      return Invoked{it->second, check == checks.end() ? OutputCheck() : check->second};
    };
  }
};

PipelineStep step(std::string id, bool optional = false, std::string when = "", std::string with = "") {
  return PipelineStep{std::move(id), "pipeline-step/p", "", std::move(with), optional, std::move(when)};
}

Result<WalkResult> walk(const std::vector<PipelineStep>& steps, scripted& s, types::TemplateContext& data,
                        const DocumentSet& set) {
  renderctx::RenderContext rc;
  rc.Boundary.Name = "edge";
  return Walk(os::Context(), steps, s.invoker(), data, render, set, rc);
}

TEST(StepWalk, NoStepsGivesACopyAndEmptiesSteps) {
  scripted s;
  types::TemplateContext data;
  data.Steps.Set("stale", types::StepOutput{});
  const DocumentSet set = units();
  auto r = walk({}, s, data, set);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Documents, set);
  EXPECT_EQ(data.Steps.Len(), 0u);
  EXPECT_TRUE(r->Diagnostics.empty());
}

TEST(StepWalk, WhenTruthTableAndIndices) {
  struct {
    std::string when;
    bool runs;
  } cases[] = {{"false", false}, {"0", false}, {"0.0", false}, {"  ", false}, {"{{ if false }}x{{ end }}", false},
               {"FALSE", false}, {"no", true},   {"off", true},   {"yes", true}, {"1", true}, {"True", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    scripted s;
    FRPStepOutput out;
    s.answers["first"] = encoded(out);
    s.answers["second"] = encoded(out);
    types::TemplateContext data;
    auto r = walk({step("first", false, c.when), step("second")}, s, data, units());
    ASSERT_TRUE(r) << r.error().Text();
    ASSERT_EQ(s.inputs.size(), c.runs ? 2u : 1u);
    // A skipped step still counts in the indices after it.
    EXPECT_EQ(s.inputs.back().StepIndex, 1);
    EXPECT_EQ(s.inputs.back().PrecedingSteps.size(), c.runs ? 1u : 0u);
  }
  scripted s;
  types::TemplateContext data;
  auto bad = walk({step("w", true, "{{ .nope | bogusfn }}")}, s, data, units());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(Is(bad.error(), ErrPipelineStepFailed()));
  EXPECT_TRUE(bad.error().Text().starts_with("pipeline step failed: step \"w\" (index 0) `when`: ")) << bad.error().Text();
}

TEST(StepWalk, PatchesOutputsSideEffectsAndLaterTemplates) {
  scripted s;
  FRPStepOutput first;
  first.Patches = {patch("own", "deploy", "replace", "/spec/replicas", "3"), patch("host", "svc", "add", "/port", "80")};
  first.Outputs.Set("flag", Any("go"));
  auto obj = std::make_shared<OrderedMap<Any>>();
  obj->Set("b", Any(types::NumberText{"1.50"}));
  obj->Set("a", Any(true));
  first.Outputs.Set("obj", Any(obj));
  first.Outputs.Set("none", Any());
  first.SideEffects.push_back({"emit_file", "", {}, SideEffectFile{"x.yaml", "k: v"}});
  first.Diagnostics.push_back(diag("info", "looked"));
  s.answers["first"] = encoded(first);
  FRPStepOutput second;
  second.Patches = {patch("own", "deploy", "add", "/spec/paused", "true")};
  s.answers["second"] = encoded(second);
  FRPStepOutput noid;
  noid.Outputs.Set("ignored", Any("x"));
  s.answers[""] = encoded(noid);

  types::TemplateContext data;
  const DocumentSet set = units();
  auto r = walk({step("first"), step("second", false, R"({{ eq .steps.first.outputs.flag "go" }})",
                                      "seen: '{{ .steps.first.outputs.obj }}'\nn: {{ .steps.first.outputs.none | printf \"%q\" }}"),
                 step("")},
                s, data, set);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Documents.Own.Find("deploy")->Tree.Text,
            R"({"kind":"Deployment","spec":{"replicas":3,"paused":true}})");
  EXPECT_EQ(r->Documents.Host.Find("svc")->Tree.Text, R"({"kind":"Service","port":80})");
  EXPECT_EQ(set, units());  // the caller's set is untouched
  ASSERT_EQ(r->Own.ByKey.Keys(), std::vector<std::string>{"deploy"});
  EXPECT_EQ(*r->Own.ByKey.Find("deploy"), (std::vector<JSONPatchOp>{first.Patches[0], second.Patches[0]}));
  EXPECT_EQ(r->Host.ByKey.Keys(), std::vector<std::string>{"svc"});
  ASSERT_EQ(r->SideEffects.size(), 1u);
  ASSERT_EQ(r->Diagnostics.size(), 1u);
  EXPECT_EQ(r->Diagnostics[0].Message, "looked");
  // An object output reads as its JSON text; a step without an id leaves no outputs.
  ASSERT_EQ(s.withs.size(), 3u);
  EXPECT_EQ(*s.withs[1].Find("seen"), Any(R"({"b":1.50,"a":true})"));
  EXPECT_EQ(*s.withs[1].Find("n"), Any(""));
  EXPECT_EQ(data.Steps.Keys(), std::vector<std::string>{"first"});
  // Later steps see the earlier patches and the steps that ran.
  EXPECT_EQ(s.inputs[1].Documents.Own.Find("deploy")->Tree.Text,
            R"({"kind":"Deployment","spec":{"replicas":3}})");
  ASSERT_EQ(s.inputs[2].PrecedingSteps.size(), 2u);
  EXPECT_EQ(s.inputs[2].PrecedingSteps[0], (PrecedingStep{0, "pipeline-step/p", first.SideEffects}));
  EXPECT_EQ(s.inputs[2].Context.Boundary.Name, "edge");
}

TEST(StepWalk, OptionalStepsRollBackAndWarn) {
  scripted s;
  FRPStepOutput halting;
  halting.Patches = {patch("own", "deploy", "add", "/x", "1")};
  halting.Diagnostics = {diag("info", "before"), diag("halt", "stop here")};
  halting.Outputs.Set("o", Any("v"));
  s.answers["halts"] = encoded(halting);
  FRPStepOutput thirdFails;
  thirdFails.Patches = {patch("own", "deploy", "add", "/a", "1"), patch("own", "deploy", "add", "/b", "2"),
                        patch("own", "deploy", "remove", "/nope")};
  thirdFails.Diagnostics = {diag("info", "i"), diag("warn", "w")};
  thirdFails.Outputs.Set("o", Any("v"));
  s.answers["patchfails"] = encoded(thirdFails);
  s.answers["after"] = encoded(FRPStepOutput{});

  types::TemplateContext data;
  auto r = walk({step("halts", true), step("patchfails", true), step("after")}, s, data, units());
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Documents, units());
  EXPECT_EQ(s.inputs[2].Documents, units());
  EXPECT_TRUE(s.inputs[2].PrecedingSteps.empty());
  EXPECT_EQ(data.Steps.Len(), 0u);
  ASSERT_EQ(r->Diagnostics.size(), 5u);
  EXPECT_EQ(r->Diagnostics[0].Message, "before");
  EXPECT_EQ(r->Diagnostics[1].Severity, "warn");
  EXPECT_EQ(r->Diagnostics[1].Code, "pipeline-step-skipped");
  EXPECT_EQ(r->Diagnostics[1].Message,
            R"(optional pipeline step "halts" skipped: pipeline step failed: step "halts" (index 0) error diagnostic: stop here)");
  EXPECT_EQ(r->Diagnostics[2].Message, "i");
  EXPECT_EQ(r->Diagnostics[3].Message, "w");
  EXPECT_EQ(r->Diagnostics[4].Message,
            R"(optional pipeline step "patchfails" skipped: step "patchfails" (index 1): pipeline step failed: )"
            R"(scope "own" key "deploy": jsonpatch: op 0 ("remove" "/nope"): cannot remove "nope": member does not exist)");
}

TEST(StepWalk, FailuresThatEndTheWalk) {
  FRPStepOutput fine;
  fine.Outputs.Set("o", Any("v"));
  FRPStepOutput badSeverity;
  badSeverity.Diagnostics = {diag("error", "x")};
  FRPStepOutput guestError;
  guestError.Error = "it broke";
  FRPStepOutput targetsOpaque;
  targetsOpaque.Patches = {patch("own", "notes", "add", "/x", "1")};
  struct {
    std::string name;
    bool optional;
    Bytes answer;
    OutputCheck check;
    std::vector<const errors::Identity*> conds;
    std::string prefix;
  } cases[] = {
      {"an output check's refusal, optional", true, encoded(fine),
       [](const OrderedMap<Any>&) { return Errorf("%w: bad outputs", Error(ErrPipelineContractViolation())); },
       {&ErrPipelineStepFailed(), &ErrPipelineContractViolation()}, R"(pipeline step failed: step "s" (index 0) invoke: )"},
      {"a severity outside the set, optional", true, encoded(badSeverity), {},
       {&ErrPipelineStepFailed(), &ErrPipelineContractViolation()}, R"(pipeline step failed: step "s" (index 0): plugin )"},
      {"a guest error", false, encoded(guestError), {}, {&ErrPipelineStepFailed()},
       R"(pipeline step failed: step "s" (index 0): call "step": )"},
      {"an undecodable answer", false, Bytes{0xff}, {}, {&ErrPipelineStepFailed()},
       R"(pipeline step failed: step "s" (index 0): call "step": )"},
      {"an opaque target", false, encoded(targetsOpaque), {}, {&ErrPipelineTargetOpaque()},
       R"(step "s" (index 0): pipeline patch targets an opaque)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted s;
    s.answers["s"] = c.answer;
    if (c.check) s.checks["s"] = c.check;
    types::TemplateContext data;
    const DocumentSet set = units();
    auto r = walk({step("s", c.optional)}, s, data, set);
    ASSERT_FALSE(r);
    for (const auto* cond : c.conds) EXPECT_TRUE(Is(r.error(), *cond)) << r.error().Text();
    EXPECT_TRUE(r.error().Text().starts_with(c.prefix)) << r.error().Text();
    EXPECT_EQ(set, units());
  }
  // The invoker's own failure, and a `with` that is no map.
  scripted s;
  types::TemplateContext data;
  auto r = walk({step("missing")}, s, data, units());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), R"(pipeline step failed: step "missing" (index 0) invoke: no answer for "missing")");
  r = walk({step("w", false, "", "- a list")}, s, data, units());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with(R"(pipeline step failed: step "w" (index 0) `with`: parse rendered `with` as a map: )"))
      << r.error().Text();
  // Outputs of the steps before a failure stay in Steps.
  s.answers["ok"] = encoded(fine);
  r = walk({step("ok"), step("missing")}, s, data, units());
  ASSERT_FALSE(r);
  EXPECT_EQ(data.Steps.Keys(), std::vector<std::string>{"ok"});
}

TEST(StepWalk, EvaluateWithThroughDecodesTheInput) {
  scripted s;
  s.answers["s"] = encoded(FRPStepOutput{});
  types::TemplateContext data;
  WithEvaluator ev = [](std::string_view name, std::string_view, const types::TemplateContext&, OrderedMap<Any>& target) {
    target.Set("name", Any(std::string(name)));
    return WithFailures{};
  };
  auto r = Walk(os::Context(), {step("s", false, "", "ignored")}, s.invoker(), data, render, units(), {},
                {EvaluateWithThrough(ev)});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*s.withs[0].Find("name"), Any("pipeline-step[s].with"));
  WithEvaluator failing = [](std::string_view, std::string_view, const types::TemplateContext&, OrderedMap<Any>&) {
    return WithFailures{nullptr, New("not a map")};
  };
  r = Walk(os::Context(), {step("s", false, "", "x")}, s.invoker(), data, render, units(), {},
           {EvaluateWithThrough(failing)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "pipeline step failed: step \"s\" (index 0) `with`: parse rendered `with` as a map: not a map");
}

// The step guest, called through the plug-in host's invocation gate. The guest has no describe
// export, so the record the gate checks against declares what the step names.
StepInvoker guestInvoker(std::shared_ptr<wasm::Plugin> plugin) {
  return [plugin](const os::Context& ctx, const OrderedMap<Any>&, std::span<const uint8_t> input,
                  const PipelineStep& step) -> Result<Invoked> {
    wasm::PluginDescriptor declared;
    wasm::PluginExport e;
    e.Name = wasm::AuthoredExportName(wasm::StepExport(), step.Function);
    declared.Exports.push_back(e);
    auto out = wasm::InvokeAuthoredExport(ctx, *plugin, wasm::StepExport(), step.Function, declared, input);
    if (!out) return std::unexpected(out.error());
    return Invoked{std::move(*out), {}};
  };
}

TEST(StepWalk, ARealGuestAnswersByItsWithInput) {
  wasm::PluginSpec spec;
  spec.Name = "stepguest";
  spec.Path = (std::filesystem::path(VORLANE_BINARY_DIR) / "guests-wasm" / "testdata" / "stepguest.wasm").string();
  auto loaded = wasm::Loader{}.Load(os::Context(), spec);
  ASSERT_TRUE(loaded) << loaded.error().Text();
  std::shared_ptr<wasm::Plugin> plugin(std::move(*loaded));

  FRPStepOutput answer;
  answer.Patches = {patch("own", "deploy", "replace", "/kind", R"("StatefulSet")")};
  answer.Diagnostics = {diag("warn", "from the guest")};
  const std::string b64 = base64::StdEncoding.EncodeToString(encoded(answer));
  types::TemplateContext data;
  auto r = Walk(os::Context(),
                {step("patcher", false, "", "answer: " + b64), step("echo", false, "", "echo: {{ .steps.patcher }}"),
                 step("reader", false, R"({{ eq .steps.echo.outputs.step_index "1" }})", "echo: '{{ .steps.echo.outputs.echo }}'"),
                 step("trap", true, "", "trap: true")},
                guestInvoker(plugin), data, render, units(), {});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Documents.Own.Find("deploy")->Tree.Text, R"({"kind":"StatefulSet","spec":{"replicas":1}})");
  EXPECT_EQ(data.Steps.Keys(), (std::vector<std::string>{"echo", "reader"}));
  EXPECT_EQ(*data.Steps.Find("reader")->Outputs.Find("step_index"), "2");
  EXPECT_EQ(*data.Steps.Find("reader")->Outputs.Find("echo"), "<no value>");
  ASSERT_EQ(r->Diagnostics.size(), 2u);
  EXPECT_EQ(r->Diagnostics[0].Message, "from the guest");
  EXPECT_EQ(r->Diagnostics[1].Code, "pipeline-step-skipped");
  EXPECT_TRUE(r->Diagnostics[1].Message.starts_with(R"(optional pipeline step "trap" skipped: pipeline step failed: step "trap" (index 3) invoke: )"))
      << r->Diagnostics[1].Message;
}

}  // namespace stepwalk_test
}  // namespace vorlane::compiler::featurerecipe_pipeline::stepwalk
