#include "internal/compiler/constraint/traversals.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>

#include "internal/compiler/constraint/constraint_internal.h"
#include "internal/compiler/constraint/views_internal.h"
#include "pkg/errors/errors.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& traversalProbe() {
  static const errors::Identity id =
      errors::Register("test-constraint-traversal-probe", "the stage coordinate was probed", "E9606", "", 1, "");
  return id;
}

// Empty views of every compiled stage, chained as the stages chain them. The traversals never
// ask a view for a fact; the rules here do not either.
#define VORLANE_TEST_EMPTY(name, args, result) \
  VORLANE_CF_PLAIN result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override { return result{}; }
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, VORLANE_CF_LAYER, VORLANE_TEST_EMPTY, (name, args, result))

class emptyNormalizedView final : public NormalizedViewBase {
 public:
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

#define VORLANE_CF_LAYER Topology
class emptyTopologyView final : public TopologyViewForwardingBase {
 public:
  using TopologyViewForwardingBase::TopologyViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Graph
class emptyGraphView final : public GraphViewForwardingBase {
 public:
  using GraphViewForwardingBase::GraphViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Described
class emptyDescribedView final : public DescribedViewForwardingBase {
 public:
  using DescribedViewForwardingBase::DescribedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Hydrated
class emptyHydratedView final : public HydratedViewForwardingBase {
 public:
  using HydratedViewForwardingBase::HydratedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Emitted
class emptyEmittedView final : public EmittedViewForwardingBase {
 public:
  using EmittedViewForwardingBase::EmittedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Dispatched
class emptyDispatchedView final : public DispatchedViewForwardingBase {
 public:
  using DispatchedViewForwardingBase::DispatchedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Rendered
class emptyRenderedView final : public RenderedViewForwardingBase {
 public:
  using RenderedViewForwardingBase::RenderedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#undef FACT
#undef VORLANE_TEST_EMPTY

// One view of each stage, built once.
struct stageViews {
  std::shared_ptr<const emptyNormalizedView> normalized = std::make_shared<emptyNormalizedView>();
  std::shared_ptr<const emptyTopologyView> topology = std::make_shared<emptyTopologyView>(normalized);
  std::shared_ptr<const emptyGraphView> graph = std::make_shared<emptyGraphView>(topology);
  std::shared_ptr<const emptyDescribedView> described = std::make_shared<emptyDescribedView>(graph);
  std::shared_ptr<const emptyHydratedView> hydrated = std::make_shared<emptyHydratedView>(described);
  std::shared_ptr<const emptyEmittedView> emitted = std::make_shared<emptyEmittedView>(hydrated);
  std::shared_ptr<const emptyDispatchedView> dispatched = std::make_shared<emptyDispatchedView>(emitted);
  std::shared_ptr<const emptyRenderedView> rendered = std::make_shared<emptyRenderedView>(dispatched);
};

const stageViews& views() {
  static const stageViews v;
  return v;
}

// A stage's coordinate set that answers every enumerator but AttachmentSiteEnumerator from fixed
// answers, keyed by the call as it is logged ("Op(a,b)"), and logs every call in order. A call
// without an answer gets an empty one.
struct recorderRoot {};
#define VORLANE_CF_SAME_AttachmentSiteEnumerator_AttachmentSiteEnumerator ~, ~
#define VORLANE_TEST_BASE(interface) public interface,
#define SUBJECT_KIND(...)
#define ENUMERATOR(interface, operation, parameters, result) \
  VORLANE_CF_UNLESS_SAME(interface, AttachmentSiteEnumerator, VORLANE_TEST_BASE, (interface))
class recordingStage :
#include "internal/compiler/constraint/framework.def"
    public recorderRoot {
#undef ENUMERATOR
#undef VORLANE_TEST_BASE
 public:
  explicit recordingStage(std::vector<std::string>& log) : log_(&log) {}

  // Sets the answer to the call logged as key.
  template <class R>
  void answer(const std::string& key, R value) {
    answers_[key] = std::move(value);
  }

#define VORLANE_TEST_PARAM(name) const std::string& name
#define VORLANE_TEST_ARG(name) name
#define VORLANE_TEST_ANSWER(interface, operation, parameters, result)                                    \
  result operation(VORLANE_CF_JOIN(VORLANE_TEST_PARAM, parameters)) const override {                     \
    return reply<result>(#operation, std::vector<std::string>{VORLANE_CF_JOIN(VORLANE_TEST_ARG, parameters)}); \
  }
#define ENUMERATOR(interface, operation, parameters, result) \
  VORLANE_CF_UNLESS_SAME(interface, AttachmentSiteEnumerator, VORLANE_TEST_ANSWER, (interface, operation, parameters, result))
#include "internal/compiler/constraint/framework.def"
#undef ENUMERATOR
#undef VORLANE_TEST_ANSWER

 protected:
  template <class R>
  R reply(const std::string& operation, const std::vector<std::string>& args) const {
    std::string key = operation + "(";
    for (size_t i = 0; i < args.size(); ++i) key += (i ? "," : "") + args[i];
    key += ")";
    log_->push_back(key);
    auto it = answers_.find(key);
    if (it == answers_.end()) return R{};
    return std::any_cast<R>(it->second);
  }

 private:
  std::vector<std::string>* log_;
  std::map<std::string, std::any> answers_;
};
#undef SUBJECT_KIND

// The same stage, knowing where its slots and attachments are written.
class recordingStageWithSites final : public recordingStage, public AttachmentSiteEnumerator {
 public:
  using recordingStage::recordingStage;

  std::optional<constraint::AttachmentSite> AttachmentSite(const std::string& node,
                                                           const std::string& attachment) const override {
    return reply<std::optional<constraint::AttachmentSite>>("AttachmentSite", {node, attachment});
  }
};

// What the rules record: every subject they are given (kept, as a rule may keep them) and the
// calls in the shared log.
struct ruleRecord {
  std::vector<std::string>& log;
  std::vector<std::shared_ptr<const Subject>> kept;
};

// Logs "rule " and the coordinates, keeps the subject and objects once, with the coordinates as
// the detail. Kept out of the per-kind rules, which only describe their subject.
std::vector<Objection> recordSubject(ruleRecord& record, std::string coordinates,
                                     std::shared_ptr<const Subject> subject) {
  record.log.push_back("rule " + coordinates);
  std::vector<Objection> out{subject->Raise(traversalProbe(), {std::move(coordinates)})};
  record.kept.push_back(std::move(subject));
  return out;
}

// A rule over V and S that records each subject it is given.
template <class V, class S>
Check<V, S> recordingRule(ruleRecord& record, std::string (*describe)(const S&)) {
  return Check<V, S>{traversalProbe(), kSeverityFatal, "",
                     [&record, describe](const V&, std::shared_ptr<const S> s) {
                       return recordSubject(record, describe(*s), s);
                     }};
}

// A cancellation check that logs "check" and fails with err on the failAt-th consultation
// (never when failAt is 0).
Cancellation countingCheck(std::vector<std::string>& log, int failAt, Error err) {
  auto count = std::make_shared<int>(0);
  return Cancellation([&log, failAt, err, count]() -> Error {
    log.push_back("check");
    return ++*count == failAt ? err : Error();
  });
}

NodeInstance node(std::string id, std::string file = "agg.yaml", std::string name = "", std::string subsystem = "",
                  bool synthesized = false) {
  if (name.empty()) name = id;
  return NodeInstance{std::move(id), std::move(file), std::move(name), std::move(subsystem), synthesized};
}

std::vector<AuthoredCoordinate> coords(std::vector<std::string> values, const std::string& file = "r.yaml") {
  std::vector<AuthoredCoordinate> out;
  for (std::string& v : values) out.push_back({std::move(v), file});
  return out;
}

using texts = std::vector<std::string>;

// --- Call protocol ------------------------------------------------------------------------------

struct protocolCase {
  std::string name;
  // Sets the answers of the stage and runs the traversal.
  Objections (*run)(recordingStage&, ruleRecord&);
  texts want;
};

// Every node traversal over two nodes: n1 with a repeated coordinate x, n2 with none.
std::vector<protocolCase> nodeProtocolCases() {
  static constexpr auto two = [](recordingStage& st) { st.answer("Nodes()", std::vector<NodeInstance>{node("n1"), node("n2")}); };
  std::vector<protocolCase> cases;
  auto add = [&](std::string name, Objections (*run)(recordingStage&, ruleRecord&), texts want) {
    cases.push_back({std::move(name), std::move(run), std::move(want)});
  };
  auto items = [](const std::string& op) { return texts{"Nodes()", "check", op + "(n1)", "rule n1/x", "rule n1/x", "check", op + "(n2)"}; };

  add("nodes", [](recordingStage& st, ruleRecord& r) {
        two(st);
        return RunOnNodes<NormalizedView>(countingCheck(r.log, 0, {}), st, *views().normalized,
                                          recordingRule<NormalizedView, NodeSubject>(r, [](const NodeSubject& s) { return s.NodeID(); }));
      },
      {"Nodes()", "check", "rule n1", "check", "rule n2"});
  add("sockets", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("NodeSockets(n1)", texts{"x", "x"});
        return RunOnNodeSockets<TopologyView>(countingCheck(r.log, 0, {}), st, st, *views().topology,
                                              recordingRule<TopologyView, NodeSocketSubject>(r, [](const NodeSocketSubject& s) {
                                                return s.NodeID() + "/" + s.SocketName();
                                              }));
      },
      items("NodeSockets"));
  add("slots without sites", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("Slots(n1)", texts{"x", "x"});
        return RunOnNodeSlots<GraphView>(countingCheck(r.log, 0, {}), st, st, *views().graph,
                                         recordingRule<GraphView, NodeSlotSubject>(r, [](const NodeSlotSubject& s) {
                                           return s.NodeID() + "/" + s.SlotName();
                                         }));
      },
      items("Slots"));
  add("mechanisms", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("Mechanisms(n1)", texts{"x", "x"});
        return RunOnNodeMechanisms<NormalizedView>(
            countingCheck(r.log, 0, {}), st, st, *views().normalized,
            recordingRule<NormalizedView, NodeMechanismSubject>(
                r, [](const NodeMechanismSubject& s) { return s.NodeID() + "/" + s.MechanismName(); }));
      },
      items("Mechanisms"));
  add("delivery keys, once per node and mechanism", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("Mechanisms(n1)", texts{"env", "env", "file"});
        st.answer("DeliveryKeys(n1,env)", texts{"A", "B"});
        st.answer("DeliveryKeys(n1,file)", texts{"C"});
        return RunOnNodeMechanismDeliveryKeys<GraphView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().graph,
            recordingRule<GraphView, NodeMechanismDeliveryKeySubject>(r, [](const NodeMechanismDeliveryKeySubject& s) {
              return s.NodeID() + "/" + s.MechanismName() + "/" + s.DeliveryKey();
            }));
      },
      {"Nodes()", "check", "Mechanisms(n1)", "DeliveryKeys(n1,env)", "DeliveryKeys(n1,env)", "DeliveryKeys(n1,file)",
       "rule n1/env/A", "rule n1/env/B", "rule n1/env/A", "rule n1/env/B", "rule n1/file/C", "check", "Mechanisms(n2)"});
  add("provides keys", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("ProvidesKeys(n1)", coords({"x", "x"}));
        return RunOnNodeProvidesKeys<HydratedView>(
            countingCheck(r.log, 0, {}), st, st, *views().hydrated,
            recordingRule<HydratedView, NodeProvidesKeySubject>(
                r, [](const NodeProvidesKeySubject& s) { return s.NodeID() + "/" + s.ProvidesKey(); }));
      },
      items("ProvidesKeys"));
  add("locals keys", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("LocalsKeys(n1)", coords({"x", "x"}));
        return RunOnNodeLocalsKeys<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, NodeLocalsKeySubject>(
                r, [](const NodeLocalsKeySubject& s) { return s.NodeID() + "/" + s.LocalsKey(); }));
      },
      items("LocalsKeys"));
  add("template fields", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("NodeTemplateFields(n1)", std::vector<TemplateFieldCoordinate>{{"x", "r.yaml", {}}, {"x", "r.yaml", {}}});
        return RunOnNodeTemplateFields<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, NodeTemplateFieldSubject>(
                r, [](const NodeTemplateFieldSubject& s) { return s.NodeID() + "/" + s.TemplateField(); }));
      },
      items("NodeTemplateFields"));
  add("artifacts", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("Artifacts(n1)", coords({"x", "x"}));
        return RunOnNodeArtifacts<HydratedView>(
            countingCheck(r.log, 0, {}), st, st, *views().hydrated,
            recordingRule<HydratedView, NodeArtifactSubject>(
                r, [](const NodeArtifactSubject& s) { return s.NodeID() + "/" + s.ArtifactName(); }));
      },
      items("Artifacts"));
  add("artifacts entries", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("ArtifactsEntries(n1)", coords({"x", "x"}));
        return RunOnNodeArtifactsEntries<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, NodeArtifactsEntrySubject>(
                r, [](const NodeArtifactsEntrySubject& s) { return s.NodeID() + "/" + s.ArtifactsEntryKey(); }));
      },
      items("ArtifactsEntries"));
  add("emitted paths", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("NodeEmittedPaths(n1)", texts{"x", "x"});
        return RunOnNodeEmittedPaths<EmittedView>(
            countingCheck(r.log, 0, {}), st, st, *views().emitted,
            recordingRule<EmittedView, NodePathSubject>(
                r, [](const NodePathSubject& s) { return s.NodeID() + "/" + s.EmittedPath(); }));
      },
      items("NodeEmittedPaths"));
  add("pipeline steps", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("PipelineSteps(n1)", coords({"x", "x"}));
        return RunOnNodePipelineSteps<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, NodePipelineStepSubject>(
                r, [](const NodePipelineStepSubject& s) { return s.NodeID() + "/" + s.StepID(); }));
      },
      items("PipelineSteps"));
  add("recipe import fields", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("RecipeImportFields(n1)", coords({"x", "x"}));
        return RunOnNodeRecipeImportFields<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, NodeRecipeImportFieldSubject>(
                r, [](const NodeRecipeImportFieldSubject& s) { return s.NodeID() + "/" + s.RecipeImportField(); }));
      },
      items("RecipeImportFields"));
  add("recipe boundary blocks", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("RecipeBoundaryBlocks(n1)", coords({"x", "x"}));
        return RunOnNodeRecipeBoundaryBlocks<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, NodeRecipeBoundaryBlockSubject>(
                r, [](const NodeRecipeBoundaryBlockSubject& s) { return s.NodeID() + "/" + s.RecipeBoundaryBlock(); }));
      },
      items("RecipeBoundaryBlocks"));
  return cases;
}

