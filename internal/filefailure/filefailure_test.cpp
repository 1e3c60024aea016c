#include "internal/filefailure/filefailure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/base/fmt.h"
#include "platform/os/errors.h"

namespace vorlane::filefailure {
namespace {

TEST(FilefailureTest, PathWrittenOnceWhenThePathErrorNamesTheSamePath) {
  struct {
    std::string errPath;
    std::string want;
  } cases[] = {
      {"cache/x.json", "write the cache file cache/x.json: permission denied"},
      {"cache/./x.json", "write the cache file cache/x.json: permission denied"},
      {"cache//x.json", "write the cache file cache/x.json: permission denied"},
      {"cache/y/../x.json", "write the cache file cache/x.json: permission denied"},
      {"other/x.json", "write the cache file cache/x.json: other/x.json: permission denied"},
  };
  for (const auto& c : cases) {
    Error err = Wrap("write the cache file", "cache/x.json", os::PathErr("open", c.errPath, EACCES));
    EXPECT_EQ(err.Text(), c.want) << c.errPath;
    EXPECT_TRUE(Is(err, os::ErrPermission()));
  }
}

TEST(FilefailureTest, DeeperPathErrorKeepsTheCauseText) {
  Error inner = os::PathErr("open", "cache/x.json", ENOENT);
  Error cause = Errorf("lock: %w", inner);
  Error err = Wrap("create the cache directory", "cache/x.json", cause);
  EXPECT_EQ(err.Text(), "create the cache directory cache/x.json: lock: open cache/x.json: no such file or directory");
  EXPECT_TRUE(Is(err, os::ErrNotExist()));
  EXPECT_EQ(Unwrap(err), cause);

  EXPECT_EQ(Wrap("read", "a", New("boom")).Text(), "read a: boom");
}

}  // namespace
}  // namespace vorlane::filefailure
