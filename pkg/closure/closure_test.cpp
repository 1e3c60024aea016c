#include "pkg/closure/closure.h"

#include <gtest/gtest.h>

namespace vorlane::closure {
namespace {

TEST(ClosureKeys, KindsOrderAndQuoting) {
  struct {
    std::string hint, kind;
  } kinds[] = {{"release_aggregate", "aggregate"}, {"aggregate", "aggregate"}, {"feature_recipe", "feature_recipe"},
               {"widget", ""}, {"", ""}, {"Component", ""}};
  for (const auto& k : kinds) EXPECT_EQ((ResolvedRef{"u", "", "", "", "", {}, k.hint}).Kind(), k.kind) << k.hint;
  EXPECT_TRUE((EntityKey{"recipe", "a"}).Less(EntityKey{"aggregate", "b"}));
  EXPECT_TRUE((EntityKey{"", "a"}).Less(EntityKey{"aggregate", "a"}));
  EXPECT_FALSE((EntityKey{"aggregate", "a"}).Less(EntityKey{"aggregate", "a"}));
  EXPECT_EQ((EntityKey{"", "say \"hi\""}).Quoted(), "\"say \\\"hi\\\"\"");
  EXPECT_EQ((EntityKey{"component", "web"}).Quoted(), "\"web\" (component)");
}

TEST(ClosureKeys, DocumentKindsAndReadableAs) {
  EXPECT_EQ(DocumentKind("feature_recipe"), "FeatureRecipe");
  EXPECT_EQ(DocumentKind("aggregate"), "Aggregate");
  EXPECT_EQ(DocumentKind(""), "");
  EXPECT_EQ(DocumentKind("release_aggregate"), "");
  for (std::string_view kind : kEntityKinds) EXPECT_FALSE(DocumentKind(kind).empty()) << kind;

  const ResolvedRef unknown{"u", "", "", "", "", {}, "widget"};
  EXPECT_TRUE(unknown.ReadableAs("component"));
  EXPECT_TRUE(unknown.ReadableAs("recipe"));
  EXPECT_TRUE(unknown.Key().Less(EntityKey{"aggregate", "u"}));
  const ResolvedRef releaseAggregate{"u", "", "", "", "", {}, "release_aggregate"};
  EXPECT_TRUE(releaseAggregate.ReadableAs("aggregate"));
  EXPECT_FALSE(releaseAggregate.ReadableAs("release_aggregate"));
  EXPECT_FALSE((ResolvedRef{"u", "", "", "", "", {}, "component"}).ReadableAs("Component"));
}

TEST(ClosureKeys, LibraryReference) {
  EXPECT_EQ((ResolvedLibrary{"common", "1.2.0", "", "", "", {}}).Reference(), "common:1.2.0");
  EXPECT_EQ((ResolvedLibrary{"common", "", "", "", "", {}}).Reference(), "common");
}

TEST(ClosureKeys, ReferencedFromPreview) {
  EXPECT_EQ(ReferencedFromPreview({}), "");
  EXPECT_EQ(ReferencedFromPreview({"b", "a"}), "a, b");
  EXPECT_EQ(ReferencedFromPreview({"c", "b", "a"}), "a, b, c");
  EXPECT_EQ(ReferencedFromPreview({"o4", "o3", "o1", "o2"}), "o1, o2, o3, ...");
}

TEST(ClosureAxes, TableAndLookup) {
  Closure c;
  const LibraryAxis& mapping = LibraryAxisNamed("MappingLibraries");
  EXPECT_EQ(mapping.Label, "mapping-library");
  EXPECT_EQ(mapping.FragmentPrefix, "/mappings/");
  mapping.SetLibraries(c, {{"m", "1.0.0", "d", "", ""}});
  EXPECT_EQ(c.MappingLibraries.size(), 1u);
  EXPECT_EQ(&mapping.Libraries(c), &c.MappingLibraries);
  EXPECT_EQ(kLibraryAxes[0].Axis, "SchemaLibraries");
  EXPECT_EQ(kLibraryAxes[3].Kind, "ArtifactLibrary");
  EXPECT_DEATH(LibraryAxisNamed("schema_libraries"), "closure: no library axis named schema_libraries");
}

}  // namespace
}  // namespace vorlane::closure
