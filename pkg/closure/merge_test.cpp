// Adding members to a closure, or enriching the one of the same key.

#include <gtest/gtest.h>

#include "pkg/closure/merge.h"

namespace vorlane::closure {
namespace {

TEST(ClosureMerge, EnrichesByKeyAndKeepsTheFirstResolution) {
  Closure c;
  entityIndex index = indexEntities(c.Entities);
  mergeEntity(c, index, "shop", "1.0.0", "d1", "m1", "tier-1-catalog", {"release.spec.aggregate"},
              "release_aggregate");
  ASSERT_EQ(c.Entities.size(), 1u);
  EXPECT_EQ(index.at(EntityKey{"aggregate", "shop"}), 0u);
  EXPECT_EQ(c.Entities[0].KindHint, "release_aggregate");

  // The same hint again: nothing appended, the hint stays.
  mergeEntity(c, index, "shop", "", "", "", "", {"release.spec.aggregate"}, "release_aggregate");
  ASSERT_EQ(c.Entities.size(), 1u);
  EXPECT_EQ(c.Entities[0].KindHint, "release_aggregate");
  EXPECT_EQ(c.Entities[0].ReferencedFrom, (std::vector<std::string>{"release.spec.aggregate"}));

  // "aggregate" finds it, adds its sites (present first, no duplicates) and takes over the hint;
  // another version or digest changes nothing of the resolution.
  mergeEntity(c, index, "shop", "2.0.0", "d2", "m2", "tier-3-pull", {"b", "release.spec.aggregate", "a", "b"},
              "aggregate");
  ASSERT_EQ(c.Entities.size(), 1u);
  EXPECT_EQ(c.Entities[0], (ResolvedRef{"shop", "1.0.0", "d1", "m1", "tier-1-catalog",
                                        {"release.spec.aggregate", "b", "a"}, "aggregate"}));
  // A named hint is never replaced.
  mergeEntity(c, index, "shop", "", "", "", "", {}, "release_aggregate");
  EXPECT_EQ(c.Entities[0].KindHint, "aggregate");

  // Another kind of the same URI is another member; an empty hint is the empty kind.
  mergeEntity(c, index, "shop", "1.0.0", "", "", "", {"x"}, "component");
  mergeEntity(c, index, "shop", "1.0.0", "", "", "", {"y"}, "widget");
  ASSERT_EQ(c.Entities.size(), 3u);
  EXPECT_EQ(index.at(EntityKey{"", "shop"}), 2u);
  mergeEntity(c, index, "shop", "", "", "", "", {"z"}, "");
  ASSERT_EQ(c.Entities.size(), 3u);
  EXPECT_EQ(c.Entities[2].KindHint, "widget");
  EXPECT_EQ(c.Entities[2].ReferencedFrom, (std::vector<std::string>{"y", "z"}));
}

TEST(ClosureMerge, KeptKindHint) {
  struct {
    std::string present, given, kept;
  } cases[] = {{"", "component", "component"},       {"release_aggregate", "aggregate", "aggregate"},
               {"release_aggregate", "", "release_aggregate"}, {"component", "feature", "component"},
               {"widget", "component", "widget"},      {"", "", ""}};
  for (const auto& c : cases) EXPECT_EQ(keptKindHint(c.present, c.given), c.kept) << c.present << "/" << c.given;
}

TEST(ClosureMerge, IndexKeepsTheLastPositionOfAKey) {
  std::vector<ResolvedRef> list = {{"a", "", "", "", "", {}, "recipe"},
                                   {"b", "", "", "", "", {}, "recipe"},
                                   {"a", "", "", "", "", {}, "recipe"}};
  entityIndex index = indexEntities(list);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at(EntityKey{"recipe", "a"}), 2u);
}

}  // namespace
}  // namespace vorlane::closure