// Every attachment traversal: n1 with the attachments a (two items, a repeated name) and b
// (none), n2 with no attachments.
std::vector<protocolCase> attachmentProtocolCases() {
  static constexpr auto two = [](recordingStage& st) {
    st.answer("Nodes()", std::vector<NodeInstance>{node("n1"), node("n2")});
    st.answer("Attachments(n1)", texts{"a", "b"});
  };
  std::vector<protocolCase> cases;
  auto add = [&](std::string name, Objections (*run)(recordingStage&, ruleRecord&), texts want) {
    cases.push_back({std::move(name), std::move(run), std::move(want)});
  };
  auto items = [](const std::string& op) {
    return texts{"Nodes()",       "check",         "Attachments(n1)", op + "(n1,a)", op + "(n1,b)", "rule n1/a/x",
                 "rule n1/a/x", "check",         "Attachments(n2)"};
  };

  add("attachments", [](recordingStage& st, ruleRecord& r) {
        two(st);
        return RunOnNodeAttachments<NormalizedView>(
            countingCheck(r.log, 0, {}), st, st, *views().normalized,
            recordingRule<NormalizedView, NodeAttachmentSubject>(
                r, [](const NodeAttachmentSubject& s) { return s.NodeID() + "/" + s.AttachmentName(); }));
      },
      {"Nodes()", "check", "Attachments(n1)", "rule n1/a", "rule n1/b", "check", "Attachments(n2)"});
  add("attachment sockets", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("AttachmentSockets(n1,a)", texts{"x", "x"});
        return RunOnNodeAttachmentSockets<NormalizedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().normalized,
            recordingRule<NormalizedView, NodeAttachmentSocketSubject>(r, [](const NodeAttachmentSocketSubject& s) {
              return s.NodeID() + "/" + s.AttachmentName() + "/" + s.SocketName();
            }));
      },
      items("AttachmentSockets"));
  add("pillar leaves, once per node, attachment and pillar", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("AttachmentPillars(n1,a)", coords({"infra", "values"}));
        st.answer("AttachmentPillarLeaves(n1,a,infra)", std::vector<AttachmentLeaf>{{"x", {}}, {"x", {}}});
        return RunOnNodeAttachmentPillarLeaves<GraphView>(
            countingCheck(r.log, 0, {}), st, st, st, st, *views().graph,
            recordingRule<GraphView, NodeAttachmentPillarLeafSubject>(r, [](const NodeAttachmentPillarLeafSubject& s) {
              return s.NodeID() + "/" + s.AttachmentName() + "/" + s.PillarName() + "/" + s.LeafName();
            }));
      },
      {"Nodes()", "check", "Attachments(n1)", "AttachmentPillars(n1,a)", "AttachmentPillarLeaves(n1,a,infra)",
       "AttachmentPillarLeaves(n1,a,values)", "AttachmentPillars(n1,b)", "rule n1/a/infra/x", "rule n1/a/infra/x",
       "check", "Attachments(n2)"});
  add("attachment locals keys", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("AttachmentLocalsKeys(n1,a)", coords({"x", "x"}));
        return RunOnNodeAttachmentLocalsKeys<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().described,
            recordingRule<DescribedView, NodeAttachmentLocalsKeySubject>(r, [](const NodeAttachmentLocalsKeySubject& s) {
              return s.NodeID() + "/" + s.AttachmentName() + "/" + s.LocalsKey();
            }));
      },
      items("AttachmentLocalsKeys"));
  add("attachment template fields", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("AttachmentTemplateFields(n1,a)",
                  std::vector<TemplateFieldCoordinate>{{"x", "r.yaml", {}}, {"x", "r.yaml", {}}});
        return RunOnNodeAttachmentTemplateFields<HydratedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().hydrated,
            recordingRule<HydratedView, NodeAttachmentTemplateFieldSubject>(
                r, [](const NodeAttachmentTemplateFieldSubject& s) {
                  return s.NodeID() + "/" + s.AttachmentName() + "/" + s.TemplateField();
                }));
      },
      items("AttachmentTemplateFields"));
  add("attachment artifacts", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("AttachmentArtifacts(n1,a)", coords({"x", "x"}));
        return RunOnNodeAttachmentArtifacts<HydratedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().hydrated,
            recordingRule<HydratedView, NodeAttachmentArtifactSubject>(r, [](const NodeAttachmentArtifactSubject& s) {
              return s.NodeID() + "/" + s.AttachmentName() + "/" + s.ArtifactName();
            }));
      },
      items("AttachmentArtifacts"));
  add("attachment emitted paths", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("NodeAttachmentEmittedPaths(n1,a)", coords({"x", "x"}));
        return RunOnNodeAttachmentEmittedPaths<EmittedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().emitted,
            recordingRule<EmittedView, NodeAttachmentPathSubject>(r, [](const NodeAttachmentPathSubject& s) {
              return s.NodeID() + "/" + s.AttachmentName() + "/" + s.EmittedPath();
            }));
      },
      items("NodeAttachmentEmittedPaths"));
  add("attachment pipeline steps", [](recordingStage& st, ruleRecord& r) {
        two(st);
        st.answer("AttachmentPipelineSteps(n1,a)", coords({"x", "x"}));
        return RunOnNodeAttachmentPipelineSteps<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().described,
            recordingRule<DescribedView, NodeAttachmentPipelineStepSubject>(
                r, [](const NodeAttachmentPipelineStepSubject& s) {
                  return s.NodeID() + "/" + s.AttachmentName() + "/" + s.StepID();
                }));
      },
      items("AttachmentPipelineSteps"));
  return cases;
}

