#include "pkg/refcycle/refcycle.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::refcycle {
namespace {

TEST(RefcycleTest, CycleListsTheWholeChainThenTheKey) {
  struct {
    std::vector<std::string> chain;
    std::string key;
    std::string want;  // empty: no cycle
  } cases[] = {
      {{}, "a", ""},
      {{"a", "b"}, "c", ""},
      {{"a", "b"}, "A", ""},
      {{"a", "b"}, "a", "circular reference expansion: a -> b -> a"},
      {{"a", "b"}, "b", "circular reference expansion: a -> b -> b"},
      {{"x", "a", "b"}, "a", "circular reference expansion: x -> a -> b -> a"},
  };
  for (const auto& c : cases) {
    Error err = Check(c.chain, c.key);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << c.key;
      continue;
    }
    ASSERT_TRUE(err) << c.key;
    EXPECT_EQ(err.Text(), c.want);
    EXPECT_TRUE(Is(err, ErrReferenceCycle()));
    EXPECT_EQ(errors::ShortCodeOf(err), "E0146");
    EXPECT_EQ(errors::CodeOf(err), "reference-cycle");
  }
}

TEST(RefcycleTest, PushCopiesTheChainAndLeavesTheGivenOneAlone) {
  const std::vector<std::string> chain = {"a", "b"};
  const std::vector<std::string> next = Push(chain, "c");
  EXPECT_EQ(next, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(chain, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Check(next, "c"));
  EXPECT_FALSE(Check(chain, "c"));
}

}  // namespace
}  // namespace vorlane::refcycle
