#include "internal/wasm/filelock/filelock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/fmt.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm::filelock {
namespace {

class FilelockTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = os::MkdirTemp("", "vorlane-filelock-*").value_or(""); }
  void TearDown() override { (void)os::RemoveAll(dir_); }
  std::string at(std::string_view name) const { return os::filepath::Join({dir_, name}); }
  std::string dir_;
};

// Each call opens the file anew, so the locks exclude each other as they would between processes.
TEST_F(FilelockTest, ExclusiveAndSharedHolders) {
  const std::string path = at("x.lock");
  Acquired first = Lock(os::Background(), path);
  ASSERT_TRUE(first.ok);
  auto info = os::Stat(path);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Perm & 0777, 0600u);
  EXPECT_EQ(info->Size, 0);
  Acquired busy = TryLock(path);
  EXPECT_FALSE(busy.ok);
  busy.release();  // a lock not taken releases nothing
  first.release();
  Acquired second = TryLock(path);
  EXPECT_TRUE(second.ok);
  second.release();

  Acquired readerA = LockShared(os::Background(), path);
  Acquired readerB = LockShared(os::Background(), path);
  EXPECT_TRUE(readerA.ok && readerB.ok);
  EXPECT_FALSE(TryLock(path).ok);
  readerA.release();
  readerB.release();
  EXPECT_TRUE(os::Stat(path).has_value());  // lock files stay
}

TEST_F(FilelockTest, AFileThatCannotBeOpenedIsNotLocked) {
  for (Acquired a : {Lock(os::Background(), at("no/such/dir/x.lock")), LockShared(os::Background(), at("no/such/dir/x.lock")), TryLock(at("no/such/dir/x.lock"))}) {
    EXPECT_FALSE(a.ok);
    a.release();
  }
}

TEST(FilelockHeldOpen, OnlyTheSharingViolation) {
  const Error violation = Error::Make<WindowsErrno>(32u);
  struct Case {
    std::string name;
    Error err;
    bool want;
  } cases[] = {
      {"the sharing violation", violation, true},
      {"wrapped in a path error", Error::Make<os::PathError>("remove", "/c/x", violation), true},
      {"wrapped by a message", Errorf("reclaim: %w", Error::Make<os::PathError>("remove", "/c/x", violation)), true},
      {"another Windows error", Error::Make<WindowsErrno>(5u), false},
      {"errno 32 is a broken pipe here", os::PathErr("remove", "/c/x", EPIPE), false},
      {"busy", os::PathErr("remove", "/c/x", EBUSY), false},
      {"no error", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HeldOpen(c.err), c.want) << c.name;
  EXPECT_EQ(violation.Text(), "The process cannot access the file because it is being used by another process.");
}

}  // namespace
}  // namespace vorlane::wasm::filelock