// Every scope traversal over two scopes: P1 (the boundary or subsystem path "p1") with the
// attachments a (two items, a repeated name) and b (none), P2 with nothing.
std::vector<protocolCase> scopeProtocolCases() {
  std::vector<protocolCase> cases;
  auto add = [&](std::string name, Objections (*run)(recordingStage&, ruleRecord&), texts want) {
    cases.push_back({std::move(name), std::move(run), std::move(want)});
  };
  static constexpr auto boundaries = [](recordingStage& st) {
    st.answer("Boundaries()", coords({"p1", "p2"}, "rel.yaml"));
    st.answer("BoundaryAttachments(p1)", texts{"a", "b"});
  };
  auto items = [](const std::string& op) {
    return texts{"Boundaries()", "check", "BoundaryAttachments(p1)", op + "(p1,a)", op + "(p1,b)", "rule p1/a/x",
                 "rule p1/a/x", "check", "BoundaryAttachments(p2)"};
  };

  add("subsystem attachments", [](recordingStage& st, ruleRecord& r) {
        st.answer("Subsystems()", coords({"p1", "p2"}, "agg.yaml"));
        st.answer("SubsystemAttachments(p1)", texts{"x", "x"});
        return RunOnSubsystemAttachments<NormalizedView>(
            countingCheck(r.log, 0, {}), st, st, *views().normalized,
            recordingRule<NormalizedView, SubsystemAttachmentSubject>(
                r, [](const SubsystemAttachmentSubject& s) { return s.SubsystemPath() + "/" + s.AttachmentName(); }));
      },
      {"Subsystems()", "check", "SubsystemAttachments(p1)", "rule p1/x", "rule p1/x", "check",
       "SubsystemAttachments(p2)"});
  add("boundary attachments", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        return RunOnBoundaryAttachments<DispatchedView>(
            countingCheck(r.log, 0, {}), st, st, *views().dispatched,
            recordingRule<DispatchedView, BoundaryAttachmentSubject>(
                r, [](const BoundaryAttachmentSubject& s) { return s.BoundaryPath() + "/" + s.AttachmentName(); }));
      },
      {"Boundaries()", "check", "BoundaryAttachments(p1)", "rule p1/a", "rule p1/b", "check",
       "BoundaryAttachments(p2)"});
  add("modules", [](recordingStage& st, ruleRecord& r) {
        st.answer("Modules()", coords({"p1", "p1"}, "agg.yaml"));
        return RunOnModules<TopologyView>(
            countingCheck(r.log, 0, {}), st, *views().topology,
            recordingRule<TopologyView, ModuleSubject>(r, [](const ModuleSubject& s) { return s.ModulePath(); }));
      },
      {"Modules()", "check", "rule p1", "check", "rule p1"});
  add("assembly path providers", [](recordingStage& st, ruleRecord& r) {
        st.answer("AssemblyPaths()", coords({"p1", "p2"}, "out"));
        st.answer("AssemblyGroupProviders(p1)", texts{"x", "x"});
        return RunOnAssemblyPathProviders<RenderedView>(
            countingCheck(r.log, 0, {}), st, st, *views().rendered,
            recordingRule<RenderedView, AssemblyPathProviderSubject>(
                r, [](const AssemblyPathProviderSubject& s) { return s.AssemblyPath() + "/" + s.ProviderName(); }));
      },
      {"AssemblyPaths()", "check", "AssemblyGroupProviders(p1)", "rule p1/x", "rule p1/x", "check",
       "AssemblyGroupProviders(p2)"});
  add("boundary path-template fields", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        st.answer("BoundaryPathTemplateFields(p1)", texts{"x", "x"});
        return RunOnBoundaryPathTemplateFields<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, *views().described,
            recordingRule<DescribedView, BoundaryPathTemplateFieldSubject>(r, [](const BoundaryPathTemplateFieldSubject& s) {
              return s.BoundaryPath() + "/" + s.PathTemplateField();
            }));
      },
      {"Boundaries()", "check", "BoundaryPathTemplateFields(p1)", "rule p1/x", "rule p1/x", "check",
       "BoundaryPathTemplateFields(p2)"});
  add("boundary attachment template fields", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        st.answer("BoundaryAttachmentTemplateFields(p1,a)",
                  std::vector<TemplateFieldCoordinate>{{"x", "f.yaml", {}}, {"x", "f.yaml", {}}});
        return RunOnBoundaryAttachmentTemplateFields<HydratedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().hydrated,
            recordingRule<HydratedView, BoundaryAttachmentTemplateFieldSubject>(
                r, [](const BoundaryAttachmentTemplateFieldSubject& s) {
                  return s.BoundaryPath() + "/" + s.AttachmentName() + "/" + s.TemplateField();
                }));
      },
      items("BoundaryAttachmentTemplateFields"));
  add("boundary attachment locals keys", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        st.answer("BoundaryAttachmentLocalsKeys(p1,a)", coords({"x", "x"}));
        return RunOnBoundaryAttachmentLocalsKeys<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().described,
            recordingRule<DescribedView, BoundaryAttachmentLocalsKeySubject>(
                r, [](const BoundaryAttachmentLocalsKeySubject& s) {
                  return s.BoundaryPath() + "/" + s.AttachmentName() + "/" + s.LocalsKey();
                }));
      },
      items("BoundaryAttachmentLocalsKeys"));
  add("boundary attachment pipeline steps", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        st.answer("BoundaryAttachmentPipelineSteps(p1,a)", coords({"x", "x"}));
        return RunOnBoundaryAttachmentPipelineSteps<DescribedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().described,
            recordingRule<DescribedView, BoundaryAttachmentPipelineStepSubject>(
                r, [](const BoundaryAttachmentPipelineStepSubject& s) {
                  return s.BoundaryPath() + "/" + s.AttachmentName() + "/" + s.StepID();
                }));
      },
      items("BoundaryAttachmentPipelineSteps"));
  add("boundary attachment artifacts", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        st.answer("BoundaryAttachmentArtifacts(p1,a)", coords({"x", "x"}));
        return RunOnBoundaryAttachmentArtifacts<HydratedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().hydrated,
            recordingRule<HydratedView, BoundaryAttachmentArtifactSubject>(
                r, [](const BoundaryAttachmentArtifactSubject& s) {
                  return s.BoundaryPath() + "/" + s.AttachmentName() + "/" + s.ArtifactName();
                }));
      },
      items("BoundaryAttachmentArtifacts"));
  add("boundary attachment emitted paths", [](recordingStage& st, ruleRecord& r) {
        boundaries(st);
        st.answer("BoundaryAttachmentEmittedPaths(p1,a)", coords({"x", "x"}));
        return RunOnBoundaryAttachmentEmittedPaths<EmittedView>(
            countingCheck(r.log, 0, {}), st, st, st, *views().emitted,
            recordingRule<EmittedView, BoundaryAttachmentPathSubject>(r, [](const BoundaryAttachmentPathSubject& s) {
              return s.BoundaryPath() + "/" + s.AttachmentName() + "/" + s.EmittedPath();
            }));
      },
      items("BoundaryAttachmentEmittedPaths"));
  return cases;
}

// Every instance traversal over two identical instances.
std::vector<protocolCase> instanceProtocolCases() {
  std::vector<protocolCase> cases;
  auto add = [&](std::string name, Objections (*run)(recordingStage&, ruleRecord&), texts want) {
    cases.push_back({std::move(name), std::move(run), std::move(want)});
  };
  auto twice = [](const std::string& op, const std::string& coordinates) {
    return texts{op + "()", "check", "rule " + coordinates, "check", "rule " + coordinates};
  };
  static const EdgeInstance edge{node("n1"), "db", "main", false, {}};
  add("edges", [](recordingStage& st, ruleRecord& r) {
        st.answer("Edges()", std::vector<EdgeInstance>{edge, edge});
        return RunOnEdges<GraphView>(countingCheck(r.log, 0, {}), st, *views().graph,
                                     recordingRule<GraphView, EdgeSubject>(r, [](const EdgeSubject& s) {
                                       return s.NodeID() + "/" + s.SocketName() + "/" + s.AliasName();
                                     }));
      },
      twice("Edges", "n1/db/main"));
  static const OriginatedConnectionInstance originated{node("n1"), {}, "db", "main", "n2", false};
  add("originated connections", [](recordingStage& st, ruleRecord& r) {
        st.answer("OriginatedConnections()", std::vector<OriginatedConnectionInstance>{originated, originated});
        return RunOnOriginatedConnections<GraphView>(
            countingCheck(r.log, 0, {}), st, *views().graph,
            recordingRule<GraphView, OriginatedConnectionSubject>(r, [](const OriginatedConnectionSubject& s) {
              return s.NodeID() + "/" + s.SocketName() + "/" + s.AliasName() + "/" + s.TargetNodeID();
            }));
      },
      twice("OriginatedConnections", "n1/db/main/n2"));
  static const ReleaseEdgeConfigurationInstance configuration{{"release", "eu", "n1", "db", "main"}, {"eu", "api"}, {}, "rel.yaml"};
  add("release edge configurations", [](recordingStage& st, ruleRecord& r) {
        st.answer("ReleaseEdgeConfigurations()",
                  std::vector<ReleaseEdgeConfigurationInstance>{configuration, configuration});
        return RunOnReleaseEdgeConfigurations<TopologyView>(
            countingCheck(r.log, 0, {}), st, *views().topology,
            recordingRule<TopologyView, ReleaseEdgeConfigurationSubject>(
                r, [](const ReleaseEdgeConfigurationSubject& s) { return s.NodeID() + "/" + s.SocketName(); }));
      },
      twice("ReleaseEdgeConfigurations", "n1/db"));
  static const BoundaryPlacementInstance placement{{"release", "eu", "api", "named-component"}, {"eu", "api"}, {}, "rel.yaml"};
  add("boundary placements", [](recordingStage& st, ruleRecord& r) {
        st.answer("BoundaryPlacements()", std::vector<BoundaryPlacementInstance>{placement, placement});
        return RunOnBoundaryPlacements<DocumentView>(
            countingCheck(r.log, 0, {}), st, *views().normalized,
            recordingRule<DocumentView, BoundaryPlacementSubject>(
                r, [](const BoundaryPlacementSubject& s) { return s.PlacementReference(); }));
      },
      twice("BoundaryPlacements", "api"));
  static const BoundaryComponentReferenceInstance reference{"api", "rel.yaml", {"eu", ""}, {}};
  add("boundary component references", [](recordingStage& st, ruleRecord& r) {
        st.answer("BoundaryComponentReferences()", std::vector<BoundaryComponentReferenceInstance>{reference, reference});
        return RunOnBoundaryComponentReferences<TopologyView>(
            countingCheck(r.log, 0, {}), st, *views().topology,
            recordingRule<TopologyView, BoundaryComponentReferenceSubject>(
                r, [](const BoundaryComponentReferenceSubject& s) { return s.ComponentReference(); }));
      },
      twice("BoundaryComponentReferences", "api"));
  static const AuthoredAnnotationInstance annotation{"aggregate", "api", {"", "api"}, {}, "team", "", "agg.yaml"};
  add("authored annotations", [](recordingStage& st, ruleRecord& r) {
        st.answer("AuthoredAnnotations()", std::vector<AuthoredAnnotationInstance>{annotation, annotation});
        return RunOnAuthoredAnnotations<NormalizedView>(
            countingCheck(r.log, 0, {}), st, *views().normalized,
            recordingRule<NormalizedView, AuthoredAnnotationSubject>(
                r, [](const AuthoredAnnotationSubject& s) { return s.AnnotationKey(); }));
      },
      twice("AuthoredAnnotations", "team"));
  static const InjectDeliveryInstance delivery{"aggregate", "b", "env", {"", "api"}, {}, "", "", "", "agg.yaml"};
  add("inject deliveries", [](recordingStage& st, ruleRecord& r) {
        st.answer("InjectDeliveries()", std::vector<InjectDeliveryInstance>{delivery, delivery});
        return RunOnInjectDeliveries<NormalizedView>(
            countingCheck(r.log, 0, {}), st, *views().normalized,
            recordingRule<NormalizedView, InjectDeliverySubject>(
                r, [](const InjectDeliverySubject& s) { return s.MechanismName(); }));
      },
      twice("InjectDeliveries", "env"));
  return cases;
}

