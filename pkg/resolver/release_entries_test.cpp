#include "pkg/resolver/release_entries.h"

#include <gtest/gtest.h>

#include "pkg/resolver/conditions.h"
#include "pkg/resolver/records_test.h"

namespace vorlane::resolver {
namespace {

types::Release releaseEntriesRelease(std::string_view yamlText) {
  return types::NormalizeRelease(resolvertests::decodedFromYAML<types::Release>(yamlText));
}

struct releaseEntriesSeen {
  std::string id, scope;
  std::vector<std::string> keys;
  friend bool operator==(const releaseEntriesSeen&, const releaseEntriesSeen&) = default;
};

std::vector<releaseEntriesSeen> releaseEntriesOf(const types::Release& r) {
  std::vector<releaseEntriesSeen> out;
  for (const ReleaseComponentEntry& e : ReleaseComponentEntries(&r)) out.push_back({e.NodeID, e.BoundaryScopePath, e.ComponentKeys});
  return out;
}

TEST(ResolverReleaseEntries, ScopePathsAndOrder) {
  types::Release flat = releaseEntriesRelease("metadata: {name: prod}\nspec:\n  components:\n    web: {}\n    api: {}\n");
  EXPECT_EQ(releaseEntriesOf(flat), (std::vector<releaseEntriesSeen>{{"web", "", {"components", "web"}},
                                                                    {"api", "", {"components", "api"}}}));

  types::Release nested = releaseEntriesRelease(
      "metadata: {name: prod}\n"
      "spec:\n"
      "  boundaries:\n"
      "    edge:\n"
      "      boundaries:\n"
      "        inner:\n"
      "          components: {cache: {}}\n"
      "          boundaries:\n"
      "            deepest: {components: {queue: {}}}\n"
      "      components: {web: {}}\n"
      "    data:\n"
      "      aggregates:\n"
      "        store: {components: {db: {}}}\n");
  EXPECT_EQ(releaseEntriesOf(nested),
            (std::vector<releaseEntriesSeen>{
                {"web", "edge", {"components", "web"}},
                {"cache", "edge/inner", {"components", "cache"}},
                {"queue", "edge/inner/deepest", {"components", "queue"}},
                {"store.db", "data", {"aggregates", "store", "components", "db"}},
            }));
  EXPECT_TRUE(ReleaseComponentEntries(nullptr).empty());

  // A nested boundary under a synthesized one starts its path afresh.
  types::Release synthesized = flat;
  types::Boundary child;
  child.Components.Set("worker", types::BoundaryComponent());
  synthesized.Spec.Boundaries.Find("default")->Boundaries.Set("jobs", child);
  EXPECT_EQ(releaseEntriesOf(synthesized).back(), (releaseEntriesSeen{"worker", "jobs", {"components", "worker"}}));
}

TEST(ResolverReleaseEntries, EdgeEntries) {
  types::Release r = releaseEntriesRelease(
      "metadata: {name: prod}\n"
      "spec:\n"
      "  components:\n"
      "    web:\n"
      "      uses:\n"
      "        db: {primary: {target: pg}, tuning: {infra: {size: large}}}\n"
      "        cache: {main: {target: redis}}\n");
  std::vector<ReleaseEdgeEntry> edges = ReleaseEdgeEntries(&r);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].Socket + "/" + edges[0].Alias, "db/primary");
  EXPECT_EQ(edges[1].Socket + "/" + edges[1].Alias, "db/tuning");
  EXPECT_EQ(edges[2].Socket + "/" + edges[2].Alias, "cache/main");
  EXPECT_TRUE(ReleaseEntryCreatesEdge(edges[0].Entry));
  // Infra without a target is listed and adds no edge.
  EXPECT_FALSE(ReleaseEntryCreatesEdge(edges[1].Entry));
  EXPECT_EQ(edges[1].NodeID, "web");
  EXPECT_EQ(edges[1].ComponentKeys, (std::vector<std::string>{"components", "web"}));
}

TEST(ResolverFeatureUses, ValidateAgainstTheFeaturesUsesSchema) {
  CatalogLookup catalog;
  catalog.Feature = [](const std::string& type) {
    types::Feature f;
    if (type == "tls") {
      f.Spec.UsesSchema.Set("a", types::UsesSchemaEntry());
      f.Spec.UsesSchema.Set("b", types::UsesSchemaEntry());
    }
    return Flagged<types::Feature>(f, type == "tls" || type == "bare");
  };
  types::OrderedMap<types::FeatureUsesSocketValue> uses;
  uses.Set("a", types::FeatureUsesSocketValue());
  uses.Set("c", types::FeatureUsesSocketValue());
  FeatureUsesSite site{"agg.yaml", [](const std::string& s) { return ".spec.features.tls.uses." + s; }, "web",
                       "tls"};

  std::vector<ResolverErrorRef> declared = ValidateFeatureUsesAgainstSchema("Aggregate shop", site, uses, "tls", catalog);
  ASSERT_EQ(declared.size(), 1u);
  EXPECT_EQ(declared[0]->Message,
            "component \"web\" attachment \"tls\": socket \"c\" not defined in feature type \"tls\" usesSchema "
            "(valid: [a b])");
  EXPECT_EQ(declared[0]->Field, ".spec.features.tls.uses.c");
  EXPECT_EQ(declared[0]->File, "agg.yaml");
  EXPECT_EQ(declared[0]->Entity, "Aggregate shop");
  EXPECT_TRUE(Is(AsError(declared[0]), ErrUnknownUsesSocket()));
  EXPECT_TRUE(declared[0]->Advice.empty());

  std::vector<ResolverErrorRef> none = ValidateFeatureUsesAgainstSchema("Aggregate shop", site, uses, "bare", catalog);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0]->Message,
            "component \"web\" attachment \"tls\" socket \"a\": feature type \"bare\" has no usesSchema — uses "
            "declarations are not allowed");
  EXPECT_EQ(none[1]->Field, ".spec.features.tls.uses.c");

  FeatureUsesSite scopeSite = site;
  scopeSite.Component.clear();
  std::vector<ResolverErrorRef> unprefixed =
      ValidateFeatureUsesAgainstSchema("Aggregate shop", scopeSite, uses, "bare", catalog);
  ASSERT_EQ(unprefixed.size(), 2u);
  EXPECT_EQ(unprefixed[0]->Message, "feature type \"bare\" has no usesSchema — uses declarations are not allowed");

  EXPECT_TRUE(ValidateFeatureUsesAgainstSchema("Aggregate shop", site, uses, "unknown", catalog).empty());
  EXPECT_TRUE(ValidateFeatureUsesAgainstSchema("Aggregate shop", site, {}, "bare", catalog).empty());
}

}  // namespace
}  // namespace vorlane::resolver
