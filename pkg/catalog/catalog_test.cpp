#include "pkg/catalog/catalog.h"

#include <gtest/gtest.h>

namespace vorlane::catalog {
namespace {

TEST(OCILocation, Layout) {
  struct Case {
    std::string kind, scope, name, want;
  };
  const std::vector<Case> cases = {
      {"Plugin", "Provider", "Helm", "plugin/provider/helm"},
      {"Wasm", "provider", "helm", "plugin/provider/helm"},
      {"Recipe", "helm:1.2.0", "Web", "recipe/helm/web"},
      {"Recipe", "a:b:c", "x", "recipe/a:b/x"},
      {"FeatureRecipe", "Compose", "tls", "featurerecipe/compose/tls"},
      {"Component", "ignored", "Web", "component/web"},
      {"Aggregate", "", "shop", "aggregate/shop"},
      {"SchemaLibrary", "", "base", "schemalibrary/base"},
  };
  for (const auto& c : cases) EXPECT_EQ(OCILocation(c.kind, c.scope, c.name), c.want) << c.kind << " " << c.name;
}

}  // namespace
}  // namespace vorlane::catalog
