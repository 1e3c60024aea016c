#include "pkg/truthy/truthy.h"

#include <gtest/gtest.h>

namespace vorlane::truthy {
namespace {

TEST(TruthyTest, Bool) {
  // "0x1" and "0x0" are no numbers: a hexadecimal float needs its "p" exponent.
  for (std::string_view t : {"  TRUE  ", "true", "True", "tRuE", "yes", "no", "off", "NaN", "1", "-1e-300", "0x1", "0x0",
                             "Inf", "x"}) {
    EXPECT_TRUE(Bool(t)) << t;
  }
  for (std::string_view t : {"", "  \n", "false", "False", "FALSE", "0", "0.0", "-0", "0e5", " 0 ", "0x0p0"}) {
    EXPECT_FALSE(Bool(t)) << t;
  }
}

}  // namespace
}  // namespace vorlane::truthy
