#include "pkg/validator/compose.h"

#include <gtest/gtest.h>

#include "pkg/types/conditions.h"
#include "pkg/validator/support_test.h"

namespace vorlane::validator {
namespace {

using testsupport::Entities;
using testsupport::LookupIn;

std::vector<std::pair<std::string, std::string>> composePairs(const types::OrderedMap<std::string>& m) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& k : m.KeyList()) out.emplace_back(k, *m.Find(k));
  return out;
}

TEST(ComposeComponent, MergesTheChainRootFirst) {
  auto components = Entities<types::Component>("compose_components.yaml");
  auto [leaf, failures] = ResolveComponentExtends(LookupIn(components), components.at("leaf"));
  ASSERT_TRUE(failures.empty()) << failures.front()->Text();
  EXPECT_EQ(leaf.Metadata.Name, "leaf");
  EXPECT_EQ(leaf.Metadata.Version, "2.0.0");
  EXPECT_EQ(leaf.Metadata.Description, "the leaf");
  EXPECT_EQ(leaf.Spec.Extends, "middle:^1.0.0");
  using labels = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(composePairs(leaf.Metadata.Labels), (labels{{"x", "1"}, {"y", "3"}, {"z", "4"}, {"w", "5"}}));
  EXPECT_EQ(composePairs(leaf.Metadata.Annotations), (labels{{"owner", "team-a"}}));
  EXPECT_EQ(leaf.Spec.Inject, (std::vector<std::string>{"a", "b", "c"}));
  // The root's schema block, not the marker.
  ASSERT_EQ(leaf.Spec.Schema.kind, yaml::Kind::kMapping);
  EXPECT_EQ(leaf.Spec.Schema.content.front()->value, "values");
  // A slot of the same name replaces the base's whole, in its place.
  EXPECT_EQ(leaf.Spec.FeaturesSchema.Keys(), (std::vector<std::string>{"logs", "metrics"}));
  EXPECT_EQ(leaf.Spec.FeaturesSchema.Find("logs")->Selector, "tier=app");
  EXPECT_EQ(leaf.Spec.FeaturesSchema.Find("logs")->Description, "middle logs");
  EXPECT_EQ(leaf.Spec.UsesSchema.Keys(), (std::vector<std::string>{"db", "cache"}));
  EXPECT_EQ(composePairs(leaf.Spec.Assertions), (labels{{"healthy", "status == 'ok'"}, {"ready", "ready == true"}}));
  // The input is left as it was.
  EXPECT_EQ(components.at("leaf").Spec.Schema.value, "inherited");
}

TEST(ComposeComponent, WithoutExtendsNoLookupIsMade) {
  auto components = Entities<types::Component>("compose_components.yaml");
  int lookups = 0;
  EntityLookup<types::Component> counting = [&](const std::string&) {
    ++lookups;
    return std::pair<types::Component, bool>{{}, false};
  };
  auto [same, failures] = ResolveComponentExtends(counting, components.at("base"));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(composePairs(same.Metadata.Labels), composePairs(components.at("base").Metadata.Labels));
  auto ancestry = ComponentAncestry(counting, components.at("base"));
  ASSERT_TRUE(ancestry);
  EXPECT_TRUE(ancestry->empty());
}

TEST(ComposeComponent, Refusals) {
  auto components = Entities<types::Component>("compose_components.yaml");
  struct refusalCase {
    const char* name;
    Error condition;
    std::vector<std::string> want;
  };
  const refusalCase cases[] = {
      {"rebel", ErrAssertionNameCollision(),
       {"assertion name declared twice across the extends chain (Component rebel:1.0.0, rule assertions, at "
        ".spec.assertions.healthy). assertion \"healthy\" is already declared by the base Component \"base\", "
        "carrying a different rule; rename the extending entity's assertion; an extending entity's assertions add to "
        "the base's and never replace one"}},
      // base, rebel and returner declare healthy three times: one refusal.
      {"returner", ErrAssertionNameCollision(), {".spec.assertions.healthy"}},
      {"two-collisions", ErrAssertionNameCollision(), {".spec.assertions.healthy", ".spec.assertions.ready"}},
      {"web", ErrCyclicExtension(), {"web extends web:1.0.0, which is already in the chain"}},
      {"orphan", ErrInheritanceMerge(), {"orphan extends nowhere, which no catalog entity provides"}},
  };
  for (const refusalCase& c : cases) {
    auto [got, failures] = ResolveComponentExtends(LookupIn(components), components.at(c.name));
    ASSERT_EQ(failures.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < failures.size(); ++i) {
      EXPECT_TRUE(Is(failures[i]->AsError(), c.condition)) << c.name;
      EXPECT_NE(failures[i]->Text().find(c.want[i]), std::string::npos) << failures[i]->Text();
    }
    EXPECT_EQ(got.Spec.Extends, components.at(c.name).Spec.Extends) << "the input comes back unchanged";
    EXPECT_EQ(got.Spec.Assertions.Keys(), components.at(c.name).Spec.Assertions.Keys());
  }
}

