#include "internal/pluginabi/pluginabi.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::pluginabi {
namespace {

TEST(PluginabiTest, OnlyTheExactRetiredTextIsRetired) {
  struct {
    std::string version;
    bool want;
  } cases[] = {
      {"v1alpha1", true}, {"V1alpha1", false}, {" v1alpha1", false}, {"v1alpha1 ", false},
      {"v1beta1", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRetired(c.version), c.want) << '"' << c.version << '"';
}

TEST(PluginabiTest, ConditionIsRegistered) {
  EXPECT_EQ(errors::ShortCodeOf(ErrRetiredABIVersion()), "E0374");
  EXPECT_EQ(ErrRetiredABIVersion().Text(), "a plugin declares a plugin ABI version this compiler no longer speaks");
}

}  // namespace
}  // namespace vorlane::pluginabi
