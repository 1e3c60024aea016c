#include "internal/alphanumeric/alphanumeric.h"

#include <gtest/gtest.h>

namespace vorlane::alphanumeric {
namespace {

TEST(AlphanumericTest, CapitalizedWords) {
  struct {
    std::string in, want;
  } cases[] = {
      {"my-app_name", "MyAppName"}, {"hello world 2x", "HelloWorld2x"}, {"", ""},     {"--", ""},
      {"\u00c4pfelBaum", "PfelBaum"}, {"already Camel", "AlreadyCamel"}, {"a\xff" "b", "AB"}, {"9lives", "9lives"},
  };
  for (const auto& c : cases) EXPECT_EQ(CapitalizedWords(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace vorlane::alphanumeric
