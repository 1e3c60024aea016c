#include "platform/os/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/os/path.h"

namespace vorlane::os {
namespace {

using namespace std::chrono_literals;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = MkdirTemp("", "vorlane-fs-*");
    ASSERT_TRUE(d);
    dir = *d;
  }
  void TearDown() override { EXPECT_FALSE(RemoveAll(dir)); }
  std::string at(std::string_view name) const { return filepath::Join({dir, name}); }

  std::string dir;
};

TEST_F(FsTest, FailuresArePathErrorsMatchedByCondition) {
  struct {
    Error err;
    std::string text;
    const Error* is;
  } cases[] = {
      {File::Open(at("a.yaml")).error(), "open " + at("a.yaml") + ": no such file or directory", &ErrNotExist()},
      {Stat(at("none")).error(), "stat " + at("none") + ": no such file or directory", &ErrNotExist()},
      {Mkdir(dir, 0755), "mkdir " + dir + ": file exists", &ErrExist()},
      {Remove(at("none")), "remove " + at("none") + ": no such file or directory", &ErrNotExist()},
      {Rename(at("x"), at("y")), "rename " + at("x") + " " + at("y") + ": no such file or directory", &ErrNotExist()},
      {Readlink(dir).error(), "readlink " + dir + ": invalid argument", nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.err);
    EXPECT_EQ(c.err.Text(), c.text);
    EXPECT_TRUE(As<PathError>(c.err) != nullptr || As<LinkError>(c.err) != nullptr) << c.text;
    if (c.is != nullptr) {
      EXPECT_TRUE(Is(c.err, *c.is)) << c.text;
    }
  }
  ASSERT_FALSE(WriteFile(at("f"), "x", 0644));
  ASSERT_FALSE(Mkdir(at("d"), 0755));
  ASSERT_FALSE(WriteFile(at("d/inner"), "y", 0644));
  EXPECT_TRUE(Is(Remove(at("d")), ErrExist()));  // not empty
  EXPECT_EQ(Mkdir(at("f/sub"), 0755).Text(), "mkdir " + at("f/sub") + ": not a directory");
  if (geteuid() != 0) {
    ASSERT_FALSE(Chmod(at("f"), 0));
    EXPECT_TRUE(Is(File::Open(at("f")).error(), ErrPermission()));
  }
}

TEST_F(FsTest, ReadWriteAtomicRenameAndPermissions) {
  ASSERT_FALSE(WriteFile(at("a"), "first", 0600));
  EXPECT_EQ(*ReadTextFile(at("a")), "first");
  ASSERT_FALSE(WriteFileAtomic(at("a"), "second", 0640));
  EXPECT_EQ(*ReadTextFile(at("a")), "second");
  EXPECT_EQ(Stat(at("a"))->Perm, 0640u);
  EXPECT_EQ(ReadDir(dir)->size(), 1u);  // no temporary file left behind
  ASSERT_FALSE(Rename(at("a"), at("b")));
  EXPECT_EQ(*ReadFile(at("b")), (Bytes{'s', 'e', 'c', 'o', 'n', 'd'}));
  ASSERT_FALSE(Chmod(at("b"), 0604));
  EXPECT_EQ(Stat(at("b"))->Perm, 0604u);
  EXPECT_TRUE(Is(Stat(at("a")).error(), ErrNotExist()));
  // Writing whole through a directory that is missing fails before anything is made.
  EXPECT_TRUE(Is(WriteFileAtomic(at("none/c"), "x", 0644), ErrNotExist()));
}