void expectProtocol(const std::vector<protocolCase>& cases) {
  for (const protocolCase& c : cases) {
    std::vector<std::string> log;
    recordingStage stage(log);
    ruleRecord record{log, {}};
    Objections found = c.run(stage, record);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(log, c.want) << c.name;
    // Ordered by node, scope or instance, then by the builder's order: the rule's own order.
    std::vector<std::string> ruled;
    for (const std::string& entry : log) {
      if (entry.rfind("rule ", 0) == 0) ruled.push_back(entry.substr(5));
    }
    std::vector<std::string> details;
    for (const Objection& o : *found) {
      ASSERT_EQ(o.Detail().size(), 1u) << c.name;
      details.push_back(o.Detail()[0]);
    }
    EXPECT_EQ(details, ruled) << c.name;
    EXPECT_EQ(record.kept.size(), ruled.size()) << c.name << ": the rule may keep every subject";
  }
}

TEST(TraversalProtocolTest, NodeTraversals) { expectProtocol(nodeProtocolCases()); }
TEST(TraversalProtocolTest, AttachmentTraversals) { expectProtocol(attachmentProtocolCases()); }
TEST(TraversalProtocolTest, ScopeTraversals) { expectProtocol(scopeProtocolCases()); }
TEST(TraversalProtocolTest, InstanceTraversals) { expectProtocol(instanceProtocolCases()); }

TEST(TraversalProtocolTest, AttachmentSitesAreAskedOncePerNameBeforeItsItems) {
  std::vector<std::string> log;
  recordingStageWithSites stage(log);
  ruleRecord record{log, {}};
  stage.answer("Nodes()", std::vector<NodeInstance>{node("n1"), node("n2")});
  stage.answer("Attachments(n1)", texts{"a", "b", "a"});
  stage.answer("AttachmentSockets(n1,a)", texts{"db"});
  Objections sockets = RunOnNodeAttachmentSockets<NormalizedView>(
      countingCheck(log, 0, {}), stage, stage, stage, *views().normalized,
      recordingRule<NormalizedView, NodeAttachmentSocketSubject>(
          record, [](const NodeAttachmentSocketSubject& s) { return s.AttachmentName() + "/" + s.SocketName(); }));
  ASSERT_TRUE(sockets.has_value());
  EXPECT_EQ(log, (texts{"Nodes()", "check", "Attachments(n1)", "AttachmentSite(n1,a)", "AttachmentSockets(n1,a)",
                        "AttachmentSite(n1,b)", "AttachmentSockets(n1,b)", "AttachmentSite(n1,a)",
                        "AttachmentSockets(n1,a)", "rule a/db", "rule a/db", "check", "Attachments(n2)"}))
      << "b uses no socket and is still looked up; the repeated a is looked up again";

  log.clear();
  stage.answer("Slots(n1)", texts{"s", "s"});
  ASSERT_TRUE(RunOnNodeSlots<GraphView>(countingCheck(log, 0, {}), stage, stage, *views().graph,
                                        recordingRule<GraphView, NodeSlotSubject>(
                                            record, [](const NodeSlotSubject& s) { return s.SlotName(); }))
                  .has_value());
  EXPECT_EQ(log, (texts{"Nodes()", "check", "Slots(n1)", "AttachmentSite(n1,s)", "AttachmentSite(n1,s)", "rule s",
                        "rule s", "check", "Slots(n2)"}));

  log.clear();
  ASSERT_TRUE(RunOnNodeAttachments<HydratedView>(countingCheck(log, 0, {}), stage, stage, *views().hydrated,
                                                 recordingRule<HydratedView, NodeAttachmentSubject>(
                                                     record, [](const NodeAttachmentSubject& s) {
                                                       return s.AttachmentName();
                                                     }))
                  .has_value());
  EXPECT_EQ(log, (texts{"Nodes()", "check", "Attachments(n1)", "AttachmentSite(n1,a)", "AttachmentSite(n1,b)",
                        "AttachmentSite(n1,a)", "rule a", "rule b", "rule a", "check", "Attachments(n2)"}));
}

TEST(TraversalProtocolTest, AnEmptyListNeverConsultsTheCheck) {
  std::vector<std::string> log;
  recordingStage stage(log);
  ruleRecord record{log, {}};
  Error stop = New("stopped");
  struct emptyCase {
    std::string name;
    std::function<Objections()> run;
  };
  std::vector<emptyCase> cases = {
      {"nodes", [&] {
         return RunOnNodes<GraphView>(countingCheck(log, 1, stop), stage, *views().graph,
                                      recordingRule<GraphView, NodeSubject>(record, [](const NodeSubject& s) { return s.NodeID(); }));
       }},
      {"scopes", [&] {
         return RunOnBoundaryAttachments<TopologyView>(
             countingCheck(log, 1, stop), stage, stage, *views().topology,
             recordingRule<TopologyView, BoundaryAttachmentSubject>(
                 record, [](const BoundaryAttachmentSubject& s) { return s.AttachmentName(); }));
       }},
      {"instances", [&] {
         return RunOnEdges<NormalizedView>(countingCheck(log, 1, stop), stage, *views().normalized,
                                           recordingRule<NormalizedView, EdgeSubject>(
                                               record, [](const EdgeSubject& s) { return s.NodeID(); }));
       }},
  };
  for (const emptyCase& c : cases) {
    Objections found = c.run();
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_TRUE(found->empty()) << c.name;
  }
  EXPECT_EQ(log, (texts{"Nodes()", "Boundaries()", "Edges()"})) << "each enumerator asked once, no check, no rule";
}

TEST(TraversalProtocolTest, WithoutACheckEveryNodeIsVisited) {
  std::vector<std::string> log;
  recordingStage stage(log);
  ruleRecord record{log, {}};
  stage.answer("Nodes()", std::vector<NodeInstance>{node("n1"), node("n2")});
  Objections found = RunOnNodes<TopologyView>(
      Cancellation(), stage, *views().topology,
      recordingRule<TopologyView, NodeSubject>(record, [](const NodeSubject& s) { return s.NodeID(); }));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 2u);
}

// --- Cancellation -------------------------------------------------------------------------------

TEST(TraversalCancellationTest, TheCheckErrorComesBackAloneAndStopsTheWalk) {
  Error stop = New("context canceled");
  struct cancelCase {
    std::string name;
    int failAt;
    std::function<Objections(recordingStage&, const Cancellation&, ruleRecord&)> run;
    texts want;
  };
  std::vector<cancelCase> cases = {
      {"third node", 3,
       [&](recordingStage& st, const Cancellation& cancel, ruleRecord& r) {
         st.answer("Nodes()", std::vector<NodeInstance>{node("n1"), node("n2"), node("n3"), node("n4")});
         st.answer("NodeSockets(n1)", texts{"db"});
         st.answer("NodeSockets(n2)", texts{"db"});
         st.answer("NodeSockets(n3)", texts{"db"});
         return RunOnNodeSockets<TopologyView>(cancel, st, st, *views().topology,
                                               recordingRule<TopologyView, NodeSocketSubject>(
                                                   r, [](const NodeSocketSubject& s) { return s.NodeID(); }));
       },
       {"Nodes()", "check", "NodeSockets(n1)", "rule n1", "check", "NodeSockets(n2)", "rule n2", "check"}},
      {"third node of an attachment traversal", 3,
       [&](recordingStage& st, const Cancellation& cancel, ruleRecord& r) {
         st.answer("Nodes()", std::vector<NodeInstance>{node("n1"), node("n2"), node("n3")});
         st.answer("Attachments(n1)", texts{"a"});
         st.answer("Attachments(n2)", texts{"a"});
         st.answer("Attachments(n3)", texts{"a"});
         return RunOnNodeAttachments<GraphView>(cancel, st, st, *views().graph,
                                                recordingRule<GraphView, NodeAttachmentSubject>(
                                                    r, [](const NodeAttachmentSubject& s) { return s.NodeID(); }));
       },
       {"Nodes()", "check", "Attachments(n1)", "rule n1", "check", "Attachments(n2)", "rule n2", "check"}},
      {"second scope", 2,
       [&](recordingStage& st, const Cancellation& cancel, ruleRecord& r) {
         st.answer("Boundaries()", coords({"eu", "us", "ap"}, "rel.yaml"));
         st.answer("BoundaryAttachments(eu)", texts{"tls"});
         st.answer("BoundaryAttachments(us)", texts{"tls"});
         return RunOnBoundaryAttachments<NormalizedView>(
             cancel, st, st, *views().normalized,
             recordingRule<NormalizedView, BoundaryAttachmentSubject>(
                 r, [](const BoundaryAttachmentSubject& s) { return s.BoundaryPath(); }));
       },
       {"Boundaries()", "check", "BoundaryAttachments(eu)", "rule eu", "check"}},
      {"second instance", 2,
       [&](recordingStage& st, const Cancellation& cancel, ruleRecord& r) {
         InjectDeliveryInstance d{"release", "b", "env", {"eu", "api"}, {}, "", "", "", "rel.yaml"};
         st.answer("InjectDeliveries()", std::vector<InjectDeliveryInstance>{d, d, d});
         return RunOnInjectDeliveries<NormalizedView>(
             cancel, st, *views().normalized,
             recordingRule<NormalizedView, InjectDeliverySubject>(
                 r, [](const InjectDeliverySubject& s) { return s.MechanismName(); }));
       },
       {"InjectDeliveries()", "check", "rule env", "check"}},
  };
  for (const cancelCase& c : cases) {
    std::vector<std::string> log;
    recordingStage stage(log);
    ruleRecord record{log, {}};
    Objections found = c.run(stage, countingCheck(log, c.failAt, stop), record);
    ASSERT_FALSE(found.has_value()) << c.name << ": the rule objected earlier, yet only the error comes back";
    EXPECT_TRUE(found.error() == stop) << c.name << ": the check's error, unchanged";
    EXPECT_EQ(log, c.want) << c.name;
  }
}

