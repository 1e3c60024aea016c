#include "pkg/types/ignorerule.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

TEST(IgnoreRuleTest, KeysAsAnEntityLockWritesThem) {
  IgnoreRule r{"*.tmp  ", "chart", "plugin"};
  EXPECT_EQ(record::MarshalJSON(r), R"({"pattern":"*.tmp  ","within":"chart","from":"plugin"})");
  std::vector<IgnoreRule> back;
  ASSERT_FALSE(record::UnmarshalYAML("- pattern: '!keep'\n  within: .\n  from: .vorlaneignore\n", back));
  EXPECT_EQ(back, (std::vector<IgnoreRule>{{"!keep", ".", ".vorlaneignore"}}));
}

}  // namespace
}  // namespace vorlane::types
