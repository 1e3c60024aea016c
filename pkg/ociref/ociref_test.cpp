#include "pkg/ociref/ociref.h"

#include <gtest/gtest.h>

namespace vorlane::ociref {
namespace {

TEST(OCIRefTest, SplitVersionTag) {
  struct {
    std::string ref;
    Split want;
  } cases[] = {
      {"reg:5000/ns/name:1.2.3", {"reg:5000/ns/name", "1.2.3", true}},
      {"reg:5000/ns/name", {"reg:5000/ns/name", "", false}},
      {"name:", {"name", "", true}},
      {"name", {"name", "", false}},
      {"a/b:c:d", {"a/b:c", "d", true}},
      {"", {"", "", false}},
      {"host:1/", {"host:1/", "", false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitVersionTag(c.ref), c.want) << c.ref;
    EXPECT_EQ(VersionlessBase(c.ref), c.want.Name) << c.ref;
  }
}

}  // namespace
}  // namespace vorlane::ociref
