// Where the traversals' objections point: locators, files and documents of every subject kind.

#include "internal/compiler/constraint/traversals.h"

#include <gtest/gtest.h>

#include "internal/compiler/constraint/traversalfixture_test.h"

namespace vorlane::compiler::constraint {
namespace {

using namespace traversalfixture;

// --- Locators, files and documents --------------------------------------------------------------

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

}  // namespace
}  // namespace vorlane::compiler::constraint