// --- Locators, files and documents --------------------------------------------------------------

// Where one objection points and what its subject recorded.
struct placed {
  std::string file, locator, document, coordinates;
  friend bool operator==(const placed&, const placed&) = default;
  friend std::ostream& operator<<(std::ostream& os, const placed& p) {
    return os << "{" << p.file << " " << p.locator << " [" << p.document << "] " << p.coordinates << "}";
  }
};

std::vector<placed> placesOf(const Objections& found) {
  std::vector<placed> out;
  if (!found) return out;
  for (const Objection& o : *found) {
    out.push_back({o.SourceFile(), o.Locator(), o.AuthoringDocument(), o.Detail().empty() ? "" : o.Detail()[0]});
  }
  return out;
}

struct locatorCase {
  std::string name;
  Objections (*run)(recordingStageWithSites&, ruleRecord&);
  std::vector<placed> want;
};

void expectLocators(const std::vector<locatorCase>& cases) {
  for (const locatorCase& c : cases) {
    std::vector<std::string> log;
    recordingStageWithSites stage(log);
    ruleRecord record{log, {}};
    Objections found = c.run(stage, record);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(placesOf(found), c.want) << c.name;
  }
}

// A component web in the subsystem shop.front of agg.yaml, and one at the top level.
const NodeInstance kWeb = node("shop.front.web", "agg.yaml", "web", "shop.front");
const NodeInstance kApi = node("api", "api.yaml", "api");

TEST(TraversalLocatorTest, NodeCoordinates) {
  static constexpr auto onNodes = [](recordingStage& st, std::vector<NodeInstance> nodes) { st.answer("Nodes()", std::move(nodes)); };
  std::vector<locatorCase> cases = {
      {"nodes: nested, top level, synthesized subsystem, dotted name",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb, kApi, node("gen.db", "agg.yaml", "db", "gen", true), node("x", "agg.yaml", "api.beta")});
         return RunOnNodes<DescribedView>(Cancellation(), st, *views().described,
                                          recordingRule<DescribedView, NodeSubject>(r, [](const NodeSubject& s) { return s.NodeID(); }));
       },
       {{"agg.yaml", ".spec.subsystems.shop.subsystems.front.components.web", "", "shop.front.web"},
        {"api.yaml", ".spec.components.api", "", "api"},
        {"agg.yaml", ".spec.components.db", "", "gen.db"},
        {"agg.yaml", ".spec.components", "", "x"}}},
      {"sockets: nested, an empty name",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb, kApi});
         st.answer("NodeSockets(shop.front.web)", texts{"db"});
         st.answer("NodeSockets(api)", texts{""});
         return RunOnNodeSockets<TopologyView>(Cancellation(), st, st, *views().topology,
                                               recordingRule<TopologyView, NodeSocketSubject>(r, [](const NodeSocketSubject& s) {
                                                 return s.NodeID() + "/" + s.SocketName();
                                               }));
       },
       {{"agg.yaml", ".spec.subsystems.shop.subsystems.front.components.web.uses.db", "", "shop.front.web/db"},
        {"api.yaml", ".spec.components.api.uses", "", "api/"}}},
      {"mechanisms and delivery keys",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kApi});
         st.answer("Mechanisms(api)", texts{"env"});
         st.answer("DeliveryKeys(api,env)", texts{"DB_URL", "a.b"});
         return RunOnNodeMechanismDeliveryKeys<NormalizedView>(
             Cancellation(), st, st, st, *views().normalized,
             recordingRule<NormalizedView, NodeMechanismDeliveryKeySubject>(r, [](const NodeMechanismDeliveryKeySubject& s) {
               return s.MechanismName() + "/" + s.DeliveryKey();
             }));
       },
       {{"api.yaml", ".spec.components.api.inject.env.DB_URL", "", "env/DB_URL"},
        {"api.yaml", ".spec.components.api.inject.env", "", "env/a.b"}}},
      {"mechanisms",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb});
         st.answer("Mechanisms(shop.front.web)", texts{"file"});
         return RunOnNodeMechanisms<NormalizedView>(
             Cancellation(), st, st, *views().normalized,
             recordingRule<NormalizedView, NodeMechanismSubject>(r, [](const NodeMechanismSubject& s) {
               return s.NodeID() + "/" + s.MechanismName();
             }));
       },
       {{"agg.yaml", ".spec.subsystems.shop.subsystems.front.components.web.inject.file", "", "shop.front.web/file"}}},
      {"provides keys in the item's file, a dotted key",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb});
         st.answer("ProvidesKeys(shop.front.web)",
                   std::vector<AuthoredCoordinate>{{"url", "recipe.yaml"}, {"a.b", "other.yaml"}});
         return RunOnNodeProvidesKeys<NormalizedView>(
             Cancellation(), st, st, *views().normalized,
             recordingRule<NormalizedView, NodeProvidesKeySubject>(
                 r, [](const NodeProvidesKeySubject& s) { return s.NodeID() + "/" + s.ProvidesKey(); }));
       },
       {{"recipe.yaml", ".spec.provides.url", "", "shop.front.web/url"},
        {"other.yaml", ".spec.provides", "", "shop.front.web/a.b"}}},
      {"locals keys",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb});
         st.answer("LocalsKeys(shop.front.web)", coords({"port"}, "recipe.yaml"));
         return RunOnNodeLocalsKeys<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, NodeLocalsKeySubject>(r, [](const NodeLocalsKeySubject& s) { return s.LocalsKey(); }));
       },
       {{"recipe.yaml", ".spec.locals.port", "", "port"}}},
      {"template fields: with keys, without keys",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb});
         st.answer("NodeTemplateFields(shop.front.web)",
                   std::vector<TemplateFieldCoordinate>{{"template.image", "recipe.yaml", {"template", "image"}},
                                                        {"name", "other.yaml", {}}});
         return RunOnNodeTemplateFields<HydratedView>(
             Cancellation(), st, st, *views().hydrated,
             recordingRule<HydratedView, NodeTemplateFieldSubject>(
                 r, [](const NodeTemplateFieldSubject& s) { return s.TemplateField(); }));
       },
       {{"recipe.yaml", ".spec.template.image", "", "template.image"}, {"other.yaml", ".spec", "", "name"}}},
      {"artifacts and artifacts entries",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kApi});
         st.answer("Artifacts(api)", coords({"chart"}, "recipe.yaml"));
         return RunOnNodeArtifacts<HydratedView>(
             Cancellation(), st, st, *views().hydrated,
             recordingRule<HydratedView, NodeArtifactSubject>(r, [](const NodeArtifactSubject& s) { return s.ArtifactName(); }));
       },
       {{"recipe.yaml", ".spec.artifacts.chart", "", "chart"}}},
      {"artifacts entries",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kApi});
         st.answer("ArtifactsEntries(api)", coords({"values"}, "recipe.yaml"));
         return RunOnNodeArtifactsEntries<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, NodeArtifactsEntrySubject>(
                 r, [](const NodeArtifactsEntrySubject& s) { return s.ArtifactsEntryKey(); }));
       },
       {{"recipe.yaml", ".spec.artifacts.values", "", "values"}}},
      {"emitted paths at the component's place",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kWeb});
         st.answer("NodeEmittedPaths(shop.front.web)", texts{"charts/web/values.yaml", "a"});
         return RunOnNodeEmittedPaths<EmittedView>(
             Cancellation(), st, st, *views().emitted,
             recordingRule<EmittedView, NodePathSubject>(r, [](const NodePathSubject& s) { return s.EmittedPath(); }));
       },
       {{"agg.yaml", ".spec.subsystems.shop.subsystems.front.components.web", "", "charts/web/values.yaml"},
        {"agg.yaml", ".spec.subsystems.shop.subsystems.front.components.web", "", "a"}}},
      {"pipeline steps, import fields, boundary blocks",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kApi});
         st.answer("PipelineSteps(api)", coords({"render"}, "recipe.yaml"));
         return RunOnNodePipelineSteps<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, NodePipelineStepSubject>(r, [](const NodePipelineStepSubject& s) { return s.StepID(); }));
       },
       {{"recipe.yaml", ".spec.pipeline.render", "", "render"}}},
      {"recipe import fields",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kApi});
         st.answer("RecipeImportFields(api)", coords({"valuesMapping", "workload"}, "recipe.yaml"));
         return RunOnNodeRecipeImportFields<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, NodeRecipeImportFieldSubject>(
                 r, [](const NodeRecipeImportFieldSubject& s) { return s.RecipeImportField(); }));
       },
       {{"recipe.yaml", ".spec.valuesMapping", "", "valuesMapping"}, {"recipe.yaml", ".spec.workload", "", "workload"}}},
      {"recipe boundary blocks",
       [](recordingStageWithSites& st, ruleRecord& r) {
         onNodes(st, {kApi});
         st.answer("RecipeBoundaryBlocks(api)", coords({"boundary"}, "recipe.yaml"));
         return RunOnNodeRecipeBoundaryBlocks<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, NodeRecipeBoundaryBlockSubject>(
                 r, [](const NodeRecipeBoundaryBlockSubject& s) { return s.RecipeBoundaryBlock(); }));
       },
       {{"recipe.yaml", ".spec.boundary", "", "boundary"}}},
  };
  expectLocators(cases);
}

