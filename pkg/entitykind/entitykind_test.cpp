#include "pkg/entitykind/entitykind.h"

#include <gtest/gtest.h>

namespace vorlane::entitykind {
namespace {

TEST(EntityKindTest, Table) {
  EXPECT_EQ(Kinds(), (std::vector<Kind>{"Component", "Feature", "Recipe", "FeatureRecipe", "SchemaLibrary",
                                        "MappingLibrary", "WorkloadLibrary", "ArtifactLibrary", "Aggregate", "Plugin",
                                        "Workload", "Manifest", "Release"}));
  EXPECT_EQ(Segments().at(3), "featurerecipe");
  EXPECT_EQ(BySegment("featurerecipe"), "FeatureRecipe");
  EXPECT_EQ(BySegment("FeatureRecipe"), std::nullopt);
  EXPECT_EQ(Segment("SchemaLibrary"), "schemalibrary");
  EXPECT_TRUE(IsKind("Release"));
  EXPECT_FALSE(IsKind("release"));
  EXPECT_EQ(Lookup("WorkloadLibrary"), (Row{"WorkloadLibrary", true, false, false}));
  EXPECT_EQ(Lookup("Workload"), (Row{"Workload", false, true, false}));
  EXPECT_EQ(Lookup("Nope"), std::nullopt);
  EXPECT_TRUE(IsConventionsLinted("Plugin"));
  EXPECT_FALSE(IsConventionsLinted("Aggregate"));
  EXPECT_FALSE(IsConventionsLinted("nope"));
  EXPECT_TRUE(SharesDirectory("Manifest"));
  EXPECT_FALSE(SharesDirectory("Component"));
  EXPECT_EQ(DirectorySharing(), (std::vector<Kind>{"Aggregate", "Manifest", "Release"}));
}

// Every signable kind is an entity kind; the three that are never published are not signable.
TEST(EntityKindTest, SignableKinds) {
  EXPECT_EQ(SignableKinds(), (std::vector<Kind>{"Component", "Feature", "Recipe", "FeatureRecipe", "SchemaLibrary",
                                                "MappingLibrary", "WorkloadLibrary", "ArtifactLibrary", "Aggregate",
                                                "Plugin"}));
  for (const Kind& k : SignableKinds()) EXPECT_TRUE(IsKind(k)) << k;
}

}  // namespace
}  // namespace vorlane::entitykind
