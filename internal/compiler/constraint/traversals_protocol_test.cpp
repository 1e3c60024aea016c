// The traversals' call protocol, cancellation, and their independence of the view instance.

#include "internal/compiler/constraint/traversals.h"

#include <gtest/gtest.h>

#include "internal/compiler/constraint/traversalfixture_test.h"

namespace vorlane::compiler::constraint {
namespace {

using namespace traversalfixture;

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