TEST(TraversalLocatorTest, SlotsAndAttachmentsWithAndWithoutSites) {
  // The attachment cache written on the connection db/main of web in a Release boundary eu/prod.
  static const AttachmentSite onConnection{"release", {"eu/prod", "web"}, {}, "db", "main", "cache", "rel.yaml"};
  // The attachment audit written under a routed component of an Aggregate.
  static const AttachmentSite routed{"aggregate", {"shop", ""}, {"aggregates", "pay", "components", "api"}, "", "", "audit", "mod.yaml"};
  static constexpr auto setUp = [](recordingStage& st) {
    st.answer("Nodes()", std::vector<NodeInstance>{kWeb});
    st.answer("Slots(shop.front.web)", texts{"cache", "plain"});
    st.answer("Attachments(shop.front.web)", texts{"cache", "audit", "plain"});
    st.answer("AttachmentSite(shop.front.web,cache)", std::optional<AttachmentSite>(onConnection));
    st.answer("AttachmentSite(shop.front.web,audit)", std::optional<AttachmentSite>(routed));
    st.answer("AttachmentSockets(shop.front.web,cache)", texts{"tls"});
    st.answer("AttachmentSockets(shop.front.web,audit)", texts{"log"});
    st.answer("AttachmentSockets(shop.front.web,plain)", texts{"db"});
  };
  static const std::string inner = ".spec.subsystems.shop.subsystems.front.components.web";
  std::vector<locatorCase> cases = {
      {"slots",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         return RunOnNodeSlots<GraphView>(Cancellation(), st, st, *views().graph,
                                          recordingRule<GraphView, NodeSlotSubject>(r, [](const NodeSlotSubject& s) {
                                            return s.NodeID() + "/" + s.SlotName();
                                          }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.web.uses.db.main.features.cache", "release",
         "shop.front.web/cache"},
        {"agg.yaml", inner + ".features.plain", "", "shop.front.web/plain"}}},
      {"attachments",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         return RunOnNodeAttachments<NormalizedView>(
             Cancellation(), st, st, *views().normalized,
             recordingRule<NormalizedView, NodeAttachmentSubject>(
                 r, [](const NodeAttachmentSubject& s) { return s.NodeID() + "/" + s.AttachmentName(); }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.web.uses.db.main.features.cache", "release",
         "shop.front.web/cache"},
        {"mod.yaml", ".spec.subsystems.shop.aggregates.pay.components.api.features.audit", "aggregate",
         "shop.front.web/audit"},
        {"agg.yaml", inner + ".features.plain", "", "shop.front.web/plain"}}},
      {"attachment sockets",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         return RunOnNodeAttachmentSockets<NormalizedView>(
             Cancellation(), st, st, st, *views().normalized,
             recordingRule<NormalizedView, NodeAttachmentSocketSubject>(r, [](const NodeAttachmentSocketSubject& s) {
               return s.NodeID() + "/" + s.AttachmentName() + "/" + s.SocketName();
             }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.web.uses.db.main.features.cache.uses.tls",
         "release", "shop.front.web/cache/tls"},
        {"mod.yaml", ".spec.subsystems.shop.aggregates.pay.components.api.features.audit.uses.log", "aggregate",
         "shop.front.web/audit/log"},
        {"agg.yaml", inner + ".features.plain.uses.db", "", "shop.front.web/plain/db"}}},
  };
  expectLocators(cases);

  // A stage that does not know where its attachments are written: every subject falls back to
  // the component's features block in the node's file, whatever a site would say.
  std::vector<std::string> log;
  recordingStage plain(log);
  ruleRecord record{log, {}};
  setUp(plain);
  Objections found = RunOnNodeAttachmentSockets<NormalizedView>(
      Cancellation(), plain, plain, plain, *views().normalized,
      recordingRule<NormalizedView, NodeAttachmentSocketSubject>(
          record, [](const NodeAttachmentSocketSubject& s) { return s.AttachmentName() + "/" + s.SocketName(); }));
  EXPECT_EQ(placesOf(found), (std::vector<placed>{{"agg.yaml", inner + ".features.cache.uses.tls", "", "cache/tls"},
                                                  {"agg.yaml", inner + ".features.audit.uses.log", "", "audit/log"},
                                                  {"agg.yaml", inner + ".features.plain.uses.db", "", "plain/db"}}));
  for (const std::string& entry : log) EXPECT_EQ(entry.rfind("AttachmentSite", 0), std::string::npos) << entry;
  found = RunOnNodeSlots<GraphView>(Cancellation(), plain, plain, *views().graph,
                                    recordingRule<GraphView, NodeSlotSubject>(
                                        record, [](const NodeSlotSubject& s) { return s.SlotName(); }));
  EXPECT_EQ(placesOf(found), (std::vector<placed>{{"agg.yaml", inner + ".features.cache", "", "cache"},
                                                  {"agg.yaml", inner + ".features.plain", "", "plain"}}));
}

TEST(TraversalLocatorTest, AttachmentItems) {
  static constexpr auto setUp = [](recordingStage& st) {
    st.answer("Nodes()", std::vector<NodeInstance>{kWeb});
    st.answer("Attachments(shop.front.web)", texts{"cache"});
  };
  std::vector<locatorCase> cases = {
      {"pillar leaves under infra, values and another pillar",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         st.answer("AttachmentPillars(shop.front.web,cache)",
                   std::vector<AuthoredCoordinate>{{"infra", "rel.yaml"}, {"values", "agg.yaml"}, {"other", "o.yaml"}});
         st.answer("AttachmentPillarLeaves(shop.front.web,cache,infra)",
                   std::vector<AttachmentLeaf>{{"size", {"eu/prod", "web"}}, {"a.b", {"eu", ""}}});
         st.answer("AttachmentPillarLeaves(shop.front.web,cache,values)",
                   std::vector<AttachmentLeaf>{{"ttl", {"", "web"}}, {"ttl", {"", ""}}});
         st.answer("AttachmentPillarLeaves(shop.front.web,cache,other)", std::vector<AttachmentLeaf>{{"x", {"eu", "web"}}});
         return RunOnNodeAttachmentPillarLeaves<GraphView>(
             Cancellation(), st, st, st, st, *views().graph,
             recordingRule<GraphView, NodeAttachmentPillarLeafSubject>(r, [](const NodeAttachmentPillarLeafSubject& s) {
               return s.AttachmentName() + "/" + s.PillarName() + "/" + s.LeafName();
             }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.web.features.cache.infra.size", "", "cache/infra/size"},
        {"rel.yaml", ".spec.boundaries.eu.features.cache.infra.a.b", "", "cache/infra/a.b"},
        {"agg.yaml", ".spec.components.web.features.cache.values.ttl", "", "cache/values/ttl"},
        {"agg.yaml", "", "", "cache/values/ttl"},
        {"o.yaml", "", "", "cache/other/x"}}},
      {"locals keys in the recipe's file",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         st.answer("AttachmentLocalsKeys(shop.front.web,cache)", coords({"size"}, "fr.yaml"));
         return RunOnNodeAttachmentLocalsKeys<DescribedView>(
             Cancellation(), st, st, st, *views().described,
             recordingRule<DescribedView, NodeAttachmentLocalsKeySubject>(r, [](const NodeAttachmentLocalsKeySubject& s) {
               return s.NodeID() + "/" + s.AttachmentName() + "/" + s.LocalsKey();
             }));
       },
       {{"fr.yaml", ".spec.locals.size", "", "shop.front.web/cache/size"}}},
      {"template fields",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         st.answer("AttachmentTemplateFields(shop.front.web,cache)",
                   std::vector<TemplateFieldCoordinate>{{"env.A", "fr.yaml", {"env", "A"}}, {"name", "fr2.yaml", {}}});
         return RunOnNodeAttachmentTemplateFields<DescribedView>(
             Cancellation(), st, st, st, *views().described,
             recordingRule<DescribedView, NodeAttachmentTemplateFieldSubject>(
                 r, [](const NodeAttachmentTemplateFieldSubject& s) { return s.TemplateField(); }));
       },
       {{"fr.yaml", ".spec.env.A", "", "env.A"}, {"fr2.yaml", ".spec", "", "name"}}},
      {"artifacts",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         st.answer("AttachmentArtifacts(shop.front.web,cache)", coords({"bundle"}, "fr.yaml"));
         return RunOnNodeAttachmentArtifacts<HydratedView>(
             Cancellation(), st, st, st, *views().hydrated,
             recordingRule<HydratedView, NodeAttachmentArtifactSubject>(r, [](const NodeAttachmentArtifactSubject& s) {
               return s.AttachmentName() + "/" + s.ArtifactName();
             }));
       },
       {{"fr.yaml", ".spec.artifacts.bundle", "", "cache/bundle"}}},
      {"emitted paths: the file alone",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         st.answer("NodeAttachmentEmittedPaths(shop.front.web,cache)", coords({"out/cache.yaml"}, "fr.yaml"));
         return RunOnNodeAttachmentEmittedPaths<EmittedView>(
             Cancellation(), st, st, st, *views().emitted,
             recordingRule<EmittedView, NodeAttachmentPathSubject>(
                 r, [](const NodeAttachmentPathSubject& s) { return s.EmittedPath(); }));
       },
       {{"fr.yaml", "", "", "out/cache.yaml"}}},
      {"pipeline steps",
       [](recordingStageWithSites& st, ruleRecord& r) {
         setUp(st);
         st.answer("AttachmentPipelineSteps(shop.front.web,cache)", coords({"patch"}, "fr.yaml"));
         return RunOnNodeAttachmentPipelineSteps<DescribedView>(
             Cancellation(), st, st, st, *views().described,
             recordingRule<DescribedView, NodeAttachmentPipelineStepSubject>(
                 r, [](const NodeAttachmentPipelineStepSubject& s) { return s.StepID(); }));
       },
       {{"fr.yaml", ".spec.pipeline.patch", "", "patch"}}},
  };
  expectLocators(cases);
}