TEST_F(FsTest, LinksStatIdentityAndResolution) {
  ASSERT_FALSE(MkdirAll(at("real/sub"), 0755));
  ASSERT_FALSE(WriteFile(at("real/sub/f.txt"), "hello", 0644));
  ASSERT_FALSE(Symlink("real", at("abs-free")));             // relative link
  ASSERT_FALSE(Symlink(at("real/sub"), at("to-sub")));       // absolute link
  ASSERT_FALSE(Symlink("../real/sub/f.txt", at("real/up")));  // climbs out and back
  ASSERT_FALSE(Symlink("loop-b", at("loop-a")));
  ASSERT_FALSE(Symlink("loop-a", at("loop-b")));

  auto l = Lstat(at("abs-free"));
  auto s = Stat(at("abs-free"));
  ASSERT_TRUE(l && s);
  EXPECT_TRUE(l->IsSymlink());
  EXPECT_TRUE(s->IsDir());
  EXPECT_TRUE(SameFile(*s, *Stat(at("real"))));
  EXPECT_FALSE(SameFile(*s, *Stat(at("real/sub"))));
  EXPECT_EQ(*Readlink(at("abs-free")), "real");

  std::string real = *EvalSymlinks(dir);  // the temp dir itself may sit behind a link
  EXPECT_EQ(*EvalSymlinks(at("abs-free/sub/f.txt")), filepath::Join({real, "real/sub/f.txt"}));
  EXPECT_EQ(*EvalSymlinks(dir + "/to-sub/../sub"), filepath::Join({real, "real/sub"}));
  EXPECT_EQ(*EvalSymlinks(at("real/up")), filepath::Join({real, "real/sub/f.txt"}));
  EXPECT_EQ(EvalSymlinks(at("loop-a")).error().Text(), "EvalSymlinks: too many links");
  EXPECT_TRUE(Is(EvalSymlinks(at("real/none")).error(), ErrNotExist()));
  EXPECT_EQ(EvalSymlinks(at("real/sub/f.txt/x")).error().Text(), "lstat " + real + "/real/sub/f.txt: not a directory");
  // A relative path stays relative.
  auto wd = Getwd();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(*EvalSymlinks("abs-free/sub/../sub/f.txt"), "real/sub/f.txt");
  ASSERT_EQ(chdir(wd->c_str()), 0);
}

TEST_F(FsTest, ListingIsSortedAndWalkDoesNotFollowLinks) {
  for (std::string_view name : {"b", "a", "C", "a.b", "z/y", "z/x/w"}) {
    ASSERT_FALSE(MkdirAll(filepath::Dir(at(name)), 0755));
    if (name.find('/') == std::string_view::npos || name.ends_with("w") || name.ends_with("y")) {
      ASSERT_FALSE(WriteFile(at(name), "", 0644));
    }
  }
  ASSERT_FALSE(Symlink("z", at("link")));
  auto entries = ReadDir(dir);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "a", "a.b", "b", "link", "z"}));
  EXPECT_EQ((*entries)[4].Type, FileType::kSymlink);

  std::vector<std::string> seen;
  Error err = WalkDir(dir, [&](const std::string& p, const DirEntry* d, const Error& e) -> Error {
    if (e) return e;
    seen.push_back(p == dir ? "." : *filepath::Rel(dir, p) + (d->IsDir() ? "/" : ""));
    if (d->Name == "x") return SkipDir();
    return Error();
  });
  EXPECT_FALSE(err);
  EXPECT_EQ(seen, (std::vector<std::string>{".", "C", "a", "a.b", "b", "link", "z/", "z/x/", "z/y"}));

  // A missing root reaches the function; what it returns is the walk's result.
  Error missing = WalkDir(at("none"), [](const std::string&, const DirEntry* d, const Error& e) -> Error {
    EXPECT_EQ(d, nullptr);
    return e;
  });
  EXPECT_TRUE(Is(missing, ErrNotExist()));
  int visits = 0;
  EXPECT_FALSE(WalkDir(dir, [&](const std::string&, const DirEntry*, const Error&) -> Error {
    return ++visits == 3 ? SkipAll() : Error();
  }));
  EXPECT_EQ(visits, 3);
}

