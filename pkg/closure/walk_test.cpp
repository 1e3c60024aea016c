// The release walk over fixture workspaces: every reference string, exactly, and the places
// that name a type, as ComputeClosure hands them on.

#include <gtest/gtest.h>

#include "pkg/closure/compute.h"
#include "pkg/closure/lookup_double_test.h"
#include "pkg/closure/walkstate.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/manifest.h"
#include "pkg/types/release.h"

namespace vorlane::closure {
namespace {

using testing::Fixture;
using testing::LookupWith;
using testing::TableLookup;

struct walkEntity {
  std::string URI, Kind, Hint;
  std::vector<std::string> From;
  friend bool operator==(const walkEntity&, const walkEntity&) = default;
};

void PrintTo(const walkEntity& e, std::ostream* os) {
  *os << e.URI << " (" << e.Kind << ") hint=" << e.Hint << " from=" << ::testing::PrintToString(e.From);
}

std::vector<walkEntity> walkEntitiesOf(const Closure& c) {
  std::vector<walkEntity> out;
  for (const ResolvedRef& r : c.Entities) out.push_back({r.URI, r.Kind(), r.KindHint, r.ReferencedFrom});
  return out;
}

workspaceconfig::Config walkGovernance() {
  workspaceconfig::Config config;
  auto ref = [](std::string uri, std::string role) {
    workspaceconfig::PluginRef r;
    r.URI = std::move(uri);
    r.Role = std::move(role);
    return r;
  };
  config.Plugins.Governance = {ref("verdict-pl", "ir-verdict"), ref("label-pl", "label-transform"),
                               ref("", "annotation-transform"), ref("render-pl", "render-verdict"),
                               ref("odd-pl", "something-else")};
  return config;
}

Closure walkShop(Lookup& lookup) {
  types::Release release = types::NormalizeRelease(Fixture<types::Release>("shop-release.yaml"));
  types::Aggregate aggregate = Fixture<types::Aggregate>("shop-aggregate.yaml");
  types::Manifest manifest = Fixture<types::Manifest>("shop-manifest.yaml");
  Result<Closure> c =
      ComputeClosure(os::Background(), &release, &manifest, types::Normalize(aggregate), lookup, walkGovernance());
  EXPECT_TRUE(c) << c.error().Text();
  return c ? *c : Closure{};
}

TEST(ClosureWalk, ShopWorkspaceReferenceStrings) {
  TableLookup lookup;
  Closure c = walkShop(lookup);
  const std::string core = "aggregate.spec.subsystems.core";
  const std::string edge = "release.spec.boundaries.edge";
  const std::vector<walkEntity> want = {
      {"api-recipe", "recipe", "recipe", {"manifest.spec.mappings.components.name.api"}},
      {"backup", "feature", "feature", {edge + ".aggregates.data.components.db.features.backup.type"}},
      {"base-manifest", "manifest", "manifest", {"manifest.spec.extends"}},
      {"bus-auth", "feature", "feature", {core + ".components.untyped.uses.bus.main.features.auth.type"}},
      {"conn-tls",
       "feature",
       "feature",
       {core + ".components.api.uses.db.primary.features.tls.type",
        edge + ".components.api.uses.db.primary.features.tls.type"}},
      {"data-platform:1.2.0", "aggregate", "aggregate", {"aggregate.spec.aggregates.data.type"}},
      {"label-pl", "plugin", "plugin", {".vorlane-config.yaml.plugins.governance"}},
      {"logging", "feature", "feature", {core + ".components.untyped.features.logs.type"}},
      {"monitoring", "feature", "feature", {core + ".features.mon.type"}},
      {"rate-limit", "feature", "feature", {edge + ".components.api.features.rate.type"}},
      // The Release's own Aggregate, also included as a sub-aggregate: one entity, hint "aggregate".
      {"shop", "aggregate", "aggregate", {"aggregate.spec.aggregates.again.type", "release.spec.aggregate"}},
      {"shop-manifest", "manifest", "manifest", {"release.spec.manifest"}},
      {"tls", "feature", "feature", {core + ".components.api.features.tls.type", "manifest.spec.mappings.features.type.tls"}},
      {"tls-recipe", "feature_recipe", "feature_recipe", {"manifest.spec.mappings.features.type.tls"}},
      {"tracing", "feature", "feature", {edge + ".boundaries.inner.components.worker.features.trace.type"}},
      {"waf", "feature", "feature", {edge + ".features.waf.type"}},
      // Two instances of one type, the inactive one included, and the Manifest's type table.
      {"web-api",
       "component",
       "component",
       {core + ".components.api.type", core + ".subsystems.jobs.components.worker.type",
        "manifest.spec.mappings.components.type.web-api"}},
      {"web-recipe", "recipe", "recipe", {"manifest.spec.mappings.components.type.web-api"}},
      // A type-table key with an empty recipe records the key only.
      {"worker-type", "component", "component", {"manifest.spec.mappings.components.type.worker-type"}},
  };
  EXPECT_EQ(walkEntitiesOf(c), want);

  using D = InstanceDocument;
  const std::vector<InstanceReference> instances = {
      {core + ".components.api.type", "api", "web-api", "", false, D::kAggregate},
      {core + ".components.api.features.tls.type", "tls", "tls", "", true, D::kAggregate},
      {core + ".components.api.uses.db.primary.features.tls.type", "primary.tls", "conn-tls", "", true, D::kAggregate},
      {core + ".components.untyped.features.logs.type", "logs", "logging", "", true, D::kAggregate},
      {core + ".components.untyped.uses.bus.main.features.auth.type", "main.auth", "bus-auth", "", true, D::kAggregate},
      {core + ".features.mon.type", "mon", "monitoring", "", true, D::kAggregate},
      {core + ".subsystems.jobs.components.worker.type", "worker", "web-api", "", false, D::kAggregate},
      {edge + ".components.api.features.rate.type", "rate", "rate-limit", "", true, D::kRelease},
      {edge + ".components.api.uses.db.primary.features.tls.type", "primary.tls", "conn-tls", "", true, D::kRelease},
      {edge + ".aggregates.data.components.db.features.backup.type", "backup", "backup", "", true, D::kRelease},
      {edge + ".features.waf.type", "waf", "waf", "", true, D::kRelease},
      {edge + ".boundaries.inner.components.worker.features.trace.type", "trace", "tracing", "", true, D::kRelease},
  };
  EXPECT_EQ(c.Instances, instances);
  EXPECT_EQ(closurePrivate::modules(c),
            (std::vector<moduleInclusion>{{"data", "data-platform:1.2.0"}, {"again", "shop"}}));
  ASSERT_NE(closurePrivate::manifest(c), nullptr);
  EXPECT_EQ(closurePrivate::manifest(c)->Metadata.Name, "shop-manifest");
  // Freshly computed: no library, plug-in module, source or Release document yet.
  for (const LibraryAxis& axis : kLibraryAxes) EXPECT_TRUE(axis.Libraries(c).empty()) << axis.Axis;
  EXPECT_TRUE(c.Plugins.empty());
  EXPECT_TRUE(c.SourceArtifacts.empty());
  EXPECT_TRUE(c.ReleaseDocuments.empty());

  c.NameInstanceFiles("releases/shop.yaml", "aggregates/shop.yaml");
  EXPECT_EQ(c.Instances.front().File, "aggregates/shop.yaml");
  EXPECT_EQ(c.Instances.back().File, "releases/shop.yaml");
}

TEST(ClosureWalk, SynthesizedSubsystemAndBoundaryPaths) {
  types::Release release = types::NormalizeRelease(Fixture<types::Release>("flat-release.yaml"));
  types::Aggregate aggregate = Fixture<types::Aggregate>("flat-aggregate.yaml");
  TableLookup lookup;
  Result<Closure> c = ComputeClosure(os::Background(), &release, nullptr, types::Normalize(aggregate), lookup, {});
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(walkEntitiesOf(*c), (std::vector<walkEntity>{
                                    {"flat", "aggregate", "release_aggregate", {"release.spec.aggregate"}},
                                    {"tls", "feature", "feature", {"release.spec.boundaries.default.components.api.features.tls.type"}},
                                    {"web-api", "component", "component", {"aggregate.spec.components.api.type"}},
                                }));
  EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"entity flat release_aggregate", "entity tls feature",
                                                     "entity web-api component"}));

  // A Release that was not normalized has no boundaries to walk: its top-level components are not.
  types::Release raw = Fixture<types::Release>("flat-release.yaml");
  Result<Closure> unwalked = ComputeClosure(os::Background(), &raw, nullptr, types::Normalize(aggregate), lookup, {});
  ASSERT_TRUE(unwalked);
  EXPECT_EQ(unwalked->Entities.size(), 2u);
}