TEST(TraversalLocatorTest, AuthoredScopes) {
  std::vector<locatorCase> cases = {
      {"subsystem attachments",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Subsystems()", coords({"core.data", ""}, "agg.yaml"));
         st.answer("SubsystemAttachments(core.data)", texts{"cache"});
         st.answer("SubsystemAttachments()", texts{"audit"});
         return RunOnSubsystemAttachments<NormalizedView>(
             Cancellation(), st, st, *views().normalized,
             recordingRule<NormalizedView, SubsystemAttachmentSubject>(
                 r, [](const SubsystemAttachmentSubject& s) { return s.SubsystemPath() + "/" + s.AttachmentName(); }));
       },
       {{"agg.yaml", ".spec.subsystems.core.subsystems.data.features.cache", "", "core.data/cache"},
        {"agg.yaml", "", "", "/audit"}}},
      {"boundary attachments: nested, empty path, dotted name",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", std::vector<AuthoredCoordinate>{{"edge/public", "rel.yaml"}, {"", "rel.yaml"}, {"edge", "b.yaml"}});
         st.answer("BoundaryAttachments(edge/public)", texts{"tls"});
         st.answer("BoundaryAttachments()", texts{"tls"});
         st.answer("BoundaryAttachments(edge)", texts{"a.b"});
         return RunOnBoundaryAttachments<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, BoundaryAttachmentSubject>(
                 r, [](const BoundaryAttachmentSubject& s) { return s.BoundaryPath() + "/" + s.AttachmentName(); }));
       },
       {{"rel.yaml", ".spec.boundaries.edge.boundaries.public.features.tls", "", "edge/public/tls"},
        {"rel.yaml", "", "", "/tls"},
        {"b.yaml", ".spec.boundaries.edge.features", "", "edge/a.b"}}},
      {"modules: with and without a dot, empty",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Modules()", std::vector<AuthoredCoordinate>{{"platform.payments", "agg.yaml"}, {"payments", "p.yaml"}, {"", "e.yaml"}});
         return RunOnModules<TopologyView>(
             Cancellation(), st, *views().topology,
             recordingRule<TopologyView, ModuleSubject>(r, [](const ModuleSubject& s) { return s.ModulePath(); }));
       },
       {{"agg.yaml", ".spec.aggregates.payments", "", "platform.payments"},
        {"p.yaml", ".spec.aggregates.payments", "", "payments"},
        {"e.yaml", "", "", ""}}},
      {"assembly path providers: the file alone",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("AssemblyPaths()", coords({"boundaries/eu"}, "rel.yaml"));
         st.answer("AssemblyGroupProviders(boundaries/eu)", texts{"helm", "compose"});
         return RunOnAssemblyPathProviders<DispatchedView>(
             Cancellation(), st, st, *views().dispatched,
             recordingRule<DispatchedView, AssemblyPathProviderSubject>(
                 r, [](const AssemblyPathProviderSubject& s) { return s.AssemblyPath() + "/" + s.ProviderName(); }));
       },
       {{"rel.yaml", "", "", "boundaries/eu/helm"}, {"rel.yaml", "", "", "boundaries/eu/compose"}}},
      {"boundary path-template fields",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", coords({"edge"}, "rel.yaml"));
         st.answer("BoundaryPathTemplateFields(edge)", texts{"directory", "subDirectory"});
         return RunOnBoundaryPathTemplateFields<DescribedView>(
             Cancellation(), st, st, *views().described,
             recordingRule<DescribedView, BoundaryPathTemplateFieldSubject>(
                 r, [](const BoundaryPathTemplateFieldSubject& s) { return s.BoundaryPath() + "/" + s.PathTemplateField(); }));
       },
       {{"rel.yaml", ".spec.boundaries.edge.directory", "", "edge/directory"},
        {"rel.yaml", ".spec.boundaries.edge.subDirectory", "", "edge/subDirectory"}}},
      {"boundary attachment template fields in their own file, without keys",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", coords({"edge"}, "rel.yaml"));
         st.answer("BoundaryAttachments(edge)", texts{"tls"});
         st.answer("BoundaryAttachmentTemplateFields(edge,tls)",
                   std::vector<TemplateFieldCoordinate>{{"cert.name", "fr.yaml", {"cert", "name"}}, {"x", "fr.yaml", {}}});
         return RunOnBoundaryAttachmentTemplateFields<DescribedView>(
             Cancellation(), st, st, st, *views().described,
             recordingRule<DescribedView, BoundaryAttachmentTemplateFieldSubject>(
                 r, [](const BoundaryAttachmentTemplateFieldSubject& s) {
                   return s.BoundaryPath() + "/" + s.AttachmentName() + "/" + s.TemplateField();
                 }));
       },
       {{"fr.yaml", ".spec.cert.name", "", "edge/tls/cert.name"}, {"fr.yaml", ".spec", "", "edge/tls/x"}}},
      {"boundary attachment locals keys in another file than the boundary",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", coords({"edge"}, "rel.yaml"));
         st.answer("BoundaryAttachments(edge)", texts{"tls"});
         st.answer("BoundaryAttachmentLocalsKeys(edge,tls)", coords({"issuer"}, "fr.yaml"));
         return RunOnBoundaryAttachmentLocalsKeys<DescribedView>(
             Cancellation(), st, st, st, *views().described,
             recordingRule<DescribedView, BoundaryAttachmentLocalsKeySubject>(
                 r, [](const BoundaryAttachmentLocalsKeySubject& s) { return s.BoundaryPath() + "/" + s.LocalsKey(); }));
       },
       {{"fr.yaml", ".spec.locals.issuer", "", "edge/issuer"}}},
      {"boundary attachment pipeline steps",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", coords({"edge"}, "rel.yaml"));
         st.answer("BoundaryAttachments(edge)", texts{"tls"});
         st.answer("BoundaryAttachmentPipelineSteps(edge,tls)", coords({"sign"}, "fr.yaml"));
         return RunOnBoundaryAttachmentPipelineSteps<DescribedView>(
             Cancellation(), st, st, st, *views().described,
             recordingRule<DescribedView, BoundaryAttachmentPipelineStepSubject>(
                 r, [](const BoundaryAttachmentPipelineStepSubject& s) { return s.AttachmentName() + "/" + s.StepID(); }));
       },
       {{"fr.yaml", ".spec.pipeline.sign", "", "tls/sign"}}},
      {"boundary attachment artifacts",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", coords({"edge"}, "rel.yaml"));
         st.answer("BoundaryAttachments(edge)", texts{"tls"});
         st.answer("BoundaryAttachmentArtifacts(edge,tls)", coords({"bundle"}, "fr.yaml"));
         return RunOnBoundaryAttachmentArtifacts<HydratedView>(
             Cancellation(), st, st, st, *views().hydrated,
             recordingRule<HydratedView, BoundaryAttachmentArtifactSubject>(
                 r, [](const BoundaryAttachmentArtifactSubject& s) { return s.AttachmentName() + "/" + s.ArtifactName(); }));
       },
       {{"fr.yaml", ".spec.artifacts.bundle", "", "tls/bundle"}}},
      {"boundary attachment emitted paths: the file alone",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Boundaries()", coords({"edge"}, "rel.yaml"));
         st.answer("BoundaryAttachments(edge)", texts{"tls"});
         st.answer("BoundaryAttachmentEmittedPaths(edge,tls)", coords({"certs/tls.yaml"}, "fr.yaml"));
         return RunOnBoundaryAttachmentEmittedPaths<EmittedView>(
             Cancellation(), st, st, st, *views().emitted,
             recordingRule<EmittedView, BoundaryAttachmentPathSubject>(
                 r, [](const BoundaryAttachmentPathSubject& s) { return s.AttachmentName() + "/" + s.EmittedPath(); }));
       },
       {{"fr.yaml", "", "", "tls/certs/tls.yaml"}}},
  };
  expectLocators(cases);
}