TEST_F(FsTest, TemporaryNamesFromPatterns) {
  auto f = CreateTemp(dir, "pre-*.yaml");
  ASSERT_TRUE(f);
  std::string base = filepath::Base(f->Name());
  EXPECT_TRUE(base.starts_with("pre-") && base.ends_with(".yaml") && base.size() > 9) << base;
  EXPECT_EQ(Stat(f->Name())->Perm, 0600u);
  auto g = CreateTemp(dir, "pre-*.yaml");
  EXPECT_NE(g->Name(), f->Name());
  auto plain = CreateTemp(dir, "suffixless");
  EXPECT_TRUE(filepath::Base(plain->Name()).starts_with("suffixless"));
  auto d = MkdirTemp(dir, "*-dir");
  ASSERT_TRUE(d);
  EXPECT_TRUE(Stat(*d)->IsDir());
  EXPECT_EQ(Stat(*d)->Perm, 0700u);
  EXPECT_EQ(CreateTemp(dir, "a/b*").error().Text(), "createtemp a/b*: pattern contains path separator");
  EXPECT_EQ(MkdirTemp(at("none"), "x*").error().Text(), "mkdirtemp " + at("none") + "/x*: no such file or directory");
}

TEST_F(FsTest, RemoveAllAndMkdirAll) {
  ASSERT_FALSE(MkdirAll(at("a/b/c"), 0755));
  ASSERT_FALSE(MkdirAll(at("a/b/c"), 0755));  // again: nothing to do
  ASSERT_FALSE(WriteFile(at("a/b/c/f"), "x", 0644));
  ASSERT_FALSE(Symlink(dir, at("a/back")));  // must not be followed
  ASSERT_FALSE(RemoveAll(at("a")));
  EXPECT_TRUE(Is(Lstat(at("a")).error(), ErrNotExist()));
  EXPECT_TRUE(Stat(dir)->IsDir());
  EXPECT_FALSE(RemoveAll(at("a")));  // already gone
}

TEST_F(FsTest, RemoveAllReachesBelowTheLongestPath) {
  // A chain of directories whose full path is longer than any path the system accepts, made
  // one level at a time relative to the last.
  const std::string name(200, 'd');
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int depth = 0; depth < 30; depth++) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int file = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
  Error err = RemoveAll(at(name));
  EXPECT_FALSE(err) << err.Text().substr(0, 80);
  EXPECT_TRUE(Is(Lstat(at(name)).error(), ErrNotExist()));
}

// Lock exclusion between two processes: a child takes the lock, the parent sees it held, then
// takes it once the child lets go.
TEST_F(FsTest, LocksExcludeAnotherProcess) {
  std::string lockPath = at("index.lock");
  ASSERT_FALSE(WriteFile(lockPath, "", 0644));
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(lockPath.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    char c = fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'L' : 'F';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);  // hold until told
    _exit(0);                        // exiting releases the lock
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');

  auto f = File::OpenFile(lockPath, O_RDWR, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(*TryLock(*f, LockMode::kExclusive), false);
  EXPECT_EQ(*TryLock(*f, LockMode::kShared), false);
  // A blocking lock that the context ends gives the context's error.
  auto [ctx, cancel] = WithTimeout(Background(), 30ms);
  EXPECT_TRUE(Is(Lock(ctx, *f, LockMode::kExclusive), DeadlineExceeded()));
  cancel();
  // A blocking lock without a way out waits for the child to let go.
  std::thread release([&] {
    std::this_thread::sleep_for(20ms);
    (void)!write(toChild[1], "x", 1);
  });
  EXPECT_FALSE(Lock(Background(), *f, LockMode::kExclusive));
  release.join();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // Held by us now: another open file description, even in this process, is excluded.
  auto other = File::OpenFile(lockPath, O_RDWR, 0);
  EXPECT_EQ(*TryLock(*other, LockMode::kShared), false);
  ASSERT_FALSE(Unlock(*f));
  EXPECT_EQ(*TryLock(*other, LockMode::kShared), true);
  EXPECT_EQ(*TryLock(*f, LockMode::kShared), true);  // shared locks coexist
  EXPECT_EQ(*TryLock(*f, LockMode::kExclusive), false);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST(FileTest, ClosedFilesSayFileAlreadyClosed) {
  auto f = CreateTemp("", "vorlane-closed-*");
  ASSERT_TRUE(f);
  std::string name = f->Name();
  ASSERT_FALSE(f->Close());
  EXPECT_EQ(f->Close().Text(), "close " + name + ": file already closed");
  EXPECT_TRUE(Is(f->Write("x"), ErrClosed()));
  EXPECT_FALSE(Remove(name));
}

}  // namespace
}  // namespace vorlane::os
