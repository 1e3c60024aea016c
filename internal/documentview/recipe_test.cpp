#include "internal/documentview/recipe.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "internal/documentview/featurerecipe.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::documentview {
namespace {

types::Recipe recipeOf(std::string_view specYAML) {
  std::string text = "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\nmetadata: {name: web}\nspec:\n";
  text += specYAML;
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  types::Recipe r;
  if (doc) {
    EXPECT_FALSE(record::DecodeYAML(**doc, r)) << text;
  }
  return r;
}

types::FeatureRecipe featureRecipeOf(std::string_view specYAML) {
  std::string text = "apiVersion: vorlane.dev/v1beta1\nkind: FeatureRecipe\nmetadata: {name: tls}\nspec:\n";
  text += specYAML;
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  types::FeatureRecipe r;
  if (doc) {
    EXPECT_FALSE(record::DecodeYAML(**doc, r)) << text;
  }
  return r;
}

constexpr const char* kPath = "recipes/web.yaml";

struct sourceCase {
  const char* name;
  const char* spec;
  bool declared, written;
  Flagged<std::string> kind, reference;
  bool hasFields;
  std::map<std::string, std::string> fields;
};

TEST(DocumentviewRecipeTest, SourceFacts) {
  const sourceCase cases[] = {
      {"absent", "  capability: c\n", false, false, {"", false}, {"", false}, false, {}},
      {"null", "  source: null\n", false, false, {"", false}, {"", false}, false, {}},
      {"empty text", "  source: \"\"\n", false, true, {"", false}, {"", false}, false, {}},
      {"relative path", "  source: ./chart\n", true, true, {"", false}, {"./chart", false}, false, {}},
      {"helm mapping", "  source: {kind: helm-https-chart, url: https://c.example/x.tgz}\n", true, true,
       {"helm-https-chart", true}, {"https://c.example/x.tgz", true}, true,
       {{"kind", "helm-https-chart"}, {"url", "https://c.example/x.tgz"}}},
      {"numeric kind", "  source: {kind: 3}\n", true, true, {"3", true}, {"", true}, true, {{"kind", "3"}}},
      {"empty kind", "  source: {kind: \"\"}\n", true, true, {"", false}, {"", true}, true, {{"kind", ""}}},
      {"null kind", "  source: {kind: null, url: 5}\n", true, true, {"", false}, {"", true}, true, {{"url", "5"}}},
      {"empty mapping", "  source: {}\n", true, true, {"", false}, {"", true}, true, {}},
      {"list", "  source: [a]\n", true, true, {"", false}, {"", false}, false, {}},
      {"number", "  source: 7\n", true, true, {"", false}, {"", false}, false, {}},
  };
  for (const sourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Recipe r = NewRecipe(kPath, recipeOf(c.spec));
    EXPECT_EQ(r.RecipeSourceDeclared(kPath), c.declared);
    EXPECT_EQ(r.RecipeSourceEntryWritten(kPath), c.written);
    EXPECT_EQ(r.RecipeAuthoredSourceKind(kPath), c.kind);
    EXPECT_EQ(r.RecipeAuthoredSourceReference(kPath), c.reference);
    EXPECT_EQ(r.RecipeAuthoredSourceField(kPath, "nothing"), (Flagged<std::string>{"", false}));
    for (const auto& [name, value] : c.fields) {
      EXPECT_EQ(r.RecipeAuthoredSourceField(kPath, name), (Flagged<std::string>{value, true})) << name;
    }
    // The feature-recipe view reads its source by the same rules.
    const FeatureRecipe f = NewFeatureRecipe(kPath, featureRecipeOf(c.spec));
    EXPECT_EQ(f.FeatureRecipeSourceDeclared(kPath), c.declared);
    EXPECT_EQ(f.FeatureRecipeAuthoredSourceKind(kPath), c.kind);
    EXPECT_EQ(f.FeatureRecipeAuthoredSourceReference(kPath), c.reference);
    for (const auto& [name, value] : c.fields) {
      EXPECT_EQ(f.FeatureRecipeAuthoredSourceField(kPath, name), (Flagged<std::string>{value, true})) << name;
    }
  }
}

TEST(DocumentviewRecipeTest, SourceKindTables) {
  const Recipe r = NewRecipe(kPath, recipeOf("  capability: c\n"));
  const FeatureRecipe f = NewFeatureRecipe(kPath, featureRecipeOf("  capability: c\n"));
  const struct {
    const char* kind;
    Flagged<bool> oci;
    bool served;
  } cases[] = {
      {"terraform-module-oci", {true, true}, true},
      {"bicep-module-oci", {false, true}, true},
      {"git-repository", {false, false}, true},
      {"helm-https-chart", {false, false}, true},
      {"Helm-OCI-Chart", {false, false}, false},
      {"", {false, false}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.RecipeSourceKindOciModule(c.kind), c.oci) << c.kind;
    EXPECT_EQ(r.RecipeSourceKindServed(c.kind), c.served) << c.kind;
    EXPECT_EQ(f.FeatureRecipeSourceKindOciModule(c.kind), c.oci) << c.kind;
    EXPECT_EQ(f.FeatureRecipeSourceKindServed(c.kind), c.served) << c.kind;
  }
  // Kind facts check no document.
  EXPECT_TRUE(r.RecipeSourceKindServed("git-repository"));
}

TEST(DocumentviewRecipeTest, DeclaredBlocksLabelsAndSteps) {
  const Recipe full = NewRecipe(kPath, recipeOf(R"(  valuesMapping: {$import: "lib:^1/mappings/web"}
  workload: "kind: Deployment"
  artifacts: {readme: "hello"}
  outputLabels: {b: "1", a: "2"}
  outputComponentLabels: [z, a]
  pipeline:
    - {id: render, plugin: mutator/x, function: f}
    - {id: "", plugin: mutator/y, function: g}
    - {id: render, plugin: mutator/z, function: h}
)"));
  EXPECT_TRUE(full.RecipeValuesMappingDeclared(kPath));
  EXPECT_TRUE(full.RecipeWorkloadDeclared(kPath));
  EXPECT_TRUE(full.RecipeArtifactsDeclared(kPath));
  EXPECT_EQ(full.RecipeOutputLabelKeys(kPath), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.RecipeOutputComponentLabelKeys(kPath), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(full.RecipePipelineStepIds(kPath), (std::vector<std::string>{"render", "", "render"}));

  const Recipe bare = NewRecipe(kPath, recipeOf("  valuesMapping: \"\"\n"));
  EXPECT_FALSE(bare.RecipeValuesMappingDeclared(kPath));
  EXPECT_FALSE(bare.RecipeWorkloadDeclared(kPath));
  EXPECT_FALSE(bare.RecipeArtifactsDeclared(kPath));
  EXPECT_TRUE(bare.RecipeOutputLabelKeys(kPath).empty());
  EXPECT_TRUE(bare.RecipeOutputComponentLabelKeys(kPath).empty());
  EXPECT_TRUE(bare.RecipePipelineStepIds(kPath).empty());

  const FeatureRecipe f = NewFeatureRecipe(kPath, featureRecipeOf(R"(  valuesMapping: {$import: "lib:^1/mappings/tls"}
  pipeline: [{id: a, plugin: mutator/x, function: f}, {id: b, plugin: mutator/x, function: g}]
)"));
  EXPECT_TRUE(f.FeatureRecipeValuesMappingDeclared(kPath));
  EXPECT_EQ(f.FeatureRecipePipelineStepIds(kPath), (std::vector<std::string>{"a", "b"}));
}

using DocumentviewRecipeDeathTest = ::testing::Test;

TEST_F(DocumentviewRecipeDeathTest, AnotherDocumentStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Recipe r = NewRecipe(kPath, recipeOf("  capability: c\n"));
  EXPECT_DEATH(r.RecipeSourceDeclared("recipes/Web.yaml"),
               ::testing::HasSubstr("Recipe.RecipeSourceDeclared asked about document \"recipes/Web.yaml\" while "
                                    "presenting \"recipes/web.yaml\": a view presents one document, so present the "
                                    "document being asked about"));
  EXPECT_DEATH(r.RecipePipelineStepIds("recipes/web.yaml/"),
               ::testing::HasSubstr("Recipe.RecipePipelineStepIds asked about document \"recipes/web.yaml/\""));
  const FeatureRecipe f = NewFeatureRecipe(kPath, featureRecipeOf("  capability: c\n"));
  EXPECT_DEATH(f.FeatureRecipeAuthoredSourceField("other.yaml", "url"),
               ::testing::HasSubstr("FeatureRecipe.FeatureRecipeAuthoredSourceField asked about document "
                                    "\"other.yaml\" while presenting \"recipes/web.yaml\""));
}

TEST_F(DocumentviewRecipeDeathTest, FactsOfOtherKindsStopThroughTheBase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Recipe r = NewRecipe(kPath, recipeOf("  capability: c\n"));
  const compiler::constraint::DocumentView& rv = r;
  EXPECT_DEATH(rv.FeatureRecipeSourceDeclared(kPath),
               ::testing::HasSubstr("this view does not carry feature-recipe-source-declared, which a FeatureRecipe "
                                    "document carries"));
  EXPECT_DEATH(rv.ManifestRecipeMappingEntries(kPath),
               ::testing::HasSubstr("this view does not carry manifest-recipe-mapping-entries, which a Manifest "
                                    "document carries"));
  const FeatureRecipe f = NewFeatureRecipe(kPath, featureRecipeOf("  capability: c\n"));
  const compiler::constraint::DocumentView& fv = f;
  EXPECT_DEATH(fv.RecipeSourceDeclared(kPath),
               ::testing::HasSubstr("this view does not carry recipe-source-declared, which a Recipe document carries"));
}

}  // namespace
}  // namespace vorlane::documentview