TEST(TraversalLocatorTest, ConnectionsPlacementsAnnotationsAndDeliveries) {
  // The examples' socket db and alias primary on the component api.
  static const ConnectionOrigin inRelease{"component", "", {"edge", "api"}, "release", "rel.yaml"};
  static constexpr auto edgeOf = [](NodeInstance n, ConnectionOrigin o, bool synthesized = false, std::string alias = "primary") {
    return EdgeInstance{std::move(n), "db", std::move(alias), synthesized, std::move(o)};
  };
  static const NodeInstance data = node("core.data.api", "agg.yaml", "api", "core.data");
  std::vector<locatorCase> cases = {
      {"edges",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("Edges()", std::vector<EdgeInstance>{
                                  // Written on the component's own entry; the origin's file and document unused.
                                  edgeOf(data, inRelease),
                                  edgeOf(data, {}, true, "derived"),
                                  edgeOf(kApi, {"attachment", "cache", {"edge", "api"}, "release", "rel.yaml"}),
                                  edgeOf(kApi, {"deployment", "", {"edge", "api"}, "release", "rel.yaml"}),
                                  edgeOf(kApi, {"attachment", "cache", {"core.data", "api"}, "aggregate", "agg.yaml"}),
                                  edgeOf(kApi, {"deployment", "", {"edge", "api"}, "Release", "rel.yaml"}),
                                  edgeOf(kApi, {"deployment", "", {"", ""}, "release", "rel.yaml"}),
                                  edgeOf(kApi, {"deployment", "", {"edge", "api"}, "release", "rel.yaml"}, true),
                              });
         return RunOnEdges<TopologyView>(Cancellation(), st, *views().topology,
                                         recordingRule<TopologyView, EdgeSubject>(r, [](const EdgeSubject& s) {
                                           return s.NodeID() + "/" + s.SocketName() + "/" + s.AliasName();
                                         }));
       },
       {{"agg.yaml", ".spec.subsystems.core.subsystems.data.components.api.uses.db.primary", "", "core.data.api/db/primary"},
        {"agg.yaml", ".spec.subsystems.core.subsystems.data.components.api.uses.db", "", "core.data.api/db/derived"},
        {"rel.yaml", ".spec.boundaries.edge.components.api.features.cache.uses.db.primary", "release", "api/db/primary"},
        {"rel.yaml", ".spec.boundaries.edge.components.api.uses.db.primary", "release", "api/db/primary"},
        {"agg.yaml", ".spec.subsystems.core.subsystems.data.components.api.features.cache.uses.db.primary", "aggregate",
         "api/db/primary"},
        {"rel.yaml", "", "Release", "api/db/primary"},
        {"rel.yaml", "", "release", "api/db/primary"},
        {"rel.yaml", ".spec.boundaries.edge.components.api.uses.db", "release", "api/db/primary"}}},
      {"originated connections",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("OriginatedConnections()",
                   std::vector<OriginatedConnectionInstance>{
                       {kApi, {"attachment", "cache", {"edge", "api"}, "release", "rel.yaml"}, "db", "primary", "db1", false},
                       {kApi, {"", "", {}, "", ""}, "db", "primary", "db1", false},
                       {kApi, {"attachment", "cache", {"edge", "api"}, "other", "o.yaml"}, "db", "x", "db1", true}});
         return RunOnOriginatedConnections<GraphView>(
             Cancellation(), st, *views().graph,
             recordingRule<GraphView, OriginatedConnectionSubject>(r, [](const OriginatedConnectionSubject& s) {
               return s.OriginKind() + "/" + s.OriginAttachment() + "/" + s.SocketName() + "/" + s.AliasName() + "/" +
                      s.TargetNodeID();
             }));
       },
       {{"rel.yaml", ".spec.boundaries.edge.components.api.features.cache.uses.db.primary", "release",
         "attachment/cache/db/primary/db1"},
        {"api.yaml", ".spec.components.api.uses.db.primary", "", "//db/primary/db1"},
        {"o.yaml", "", "other", "attachment/cache/db/x/db1"}}},
      {"release edge configurations: the document word only in the subject",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("ReleaseEdgeConfigurations()",
                   std::vector<ReleaseEdgeConfigurationInstance>{
                       {{"release", "eu/prod", "api", "db", "main"}, {"eu/prod", "api"}, {}, "rel.yaml"},
                       {{"release", "eu", "api", "db", "main"}, {"eu", ""}, {"aggregates", "m", "components", "api"}, "rel.yaml"},
                       {{"aggregate", "", "api", "db", "main"}, {"", "api"}, {}, "agg.yaml"},
                       {{"Release", "eu", "api", "db", "main"}, {"eu", "api"}, {}, "rel.yaml"}});
         return RunOnReleaseEdgeConfigurations<NormalizedView>(
             Cancellation(), st, *views().normalized,
             recordingRule<NormalizedView, ReleaseEdgeConfigurationSubject>(r, [](const ReleaseEdgeConfigurationSubject& s) {
               return s.AuthoringDocumentKind() + "/" + s.BoundaryPath() + "/" + s.NodeID() + "/" + s.SocketName() + "/" +
                      s.AliasName();
             }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main", "", "release/eu/prod/api/db/main"},
        {"rel.yaml", ".spec.boundaries.eu.aggregates.m.components.api.uses.db.main", "", "release/eu/api/db/main"},
        {"agg.yaml", ".spec.components.api.uses.db.main", "", "aggregate//api/db/main"},
        {"rel.yaml", "", "", "Release/eu/api/db/main"}}},
      {"boundary placements",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("BoundaryPlacements()",
                   std::vector<BoundaryPlacementInstance>{
                       {{"release", "eu", "api", "named-component"}, {"eu", "api"}, {}, "rel.yaml"},
                       {{"release", "eu", "pay", "routed-module"}, {"eu", ""}, {"aggregates", "pay"}, "rel.yaml"},
                       {{"", "", "api", "named-component"}, {"eu", "api"}, {}, "rel.yaml"}});
         return RunOnBoundaryPlacements<DocumentView>(
             Cancellation(), st, *views().normalized,
             recordingRule<DocumentView, BoundaryPlacementSubject>(r, [](const BoundaryPlacementSubject& s) {
               return s.AuthoringDocumentKind() + "/" + s.BoundaryPath() + "/" + s.PlacementReference() + "/" +
                      s.PlacementAxis();
             }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.components.api", "", "release/eu/api/named-component"},
        {"rel.yaml", ".spec.boundaries.eu.aggregates.pay", "", "release/eu/pay/routed-module"},
        {"rel.yaml", "", "", "//api/named-component"}}},
      {"boundary component references",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("BoundaryComponentReferences()",
                   std::vector<BoundaryComponentReferenceInstance>{
                       {"web", "rel.yaml", {"eu/prod", "web"}, {}},
                       {"api", "rel.yaml", {"", "api"}, {"x"}},
                       {"pay.api", "rel.yaml", {"eu", ""}, {"aggregates", "pay"}},
                       {"none", "rel.yaml", {"", ""}, {"aggregates"}}});
         return RunOnBoundaryComponentReferences<TopologyView>(
             Cancellation(), st, *views().topology,
             recordingRule<TopologyView, BoundaryComponentReferenceSubject>(
                 r, [](const BoundaryComponentReferenceSubject& s) { return s.ComponentReference(); }));
       },
       {{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.web", "", "web"},
        {"rel.yaml", ".spec.components.api.x", "", "api"},
        {"rel.yaml", ".spec.boundaries.eu.aggregates.pay", "", "pay.api"},
        {"rel.yaml", "", "", "none"}}},
      {"authored annotations",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("AuthoredAnnotations()",
                   std::vector<AuthoredAnnotationInstance>{
                       {"aggregate", "api", {"", "api"}, {}, "team", "", "agg.yaml"},
                       {"aggregate", "api", {"", "api"}, {}, "team", "lead", "agg.yaml"},
                       {"release", "pay.api", {"eu", ""}, {"aggregates", "pay", "components", "api"}, "a.b", "", "rel.yaml"},
                       {"manifest", "api", {"", "api"}, {}, "team", "", "m.yaml"}});
         return RunOnAuthoredAnnotations<DocumentView>(
             Cancellation(), st, *views().normalized,
             recordingRule<DocumentView, AuthoredAnnotationSubject>(r, [](const AuthoredAnnotationSubject& s) {
               return s.AuthoringDocumentKind() + "/" + s.AnnotationScopePath() + "/" + s.AnnotationComponentName() + "/" +
                      s.AnnotationKey() + "/" + s.AnnotationSubkey();
             }));
       },
       {{"agg.yaml", ".spec.components.api.annotations.team", "", "aggregate//api/team/"},
        {"agg.yaml", ".spec.components.api.annotations.team", "", "aggregate//api/team/lead"},
        {"rel.yaml", ".spec.boundaries.eu.aggregates.pay.components.api.annotations", "", "release/eu/pay.api/a.b/"},
        {"m.yaml", "", "", "manifest//api/team/"}}},
      {"inject deliveries carry their document",
       [](recordingStageWithSites& st, ruleRecord& r) {
         st.answer("InjectDeliveries()",
                   std::vector<InjectDeliveryInstance>{
                       {"aggregate", "features.cache.inject", "env", {"", "api"}, {}, "cache", "", "", "agg.yaml"},
                       {"release", "uses.db.inject", "env", {"eu", "api"}, {}, "", "db", "", "rel.yaml"},
                       {"release", "b", "file", {"eu", ""}, {"aggregates", "m", "components", "api"}, "tls", "db", "main",
                        "rel.yaml"},
                       {"aggregate", "b", "env", {"", ""}, {}, "", "", "", "agg.yaml"},
                       {"other", "b", "env", {"", "api"}, {}, "", "", "", "o.yaml"}});
         return RunOnInjectDeliveries<NormalizedView>(
             Cancellation(), st, *views().normalized,
             recordingRule<NormalizedView, InjectDeliverySubject>(r, [](const InjectDeliverySubject& s) {
               return s.AuthoringDocumentKind() + "/" + s.InjectBlockPath() + "/" + s.MechanismName();
             }));
       },
       {{"agg.yaml", ".spec.components.api.features.cache.inject.env", "aggregate", "aggregate/features.cache.inject/env"},
        {"rel.yaml", ".spec.boundaries.eu.components.api.uses.db.inject.env", "release", "release/uses.db.inject/env"},
        {"rel.yaml", ".spec.boundaries.eu.aggregates.m.components.api.features.tls.uses.db.main.inject.file", "release",
         "release/b/file"},
        {"agg.yaml", "", "aggregate", "aggregate/b/env"},
        {"o.yaml", "", "other", "other/b/env"}}},
  };
  expectLocators(cases);
}

// --- Views and ordering -------------------------------------------------------------------------

TEST(TraversalViewTest, EveryViewInstanceYieldsTheSameSubjects) {
  auto describe = [](const NodeSubject& s) { return s.NodeID(); };
  auto run = [&](auto tag, const auto& view) {
    using V = typename decltype(tag)::type;
    std::vector<std::string> log;
    recordingStage stage(log);
    ruleRecord record{log, {}};
    stage.answer("Nodes()", std::vector<NodeInstance>{kWeb, kApi});
    Objections found =
        RunOnNodes<V>(Cancellation(), stage, view, recordingRule<V, NodeSubject>(record, +describe));
    return placesOf(found);
  };
  std::vector<placed> want = run(std::type_identity<NormalizedView>(), *views().normalized);
  ASSERT_EQ(want.size(), 2u);
  EXPECT_EQ(run(std::type_identity<TopologyView>(), *views().topology), want);
  EXPECT_EQ(run(std::type_identity<GraphView>(), *views().graph), want);
  EXPECT_EQ(run(std::type_identity<DescribedView>(), *views().described), want);
}

TEST(TraversalViewTest, ResultsFollowTheRulesOwnOrder) {
  std::vector<std::string> log;
  recordingStage stage(log);
  stage.answer("Nodes()", std::vector<NodeInstance>{kApi, kWeb});
  stage.answer("NodeSockets(api)", texts{"db", "cache"});
  stage.answer("NodeSockets(shop.front.web)", texts{"db"});
  // Two objections per socket, the second raised at a sub-path below it.
  Check<TopologyView, NodeSocketSubject> twice{
      traversalProbe(), kSeverityWarning, "",
      [](const TopologyView&, std::shared_ptr<const NodeSocketSubject> s) {
        return std::vector<Objection>{s->Raise(traversalProbe(), {s->NodeID() + "/" + s->SocketName() + "#1"}),
                                      s->RaiseAt(traversalProbe(), "alias", {s->NodeID() + "/" + s->SocketName() + "#2"})};
      }};
  Objections found = RunOnNodeSockets<TopologyView>(Cancellation(), stage, stage, *views().topology, twice);
  ASSERT_TRUE(found.has_value());
  std::vector<std::string> order;
  for (const Objection& o : *found) order.push_back(o.Detail().back() + " " + o.Locator());
  EXPECT_EQ(order, (texts{"api/db#1 .spec.components.api.uses.db", "api/db#2 .spec.components.api.uses.db.alias",
                          "api/cache#1 .spec.components.api.uses.cache",
                          "api/cache#2 .spec.components.api.uses.cache.alias",
                          "shop.front.web/db#1 .spec.subsystems.shop.subsystems.front.components.web.uses.db",
                          "shop.front.web/db#2 .spec.subsystems.shop.subsystems.front.components.web.uses.db.alias"}));
}

}  // namespace
}  // namespace vorlane::compiler::constraint
