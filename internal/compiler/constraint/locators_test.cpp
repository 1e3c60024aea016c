#include <gtest/gtest.h>

#include <functional>

#include "internal/compiler/constraint/constraint.h"
#include "internal/compiler/constraint/constraint_internal.h"

namespace vorlane::compiler::constraint {
namespace {

using segs = std::vector<std::string>;

// The component web inside the subsystem front of the subsystem shop of an Aggregate.
NodeInstance web() { return {"shop.front.web", "agg.yaml", "web", "shop.front", false}; }
NodeInstance topWeb() { return {"web", "agg.yaml", "web", "", false}; }
NodeInstance synthesizedWeb() { return {"web", "agg.yaml", "web", "default", true}; }
NodeInstance beta() { return {"api.beta", "agg.yaml", "api.beta", "", false}; }

ReleaseEdgeConfigurationInstance apiEdge() {
  return {{"release", "eu/prod", "eu.prod.api", "db", "main"}, {"eu/prod", "api"}, {}, "rel.yaml"};
}

const std::string kWebPlace = ".spec.subsystems.shop.subsystems.front.components.web";
const segs kWebSegments = {"spec", "subsystems", "shop", "subsystems", "front", "components", "web"};
const segs kApiSegments = {"spec", "boundaries", "eu", "boundaries", "prod", "components", "api"};

segs operator+(segs a, const segs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case either builds segments (checked, and their locator too) or a locator alone.
struct Case {
  std::string name;
  std::function<segs()> segments;
  std::function<std::string()> locator;
  segs wantSegments;
  std::string wantLocator;
};

Case bySegments(std::string name, std::function<segs()> f, segs want, std::string wantLocator) {
  return {std::move(name), std::move(f), nullptr, std::move(want), std::move(wantLocator)};
}
Case byLocator(std::string name, std::function<std::string()> f, std::string want) {
  return {std::move(name), nullptr, std::move(f), {}, std::move(want)};
}

TEST(LocatorsTest, WorkedExamples) {
  ConnectionOrigin cacheOrigin{"attachment", "cache", {"shop.front", "web"}, "aggregate", "agg.yaml"};
  ConnectionOrigin deployment{"deployment", "", {"eu/prod", "api"}, "release", "rel.yaml"};
  AttachmentSite cacheSite = AttachmentSiteInBlock("aggregate", "shop.front", "web", "cache", "agg.yaml");
  AttachmentSite cacheOnConnection = cacheSite;
  cacheOnConnection.Socket = "db";
  cacheOnConnection.Alias = "main";

  const std::vector<Case> cases = {
      // nestedScopeSegments
      bySegments(
          "nested subsystems",
          [] {
            return nestedScopeSegments("subsystems", ".", "shop.front", {"components", "web"});
          },
          kWebSegments, kWebPlace),
      bySegments(
          "nested, empty path drops the tail",
          [] {
            return nestedScopeSegments("subsystems", ".", "", {"components", "web"});
          },
          {}, ""),
      bySegments(
          "nested, an empty level stays", [] { return nestedScopeSegments("boundaries", "/", "eu//prod", {}); },
          {"spec", "boundaries", "eu", "boundaries", "", "boundaries", "prod"},
          ".spec.boundaries.eu.boundaries.boundaries.prod"),
      // componentAuthoredSegments
      bySegments(
          "component in subsystems", [] { return componentAuthoredSegments("web", "shop.front", false); }, kWebSegments,
          kWebPlace),
      bySegments(
          "component at the top", [] { return componentAuthoredSegments("web", "", false); },
          {"spec", "components", "web"}, ".spec.components.web"),
      bySegments(
          "synthesized subsystem ignored", [] { return componentAuthoredSegments("web", "default", true); },
          {"spec", "components", "web"}, ".spec.components.web"),
      bySegments(
          "component named api.beta", [] { return componentAuthoredSegments("api.beta", "", false); },
          {"spec", "components", "api.beta"}, ".spec.components"),
      // authoredSiteSegments
      bySegments(
          "site with scope and component",
          [] {
            return authoredSiteSegments("boundaries", "/", "eu/prod", "api", {"uses", "db"});
          },
          kApiSegments + segs{"uses", "db"}, ".spec.boundaries.eu.boundaries.prod.components.api.uses.db"),
      bySegments(
          "site of a scope", [] { return authoredSiteSegments("boundaries", "/", "eu/prod", "", {"features"}); },
          {"spec", "boundaries", "eu", "boundaries", "prod", "features"},
          ".spec.boundaries.eu.boundaries.prod.features"),
      bySegments(
          "site of a top-level component", [] { return authoredSiteSegments("boundaries", "/", "", "api", {"uses"}); },
          {"spec", "components", "api", "uses"}, ".spec.components.api.uses"),
      bySegments(
          "site with nothing nameable",
          [] {
            return authoredSiteSegments("boundaries", "/", "", "", {"uses", "db"});
          },
          {}, ""),
      bySegments(
          "boundary path eu/prod.main", [] { return authoredSiteSegments("boundaries", "/", "eu/prod.main", "", {}); },
          {"spec", "boundaries", "eu", "boundaries", "prod.main"}, ".spec.boundaries.eu.boundaries"),
      // componentInnerSegments
      bySegments(
          "component inner",
          [] {
            return componentInnerSegments(web(), {"uses", "db"});
          },
          kWebSegments + segs{"uses", "db"}, kWebPlace + ".uses.db"),
      // connectionEntrySegments
      bySegments(
          "release connection entry",
          [] { return connectionEntrySegments("release", "eu/prod", "api", {}, "db", "main", {}); },
          kApiSegments + segs{"uses", "db", "main"}, ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main"),
      bySegments(
          "connection entry through routed keys",
          [] {
            return connectionEntrySegments("release", "eu", "", {"aggregates", "shop", "components", "web"}, "db", "",
                                           {"features"});
          },
          {"spec", "boundaries", "eu", "aggregates", "shop", "components", "web", "uses", "db", "", "features"},
          ".spec.boundaries.eu.aggregates.shop.components.web.uses.db.features"),
      bySegments(
          "connection entry, document word Release",
          [] { return connectionEntrySegments("Release", "eu/prod", "api", {}, "db", "main", {}); }, {}, ""),
      // connectionSite
      bySegments(
          "component-drawn edge", [] { return connectionSite(web(), {}, "db", "main", false).segments; },
          kWebSegments + segs{"uses", "db", "main"}, kWebPlace + ".uses.db.main"),
      bySegments(
          "synthesized alias left out",
          [] { return connectionSite(web(), {"component"}, "db", "main", true).segments; },
          kWebSegments + segs{"uses", "db", ""}, kWebPlace + ".uses.db"),
      bySegments(
          "attachment-drawn edge", [=] { return connectionSite(web(), cacheOrigin, "db", "main", false).segments; },
          kWebSegments + segs{"features", "cache", "uses", "db", "main"}, kWebPlace + ".features.cache.uses.db.main"),
      bySegments(
          "deployment origin in a Release",
          [=] { return connectionSite(web(), deployment, "db", "main", false).segments; },
          kApiSegments + segs{"uses", "db", "main"}, ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main"),
      // moduleAuthoredSegments
      bySegments(
          "module shop.front", [] { return moduleAuthoredSegments("shop.front"); }, {"spec", "aggregates", "front"},
          ".spec.aggregates.front"),
      bySegments(
          "module a.b.c", [] { return moduleAuthoredSegments("a.b.c"); }, {"spec", "aggregates", "c"},
          ".spec.aggregates.c"),
      bySegments(
          "no module", [] { return moduleAuthoredSegments(""); }, {}, ""),
      // attachmentSiteSegments and the site's locators
      bySegments(
          "attachment in the component's block", [=] { return attachmentSiteSegments(cacheSite, {}); },
          kWebSegments + segs{"features", "cache"}, kWebPlace + ".features.cache"),
      byLocator(
          "attachment site locator", [=] { return cacheSite.Locator(); }, kWebPlace + ".features.cache"),
      byLocator(
          "attachment socket locator", [=] { return cacheSite.SocketLocator("db"); },
          kWebPlace + ".features.cache.uses.db"),
      bySegments(
          "attachment on a connection", [=] { return attachmentSiteSegments(cacheOnConnection, {}); },
          kWebSegments + segs{"uses", "db", "main", "features", "cache"}, kWebPlace + ".uses.db.main.features.cache"),
      bySegments(
          "attachment off a connection with component keys",
          [] {
            AttachmentSite s = AttachmentSiteInBlock("release", "eu", "", "audit", "rel.yaml");
            s.ComponentKeys = {"aggregates", "shop", "components", "web"};
            return attachmentSiteSegments(s, {});
          },
          {"spec", "boundaries", "eu", "aggregates", "shop", "components", "web", "features", "audit"},
          ".spec.boundaries.eu.aggregates.shop.components.web.features.audit"),
      bySegments(
          "attachment site, document word Release",
          [] { return attachmentSiteSegments(AttachmentSiteInBlock("Release", "eu", "api", "audit", "rel.yaml"), {}); },
          {}, ""),
      byLocator(
          "attachment in a subsystem's own block",
          [] { return AttachmentSiteInBlock("aggregate", "shop.front", "", "audit", "agg.yaml").Locator(); },
          ".spec.subsystems.shop.subsystems.front.features.audit"),
      // Release edge configuration
      bySegments(
          "release edge configuration", [] { return releaseEdgeConfigurationSegments(apiEdge()); },
          kApiSegments + segs{"uses", "db", "main"}, ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main"),
      byLocator(
          "release edge configuration locator", [] { return apiEdge().Locator(); },
          ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main"),
      // ComponentLocator, ConnectionLeafLocator, SiteLocator
      byLocator(
          "component sub-path", [] { return ComponentLocator(web(), "template.image"); },
          kWebPlace + ".template.image"),
      byLocator(
          "component sub-path a..b", [] { return ComponentLocator(web(), "a..b"); }, kWebPlace + ".a.b"),
      byLocator(
          "component, no sub-path", [] { return ComponentLocator(web(), ""); }, kWebPlace),
      byLocator(
          "component, synthesized subsystem", [] { return ComponentLocator(synthesizedWeb(), "template"); },
          ".spec.components.web.template"),
      byLocator(
          "component named api.beta", [] { return ComponentLocator(beta(), "template.image"); }, ".spec.components"),
      byLocator(
          "connection leaf", [] { return ConnectionLeafLocator(web(), "db", "main", "env.URL"); },
          kWebPlace + ".uses.db.main.env.URL"),
      byLocator(
          "connection leaf, no path", [] { return ConnectionLeafLocator(topWeb(), "db", "main", ""); },
          ".spec.components.web.uses.db.main"),
      byLocator(
          "site of a boundary", [] { return SiteLocator("release", "eu/prod", "", {}, ""); },
          ".spec.boundaries.eu.boundaries.prod"),
      byLocator(
          "site with keys and sub-path",
          [] { return SiteLocator("aggregate", "shop.front", "web", {"annotations"}, "owner.team"); },
          kWebPlace + ".annotations.owner.team"),
      byLocator(
          "site, document word Release", [] { return SiteLocator("Release", "eu/prod", "", {}, ""); }, ""),
      byLocator(
          "site with nothing nameable keeps the sub-path out", [] { return SiteLocator("aggregate", "", "", {}, "x"); },
          ""),
      byLocator(
          "site of boundary eu/prod.main", [] { return SiteLocator("release", "eu/prod.main", "", {}, "x"); },
          ".spec.boundaries.eu.boundaries"),
      // The small functions
      byLocator(
          "artifact entry", [] { return ArtifactEntryLocator("logs"); }, ".spec.artifacts.logs"),
      byLocator(
          "boundary artifact entry", [] { return BoundaryArtifactEntryLocator("logs"); },
          ".spec.boundary.artifacts.logs"),
      byLocator(
          "artifact entry holding a dot", [] { return ArtifactEntryLocator("app.log"); }, ".spec.artifacts"),
      bySegments(
          "document spec segments",
          [] {
            return documentSpecSegments({"locals", "port"});
          },
          {"spec", "locals", "port"}, ".spec.locals.port"),
      bySegments(
          "authored field segments",
          [] {
            return authoredFieldSegments({"template.image", "r.yaml", {"template", "image"}});
          },
          {"spec", "template", "image"}, ".spec.template.image"),
      bySegments(
          "authored field without keys",
          [] {
            return authoredFieldSegments({"x", "r.yaml", {}});
          },
          {"spec"}, ".spec"),
      bySegments(
          "mapping entry", [] { return MappingEntrySegments("components", "type", "web"); },
          {"spec", "mappings", "components", "type", "web"}, ".spec.mappings.components.type.web"),
      bySegments(
          "attachment container", [] { return AttachmentContainerSegments(web()); }, kWebSegments + segs{"features"},
          kWebPlace + ".features"),
      bySegments(
          "connection entry of an Aggregate site",
          [] { return ConnectionEntrySegments(ConnectionAttachmentSiteInAggregate(web(), "db", "main")); },
          kWebSegments + segs{"uses", "db", "main"}, kWebPlace + ".uses.db.main"),
      bySegments(
          "connection container of a Release site",
          [] { return ConnectionAttachmentContainerSegments(ConnectionAttachmentSiteInRelease(apiEdge())); },
          kApiSegments + segs{"uses", "db", "main", "features"},
          ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main.features"),
  };
  for (const Case& c : cases) {
    if (c.segments) {
      segs got = c.segments();
      EXPECT_EQ(got, c.wantSegments) << c.name;
      EXPECT_EQ(authoredLocator(got), c.wantLocator) << c.name;
    } else {
      EXPECT_EQ(c.locator(), c.wantLocator) << c.name;
    }
  }
}

TEST(LocatorsTest, ConnectionSiteFilesAndDocuments) {
  ConnectionOrigin deployment{"deployment", "", {"eu/prod", "api"}, "release", "rel.yaml"};
  connectionPlace drawn = connectionSite(web(), deployment, "db", "main", false);
  EXPECT_EQ(drawn.file, "rel.yaml");
  EXPECT_EQ(drawn.document, "release");
  connectionPlace own = connectionSite(web(), {"", "", {}, "release", "rel.yaml"}, "db", "main", false);
  EXPECT_EQ(own.file, "agg.yaml") << "a component-drawn edge is in the node's file";
  EXPECT_EQ(own.document, "");
  connectionPlace unnamed =
      connectionSite(web(), {"attachment", "cache", {"", "web"}, "Release", "x.yaml"}, "db", "", false);
  EXPECT_EQ(unnamed, (connectionPlace{"x.yaml", "Release", {}}));

  EXPECT_EQ(ConnectionLocation(web(), deployment, "db", "main", false),
            (FileLocator{"rel.yaml", ".spec.boundaries.eu.boundaries.prod.components.api.uses.db.main"}));
  EXPECT_EQ(ConnectionLocation(web(), {}, "db", "main", true), (FileLocator{"agg.yaml", kWebPlace + ".uses.db"}));
}

TEST(LocatorsTest, Sites) {
  EXPECT_EQ(ComponentSite(web()), (AuthoredSite{"shop.front", "web"}));
  EXPECT_EQ(ComponentSite(synthesizedWeb()), (AuthoredSite{"", "web"}));

  AttachmentSite inAggregate = ConnectionAttachmentSiteInAggregate(synthesizedWeb(), "db", "main");
  EXPECT_EQ(inAggregate, (AttachmentSite{"aggregate", {"", "web"}, {}, "db", "main", "", "agg.yaml"}));
  EXPECT_TRUE(inAggregate.OnConnection());

  ReleaseEdgeConfigurationInstance routed = apiEdge();
  routed.ComponentKeys = {"aggregates", "shop"};
  EXPECT_EQ(ConnectionAttachmentSiteInRelease(routed),
            (AttachmentSite{"release", {"eu/prod", "api"}, {"aggregates", "shop"}, "db", "main", "", "rel.yaml"}));

  AttachmentSite block = AttachmentSiteInBlock("aggregate", "shop.front", "", "audit", "agg.yaml");
  EXPECT_EQ(block, (AttachmentSite{"aggregate", {"shop.front", ""}, {}, "", "", "audit", "agg.yaml"}));
  EXPECT_FALSE(block.OnConnection());
}

TEST(LocatorsTest, NamesAndScopes) {
  EXPECT_EQ(JoinBoundaryScope("eu", "prod"), "eu/prod");
  EXPECT_EQ(JoinBoundaryScope("", "eu"), "eu");
  EXPECT_EQ(AuthoredComponentName("shop.front.web"), "web");
  EXPECT_EQ(AuthoredComponentName("web"), "web");
  EXPECT_EQ(AuthoredComponentName("shop."), "");
}

TEST(LocatorsTest, NestingSelections) {
  EXPECT_EQ(originNesting("release"), boundaryNesting);
  EXPECT_EQ(originNesting("aggregate"), subsystemNesting);
  EXPECT_EQ(originNesting("Release"), std::nullopt);
  EXPECT_EQ(originNesting(""), std::nullopt);
  EXPECT_EQ(pillarNesting("infra"), boundaryNesting);
  EXPECT_EQ(pillarNesting("values"), subsystemNesting);
  EXPECT_EQ(pillarNesting("Infra"), std::nullopt);
  EXPECT_EQ(moduleNesting, (nesting{"aggregates", "."}));
}

TEST(LocatorsTest, ComponentNodeSubject) {
  std::shared_ptr<const NodeSubject> node =
      newComponentNodeSubject("agg.yaml", "shop.front.web", "web", "shop.front", false);
  EXPECT_EQ(node->NodeID(), "shop.front.web");
  EXPECT_EQ(node->SourceFile(), "agg.yaml");
  EXPECT_EQ(node->Locator(), kWebPlace);
  EXPECT_EQ(newComponentNodeSubject("agg.yaml", "web", "web", "default", true)->Locator(), ".spec.components.web");
}

}  // namespace
}  // namespace vorlane::compiler::constraint
