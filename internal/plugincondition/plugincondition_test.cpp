#include "internal/plugincondition/plugincondition.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::plugincondition {
namespace {

TEST(PluginconditionTest, FiveConditionsRegistered) {
  struct {
    const errors::Identity& id;
    std::string code, shortCode, message;
  } cases[] = {
      {ErrPluginCannotExpressInput(), "plugin-cannot-express-input", "E0288",
       "a plugin has no expression for a construct this build declares"},
      {ErrPluginRequiredInputUnresolved(), "plugin-required-input-unresolved", "E0289",
       "a plugin could not resolve something it requires to exactly one value"},
      {ErrPluginOutputNameCollision(), "plugin-output-name-collision", "E0290",
       "two things a plugin produced occupy one name in its output"},
      {ErrPluginValueNotRepresentable(), "plugin-value-not-representable", "E0291",
       "a plugin has no representation for a value it was given"},
      {ErrPluginFailureUnclassified(), "plugin-failure-unclassified", "E0292",
       "a plugin reported a failure that none of the declared kinds names"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id.ErrorCode(), c.code);
    EXPECT_EQ(c.id.ErrorShortCode(), c.shortCode);
    EXPECT_EQ(c.id.Text(), c.message);
    auto byShort = errors::ConditionByShortCode(c.shortCode);
    ASSERT_TRUE(byShort);
    EXPECT_EQ(byShort->Code, c.code);
  }
}

}  // namespace
}  // namespace vorlane::plugincondition
