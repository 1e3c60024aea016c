#include "internal/docsplice/docsplice.h"

#include <gtest/gtest.h>

namespace vorlane::docsplice {
namespace {

TEST(DocspliceTest, Region) {
  const std::string b = "<!-- BEGIN GENERATED: t -->";
  const std::string e = "<!-- END GENERATED: t -->";
  struct {
    std::string page;
    std::optional<std::string> want;
  } cases[] = {
      {"intro\n" + b + "\n\n  | a |\nrow\n\n" + e + "\nafter", "  | a |\nrow"},
      {"x " + b + " inline " + e, " inline "},
      {b + e, ""},
      {b + "\nfirst\n" + e + b + "\nsecond\n" + e, "first"},
      {e + "\nbody\n" + b, std::nullopt},
      {b + "\nunterminated", std::nullopt},
      {"<!-- BEGIN GENERATED: other -->\nx\n<!-- END GENERATED: other -->", std::nullopt},
      {"<!-- BEGIN GENERATED: t2 -->\nx\n" + e, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Region(c.page, "t"), c.want) << c.page;
}

}  // namespace
}  // namespace vorlane::docsplice
