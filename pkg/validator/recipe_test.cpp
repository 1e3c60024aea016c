#include "pkg/validator/recipe.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/validator/support_test.h"
#include "pkg/validator/validator.h"

namespace vorlane::validator {
namespace {

using testsupport::Entities;

struct recipeCase {
  const char* name;
  // Empty: the document passes.
  const char* shortCode;
  // The locator of a keyed failure (a CompilerError), or empty for a whole-document failure (a
  // ValidationError at the document's path).
  const char* locator;
  std::vector<std::string> fragments;
};

void recipeExpect(const recipeCase& c, const Error& err, const std::string& path) {
  if (std::string(c.shortCode).empty()) {
    EXPECT_FALSE(err) << c.name << ": " << err.Text();
    return;
  }
  ASSERT_TRUE(err) << c.name;
  EXPECT_EQ(errors::ShortCodeOf(err).value_or(""), c.shortCode) << c.name << ": " << err.Text();
  const ValidationError* failure = As<ValidationError>(err);
  ASSERT_NE(failure, nullptr) << c.name;
  if (std::string(c.locator).empty()) {
    EXPECT_EQ(err.Node(), failure) << c.name << " returns the ValidationError itself";
    EXPECT_EQ(failure->Detail().FieldPath, path) << c.name;
  } else {
    const auto* located = dynamic_cast<const errors::CompilerError*>(err.Node());
    ASSERT_NE(located, nullptr) << c.name;
    EXPECT_EQ(located->Category(), errors::Category(errors::kCatalogError));
    EXPECT_EQ(located->Source().File, path) << c.name;
    EXPECT_EQ(located->Source().Locator, c.locator) << c.name;
    EXPECT_EQ(located->Message(), failure->Text()) << c.name;
  }
  for (const std::string& fragment : c.fragments) {
    EXPECT_NE(err.Text().find(fragment), std::string::npos) << c.name << ": " << err.Text() << "\nwants: " << fragment;
  }
}

TEST(ValidateRecipe, RulesInTheirOrder) {
  auto recipes = Entities<types::Recipe>("recipes.yaml");
  const std::string path = "catalog/recipes.yaml";
  const std::string served =
      "(bicep-module-oci, compose-https-fragment, git-repository, helm-https-chart, helm-oci-chart, "
      "terraform-module-oci)";
  const recipeCase cases[] = {
      {"no-input", "E0210", "",
       {"Recipe: at least one input kind required (Recipe no-input:1.0.0, rule input-kinds, at catalog/recipes.yaml). "
        "declare one of: source (with valuesMapping), workload, artifacts"}},
      {"workload-only", "", "", {}},
      {"artifact-only", "", "", {}},
      {"source-only", "", "", {}},
      {"empty-source", "E0251", ".spec.source",
       {"(Recipe empty-source:1.0.0, at .spec.source). omit the source field for sourceless mode, or name a "
        "non-empty path or URI for sourced mode"}},
      {"empty-mapping-source", "", "", {}},
      {"mapping-without-source", "E0209", "",
       {"(Recipe mapping-without-source:1.0.0, rule values-mapping, at catalog/recipes.yaml). declare a source: "
        "pointer alongside valuesMapping"}},
      {"reserved-twice", "E0208", ".spec.outputLabels",
       {"rule output-labels, at .spec.outputLabels)",
        "key \"app.kubernetes.io/name\" in outputLabels uses a reserved namespace (\"vorlane.dev/\" and "
        "\"app.kubernetes.io/\" are reserved for platform provenance)"}},
      {"reserved-plain-key", "E0208", ".spec.outputComponentLabels",
       {"rule output-component-labels", "key \"vorlane.dev/\" in outputComponentLabels"}},
      {"reserved-promoted", "E0208", ".spec.outputComponentLabels", {"key \"app.kubernetes.io/part-of\""}},
      {"promoted-collision", "E0207", ".spec.outputComponentLabels.team",
       {"rule output-component-labels, at .spec.outputComponentLabels.team",
        "key \"team\" is promoted through outputComponentLabels and also declared literally in outputLabels; keep "
        "whichever source the label should come from and drop the other"}},
      {"kind-in-another-case", "E0186", "",
       {"rule source-kind", "the source names kind \"Helm-HTTPS-Chart\"; name a kind a source adapter serves " + served +
                                ", or write the source as a single URI whose shape names its kind"}},
      {"https-user", "E0361", "",
       {"rule source-url", "spec.source names a user or password for host charts.example; remove it from the URL and "
                           "write the credential in the netrc file instead, as an entry \"machine charts.example "
                           "login <user> password <secret>\" (the file NETRC names, else .netrc in your home "
                           "directory, or _netrc in %USERPROFILE% on Windows)"}},
      {"oci-user-password", "E0361", "",
       {"spec.source.url names a password for host registry.example; remove it from the URL, which is written into "
        "the lockfile and the cache as authored"}},
      {"oci-user-only", "", "", {}},
      {"module-tag-no-version", "E0379", "",
       {"rule oci-module-source", "the source's url carries the tag \"1.2.0\"; write url: "
                                  "oci://<registry>/<repository> and put the tag or digest under version:"}},
      {"module-templated-version", "", "", {}},
      {"module-empty-version", "E0379", "",
       {"the source writes no version; write version: <tag or sha256 manifest digest>"}},
      {"module-bad-version", "E0379", "", {"the source writes version: \"sha256:abc\", which is the malformed digest"}},
      {"bicep-subdir", "E0379", "",
       {"the source writes module_subdir:, which this kind does not take; remove module_subdir:"}},
      {"module-chart-and-ref", "E0379", "",
       {"the source writes chart:, which an OCI module has no use for; remove chart:"}},
      {"module-relative-url", "", "", {}},
      {"module-no-url", "E0379", "", {"the source's url is empty; write url:"}},
      {"module-credential", "E0361", "", {"rule source-url"}},
      {"module-sound", "", "", {}},
  };
  for (const recipeCase& c : cases) {
    ASSERT_TRUE(recipes.contains(c.name)) << c.name;
    recipeExpect(c, ValidateRecipe(&recipes.at(c.name), path), path);
  }
  EXPECT_FALSE(ValidateRecipe(nullptr, path));
}

TEST(ValidateRecipe, FeatureRecipeRules) {
  auto recipes = Entities<types::FeatureRecipe>("featurerecipes.yaml");
  const std::string path = "catalog/featurerecipes.yaml";
  const recipeCase cases[] = {
      {"f-empty-source", "E0204", "",
       {"FeatureRecipe: valuesMapping requires source (FeatureRecipe f-empty-source:1.0.0, rule values-mapping, at "
        "catalog/featurerecipes.yaml)"}},
      {"f-unserved", "E0186", "", {"the source names kind \"svn-repository\""}},
      {"f-credential", "E0361", "", {"spec.source names a user or password for host git.example"}},
      {"f-module", "E0379", "", {"the source's url is not an oci:// reference"}},
      {"f-sound", "", "", {}},
  };
  for (const recipeCase& c : cases) {
    ASSERT_TRUE(recipes.contains(c.name)) << c.name;
    recipeExpect(c, ValidateFeatureRecipe(&recipes.at(c.name), path), path);
  }
  EXPECT_FALSE(ValidateFeatureRecipe(nullptr, path));
}

TEST(ValidateRecipe, OCIModuleFaultsInTheirOrder) {
  std::map<std::string, std::string> fields = {{"chart", "c"}, {"ref", "main"}, {"module_subdir", "x"}};
  auto lookup = [&fields](const std::string& name) -> std::pair<std::string, bool> {
    auto it = fields.find(name);
    if (it == fields.end()) return {"", false};
    return {it->second, true};
  };
  std::vector<std::string> faults = ociModuleSourceFaults("oci://registry.example/net:1.0", false, lookup);
  ASSERT_EQ(faults.size(), 5u);
  EXPECT_TRUE(faults[0].starts_with("the source's url carries the tag"));
  EXPECT_TRUE(faults[1].starts_with("the source writes no version"));
  EXPECT_TRUE(faults[2].starts_with("the source writes chart:"));
  EXPECT_TRUE(faults[3].starts_with("the source writes ref:"));
  EXPECT_TRUE(faults[4].starts_with("the source writes module_subdir:"));
  // A module kind that takes module_subdir, a URL with a credential (judged by the credential rule).
  EXPECT_EQ(ociModuleSourceFaults("oci://u:p@registry.example/net", true, lookup).size(), 3u);
}

}  // namespace
}  // namespace vorlane::validator