TEST(ClosureWalk, NoReleaseGivesAnEmptyClosure) {
  types::Aggregate aggregate = Fixture<types::Aggregate>("shop-aggregate.yaml");
  TableLookup lookup;
  Result<Closure> c = ComputeClosure(os::Background(), nullptr, nullptr, types::Normalize(aggregate), lookup,
                                     walkGovernance());
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, Closure{});
  EXPECT_TRUE(lookup.Calls.empty());
}

TEST(ClosureWalk, GovernanceTransformsResolveThroughThePinnedSocketPath) {
  types::Release release = types::NormalizeRelease(Fixture<types::Release>("flat-release.yaml"));
  auto calls = [&](Lookup& lookup) {
    EXPECT_TRUE(ComputeClosure(os::Background(), &release, nullptr, types::Normalize(nullptr), lookup,
                               walkGovernance()));
  };
  TableLookup plain;
  calls(plain);
  EXPECT_EQ(plain.Calls, (std::vector<std::string>{"entity flat release_aggregate", "entity label-pl plugin",
                                                    "entity tls feature"}));
  LookupWith<testing::PinnedCap> pinned;
  calls(pinned);
  EXPECT_EQ(pinned.Calls,
            (std::vector<std::string>{"entity flat release_aggregate", "pinned label-pl", "entity tls feature"}));
}

}  // namespace
}  // namespace vorlane::closure