TEST(ComposeComponent, Ancestry) {
  auto components = Entities<types::Component>("compose_components.yaml");
  auto ancestry = ComponentAncestry(LookupIn(components), components.at("leaf"));
  ASSERT_TRUE(ancestry);
  ASSERT_EQ(ancestry->size(), 2u);
  EXPECT_EQ((*ancestry)[0].Metadata.Name, "middle");
  EXPECT_EQ((*ancestry)[1].Metadata.Name, "base");
  auto cycle = ComponentAncestry(LookupIn(components), components.at("web"));
  ASSERT_FALSE(cycle);
  EXPECT_TRUE(Is(cycle.error()->AsError(), ErrCyclicExtension()));
}

TEST(ComposeFeature, MergesItsOwnFields) {
  auto features = Entities<types::Feature>("compose_features.yaml");
  auto [child, failures] = ResolveFeatureExtends(LookupIn(features), features.at("fchild"));
  ASSERT_TRUE(failures.empty()) << failures.front()->Text();
  EXPECT_EQ(child.Spec.AppliesTo, "tier=web") << "an empty appliesTo inherits the base's";
  ASSERT_EQ(child.Spec.AppliesToAnyOf.size(), 2u) << "its own appliesToAnyOf stands";
  ASSERT_TRUE(child.Spec.Interoperability);
  EXPECT_EQ(child.Spec.Interoperability->ConflictsWith, (std::vector<std::string>{"q"}));
  EXPECT_EQ(child.Spec.FeaturesSchema.Keys(), (std::vector<std::string>{"tls"}));
  EXPECT_TRUE(child.Spec.Assertions.Keys().empty()) << "a Feature inherits no assertions";
  EXPECT_EQ(child.Metadata.Labels.Keys(), (std::vector<std::string>{"a", "b"}));

  auto [own, ownFailures] = ResolveFeatureExtends(LookupIn(features), features.at("fown"));
  ASSERT_TRUE(ownFailures.empty());
  EXPECT_EQ(own.Spec.AppliesTo, "tier=api");
  ASSERT_EQ(own.Spec.AppliesToAnyOf.size(), 1u) << "an empty appliesToAnyOf inherits the base's";
  EXPECT_EQ(own.Spec.Interoperability->ConflictsWith, (std::vector<std::string>{"r"}));

  auto [plain, plainFailures] = ResolveFeatureExtends(LookupIn(features), features.at("fplain"));
  ASSERT_TRUE(plainFailures.empty());
  EXPECT_FALSE(plain.Spec.Interoperability) << "neither declares the block";
}

CatalogEntry composeEntryOf(const types::Feature& feature) {
  return {feature.Metadata.Name, feature.Spec.Extends, CompileSchemaForMerge({}, feature.Spec.Schema)};
}

TEST(ComposeFeature, SchemaChains) {
  auto features = Entities<types::Feature>("compose_features.yaml");
  std::map<std::string, CatalogEntry> entries;
  for (const auto& [name, feature] : features) entries.emplace(name, composeEntryOf(feature));
  EntityLookup<CatalogEntry> lookup = [&](const std::string& ref) -> std::pair<CatalogEntry, bool> {
    auto it = entries.find(ref);
    if (it == entries.end()) return {{}, false};
    return {it->second, true};
  };
  EXPECT_FALSE(entries.at("fnone").JSONSchema) << "no schema declared";

  // The child widens an inherited maximum.
  auto [merged, failures] = ResolveFeatureSchemaChain(entries.at("fchild"), lookup);
  ASSERT_TRUE(failures.empty());
  std::optional<ExtendsComposition> composed = CompositionFromResult("fchild", merged);
  ASSERT_TRUE(composed);
  ASSERT_FALSE(composed->Narrowings.empty());
  EXPECT_TRUE(composed->Narrowings.front().starts_with("fchild: child replaces inherited ")) << composed->Narrowings.front();
  EXPECT_TRUE(composed->EffectiveSchema.contains("properties"));

  // Only the root declares a schema: that schema, no narrowings.
  auto [rootOnly, rootFailures] = ResolveFeatureSchemaChain(entries.at("fown"), lookup);
  ASSERT_TRUE(rootFailures.empty());
  std::optional<ExtendsComposition> inherited = CompositionFromResult("fown", rootOnly);
  ASSERT_TRUE(inherited);
  EXPECT_TRUE(inherited->Narrowings.empty());

  // No schema anywhere: no composition.
  auto [none, noneFailures] = ResolveFeatureSchemaChain(entries.at("fplain"), lookup);
  EXPECT_TRUE(noneFailures.empty());
  EXPECT_FALSE(none);
  EXPECT_FALSE(CompositionFromResult("fplain", none));

  CatalogEntry lost{"lost", "gone", std::nullopt};
  auto [unresolved, unresolvedFailures] = ResolveFeatureSchemaChain(lost, lookup);
  EXPECT_FALSE(unresolved);
  ASSERT_EQ(unresolvedFailures.size(), 1u);
  EXPECT_TRUE(Is(unresolvedFailures[0]->AsError(), ErrInheritanceMerge()));
  EXPECT_EQ(unresolvedFailures[0]->Kind(), "Feature");
}

}  // namespace
}  // namespace vorlane::validator
