#include "internal/wasm/describe.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"

namespace vorlane::wasm {
namespace {

TEST(DescribeTest, SourceIgnoreLeavesEmptyListsOut) {
  EXPECT_EQ(record::MarshalJSON(SourceIgnore{}), "{}");
  EXPECT_EQ(record::MarshalJSON(SourceIgnore{{".git/"}, {".helmignore"}}),
            R"({"patterns":[".git/"],"files":[".helmignore"]})");
  SourceIgnore back;
  ASSERT_FALSE(record::UnmarshalJSON(R"({"files":[".terraformignore"]})", back));
  EXPECT_EQ(back, (SourceIgnore{{}, {".terraformignore"}}));
}

}  // namespace
}  // namespace vorlane::wasm
