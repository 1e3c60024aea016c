#include "pkg/resolver/manifest_implements.h"

#include <gtest/gtest.h>

namespace vorlane::resolver {
namespace {

TEST(ResolverImplements, ImplementsSatisfies) {
  struct testCase {
    std::string implements, requested;
    bool match;
  };
  std::vector<testCase> cases = {
      {"postgres", "postgres", true},          {"postgres", "postgres:1.4.0", true},
      {"postgres:^1.2.0", "postgres:1.4.0", true}, {"postgres:^1.2.0", "postgres:2.0.0", false},
      {"postgres:1.4.0", "postgres:1.4.1", false}, {"postgres:^1.2.0", "postgres", false},
      {"postgres:^1.2.0", "postgres:^1.3.0", false}, {"mysql", "postgres:1.4.0", false},
  };
  for (const testCase& c : cases) {
    EXPECT_EQ(ImplementsSatisfies(c.implements, c.requested), c.match) << c.implements << " for " << c.requested;
  }
}

TEST(ResolverImplements, ManifestMappingConsistentForUnpinnedKeys) {
  EXPECT_TRUE(manifestMappingConsistent("postgres", "postgres"));
  EXPECT_TRUE(manifestMappingConsistent("postgres:1.0.0", "postgres"));
  EXPECT_TRUE(manifestMappingConsistent("postgres:^1.0.0", "postgres"));
  EXPECT_FALSE(manifestMappingConsistent("mysql:1.0.0", "postgres"));
  // A pinned key never accepts a bare implements of another base.
  EXPECT_FALSE(manifestMappingConsistent("mysql", "postgres:1.0.0"));
  EXPECT_TRUE(manifestMappingConsistent("postgres", "postgres:1.0.0"));
}

TEST(ResolverImplements, MappingRefusesRequestThroughAncestry) {
  int asked = 0;
  auto ancestry = [&asked](std::vector<std::string> list, bool ok) {
    return AncestryWalk([&asked, list, ok](const std::string&) {
      ++asked;
      return std::pair(list, ok);
    });
  };
  EXPECT_FALSE(mappingRefusesRequest("base-db", "db", "components", ancestry({"other", "base-db"}, true)));
  EXPECT_TRUE(mappingRefusesRequest("base-db", "db", "components", ancestry({}, true)));
  EXPECT_FALSE(mappingRefusesRequest("base-db", "db", "components", ancestry({"x"}, false)));
  EXPECT_FALSE(mappingRefusesRequest("base-db", "db", "components", AncestryWalk()));
  asked = 0;
  EXPECT_TRUE(mappingRefusesRequest("base-db", "db", "features", ancestry({"base-db"}, true)));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(mappingRefusesRequest("db", "db", "components", ancestry({}, true)));
  EXPECT_EQ(asked, 0);

  auto found = [](const std::string&) { return Result<std::vector<std::string>>(std::vector<std::string>{"base-db"}); };
  auto failed = [](const std::string&) { return Result<std::vector<std::string>>(std::unexpected(New("walk"))); };
  EXPECT_TRUE(ManifestMappingAccepts("base-db", "db", false, found));
  EXPECT_TRUE(ManifestMappingAccepts("base-db", "db", false, failed));
  // A feature request is matched without ancestry, which may be absent.
  EXPECT_FALSE(ManifestMappingAccepts("base-db", "db", true, nullptr));
  EXPECT_TRUE(ManifestMappingAccepts("db:^1.0.0", "db:1.2.0", true, nullptr));
}

TEST(ResolverImplements, MappedRecipeImplements) {
  CatalogLookup catalog;
  EXPECT_FALSE(mappedRecipeImplements("components", "helm/web", catalog).second);
  catalog.Recipe = [](const std::string& ref) {
    types::Recipe r;
    r.Spec.Implements = "web:^1.0.0";
    return Flagged<types::Recipe>(r, ref == "helm/web");
  };
  catalog.FeatureRecipe = [](const std::string&) {
    types::FeatureRecipe r;
    r.Spec.Implements = "tls";
    return Flagged<types::FeatureRecipe>(r, true);
  };
  EXPECT_EQ(mappedRecipeImplements("components", "helm/web", catalog), (Flagged<std::string>("web:^1.0.0", true)));
  EXPECT_FALSE(mappedRecipeImplements("components", "helm/api", catalog).second);
  EXPECT_EQ(mappedRecipeImplements("features", "helm/tls", catalog), (Flagged<std::string>("tls", true)));
  EXPECT_FALSE(mappedRecipeImplements("boundaries", "helm/web", catalog).second);
}

TEST(ResolverImplements, MappingPinAtFault) {
  EXPECT_EQ(mappingPinAtFault("web:1.x", "web:^1.0.0"), (PinAtFault{"web:1.x", "mapping key", true}));
  EXPECT_EQ(mappingPinAtFault("web:1.0.0", "web:^one"), (PinAtFault{"web:^one", "spec.implements", true}));
  EXPECT_EQ(mappingPinAtFault("web", "web:^1.0.0"), PinAtFault{});
  // A pin holding "/" is no fault.
  EXPECT_EQ(mappingPinAtFault("registry:5000/web", "web"), PinAtFault{});
}

}  // namespace
}  // namespace vorlane::resolver
