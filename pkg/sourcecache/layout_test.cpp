#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pkg/oci/oci.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/sourcecache/sourcecache.h"
#include "pkg/sourcecache/sourcecache_internal.h"
#include "pkg/sourcecache/support_test.h"
#include "platform/archive/gzip.h"
#include "platform/os/fs.h"

namespace vorlane::sourcecache {
namespace {

using testing::Contents;
using testing::Listing;
using testing::TarGz;

// An entry of a walk made in the test; a body that fails to be read when failBody is set.
struct layoutTestEntry {
  std::string name;
  entryType type = entryType::regular;
  std::string body;
  bool failBody = false;
};

class layoutFailingReader final : public os::Reader {
 public:
  Result<size_t> Read(std::span<uint8_t>) override { return std::unexpected(New("disk read error")); }
};

entryWalk layoutTestWalk(std::vector<layoutTestEntry> entries) {
  return [entries = std::move(entries)](const entryVisitor& visit) -> Error {
    for (const auto& e : entries) {
      os::BytesReader body(e.body);
      layoutFailingReader failing;
      os::Reader& r = e.failBody ? static_cast<os::Reader&>(failing) : body;
      if (Error err = visit({e.name, e.type, static_cast<int64_t>(e.body.size())}, r)) return err;
    }
    return Error();
  };
}

class Layout : public ::testing::Test {
 protected:
  Layout() : slot(scratch.at("root/slot")), tree(ExtractedTree(slot, "sha256:tree")) {}
  pathscope::testing::Scratch scratch;
  std::string slot, tree;
};

TEST_F(Layout, PlansAndLaysOutTheTree) {
  ASSERT_FALSE(layOut(slot, tree, layoutTestWalk({{"a/b/c.txt", entryType::regular, "c"}})));
  EXPECT_EQ(Contents(Listing(tree)), (std::map<std::string, std::string>{{"a", "dir"}, {"a/b", "dir"}, {"a/b/c.txt", "c"}}));

  // The later of two entries with one place decides; the earlier is never read.
  ASSERT_FALSE(layOut(slot, tree,
                      layoutTestWalk({{"./x.txt", entryType::regular, "early", true},
                                      {"x.txt", entryType::regular, "late"},
                                      {"./", entryType::directory},
                                      {"/", entryType::directory}})));
  EXPECT_EQ(Contents(Listing(tree)), (std::map<std::string, std::string>{{"x.txt", "late"}}));
}

TEST_F(Layout, ArchiveFaultsCreateNothing) {
  struct Case {
    const char* name;
    std::vector<layoutTestEntry> entries;
    std::string text;
  };
  const Case cases[] = {
      {"x and x/y", {{"x"}, {"x/y"}}, "archive entry \"x\" is both a file and a directory: oci: content digest mismatch"},
      {"x and the directory x/", {{"x"}, {"x/", entryType::directory}},
       "archive entry \"x\" is both a file and a directory: oci: content digest mismatch"},
      {"../evil", {{"ok"}, {"../evil"}}, "path traversal attempt \"../evil\" in archive: oci: content digest mismatch"},
      {"an absolute name", {{"/etc/passwd"}}, "path traversal attempt \"/etc/passwd\" in archive: oci: content digest mismatch"},
      {"a link named out", {{"a/../../evil", entryType::link}},
       "path traversal attempt \"a/../../evil\" in archive: oci: content digest mismatch"},
  };
  for (const Case& c : cases) {
    const auto before = scratch.everything();
    Error err = layOut(slot, tree, layoutTestWalk(c.entries));
    EXPECT_EQ(err.Text(), c.text) << c.name;
    EXPECT_TRUE(Is(err, oci::ErrFetchIntegrity())) << c.name;
    EXPECT_EQ(scratch.everything(), before) << c.name;
  }
}

TEST_F(Layout, LinksArePlacedNeverCreatedAndNeverWrittenThrough) {
  scratch.file("outside/target", "outside bytes");
  scratch.dir("outside/dir");
  ASSERT_FALSE(os::MkdirAll(tree, 0755));
  // Links where the archive wants a file and a directory, and a file where it wants a directory.
  scratch.link(scratch.at("outside/target"), "root/slot/extracted/" + tree.substr(tree.rfind('/') + 1) + "/file.txt");
  scratch.link(scratch.at("outside/dir"), "root/slot/extracted/" + tree.substr(tree.rfind('/') + 1) + "/sub");
  scratch.file("root/slot/extracted/" + tree.substr(tree.rfind('/') + 1) + "/d", "a file in a directory's place");
  scratch.file("root/slot/extracted/" + tree.substr(tree.rfind('/') + 1) + "/stray/deep.txt", "not in the archive");
  ASSERT_FALSE(layOut(slot, tree,
                      layoutTestWalk({{"file.txt", entryType::regular, "archive bytes"},
                                      {"sub/inner.txt", entryType::regular, "inner"},
                                      {"d/", entryType::directory},
                                      {"ln", entryType::link},
                                      {"dev", entryType::other}})));
  EXPECT_EQ(Contents(Listing(tree)), (std::map<std::string, std::string>{
                                         {"d", "dir"}, {"file.txt", "archive bytes"}, {"sub", "dir"}, {"sub/inner.txt", "inner"}}));
  EXPECT_EQ(os::ReadTextFile(scratch.at("outside/target")).value_or(""), "outside bytes");
  EXPECT_FALSE(os::Lstat(scratch.at("outside/dir/inner.txt")));
}

TEST_F(Layout, AnIntactTreeIsNeverWrittenAndOneAlteredFileIsRewrittenAlone) {
  const Bytes archive = TarGz({{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", std::string(100000, 'b')}, {"c.txt", "gamma"}});
  ASSERT_FALSE(archive.empty());
  ASSERT_FALSE(layOut(slot, tree, tarGzEntries(archive)));
  const auto first = Listing(tree);
  EXPECT_EQ(Contents(first), (std::map<std::string, std::string>{
                                 {"a.txt", "alpha"}, {"c.txt", "gamma"}, {"dir", "dir"}, {"dir/b.txt", std::string(100000, 'b')}}));
  usleep(20000);
  ASSERT_FALSE(layOut(slot, tree, tarGzEntries(archive)));
  EXPECT_EQ(Listing(tree), first);  // same inodes, same times: nothing written or renamed

  ASSERT_FALSE(os::WriteFile(tree + "/dir/b.txt", std::string(99999, 'b') + "X", 0644));
  const auto altered = Listing(tree);
  ASSERT_FALSE(layOut(slot, tree, tarGzEntries(archive)));
  const auto repaired = Listing(tree);
  EXPECT_EQ(repaired.at("dir/b.txt").content, std::string(100000, 'b'));
  EXPECT_NE(repaired.at("dir/b.txt").ino, altered.at("dir/b.txt").ino);
  for (const char* kept : {"a.txt", "c.txt"}) EXPECT_EQ(repaired.at(kept), first.at(kept)) << kept;
  EXPECT_EQ(repaired.at("dir").ino, first.at("dir").ino);  // its time moves with the renamed entry

  // Deleted files come back.
  ASSERT_FALSE(os::RemoveAll(tree + "/dir"));
  ASSERT_FALSE(layOut(slot, tree, tarGzEntries(archive)));
  EXPECT_EQ(Contents(Listing(tree)), Contents(first));
}

TEST_F(Layout, ABodyThatCannotBeReadStopsTheCopy) {
  ASSERT_FALSE(layOut(slot, tree, layoutTestWalk({{"f.txt", entryType::regular, "old"}})));
  // The deciding pass compares (and fails to read, so differs); the replace pass copies and fails.
  Error err = layOut(slot, tree, layoutTestWalk({{"f.txt", entryType::regular, "new", true}}));
  EXPECT_EQ(err.Text(), "copy \"" + tree + "/f.txt\": read an entry: disk read error: oci: content digest mismatch");
  EXPECT_TRUE(Is(err, oci::ErrFetchIntegrity()));
  auto names = os::ReadDir(ExtractedDir(slot));
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 1u) << "a temporary file was left behind";
}

TEST_F(Layout, ArchiveBombsStopAtTheirCap) {
  const Bytes bomb = testing::PythonBytes(
      "buf = io.BytesIO()\n"
      "t = tarfile.open(fileobj=buf, mode='w:gz')\n"
      "ti = tarfile.TarInfo('zeros')\n"
      "ti.size = 8 << 20\n"
      "t.addfile(ti, io.BytesIO(b'\\0' * ti.size))\n"
      "t.close()\n"
      "out = buf.getvalue()\n");
  ASSERT_FALSE(bomb.empty());
  const auto before = scratch.everything();
  Error err = layOut(slot, tree, tarGzEntries(bomb, {.bytes = 1 << 20}));
  EXPECT_TRUE(Is(err, oci::ErrFetchIntegrity())) << err.Text();
  EXPECT_NE(err.Text().find("more than 1048576"), std::string::npos) << err.Text();
  EXPECT_EQ(scratch.everything(), before);

  const Bytes zipBomb = testing::PythonBytes(
      "buf = io.BytesIO()\n"
      "z = zipfile.ZipFile(buf, 'w', compression=zipfile.ZIP_DEFLATED)\n"
      "z.writestr('zeros', b'\\0' * (8 << 20))\n"
      "z.close()\n"
      "out = buf.getvalue()\n");
  Error zerr = layOut(slot, tree, zipEntries(zipBomb, {.bytes = 1 << 20}));
  EXPECT_TRUE(Is(zerr, oci::ErrFetchIntegrity())) << zerr.Text();
  EXPECT_NE(zerr.Text().find("zip: more than 1048576 decompressed bytes"), std::string::npos) << zerr.Text();
  EXPECT_EQ(scratch.everything(), before);
}

TEST_F(Layout, TwoProcessesLayingOutOneTreeEndEqual) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 140; i++) {
    members.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i), std::string(i * 37, 'a' + i % 26)});
  }
  const Bytes archive = TarGz(members);
  ASSERT_FALSE(archive.empty());
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(layOut(slot, tree, tarGzEntries(archive)) ? 1 : 0);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto got = Contents(Listing(tree));
  EXPECT_EQ(got.size(), 147u);
  for (const auto& [name, content] : members) EXPECT_EQ(got.at(name), content) << name;
  auto extracted = os::ReadDir(ExtractedDir(slot));
  ASSERT_TRUE(extracted);
  EXPECT_EQ(extracted->size(), 1u);
}

TEST_F(Layout, TreeEqualsGnuTar) {
  const Bytes archive = TarGz({{"README.md", "# chart\n"},
                               {"templates/", ""},
                               {"templates/deploy.yaml", "kind: Deployment\n"},
                               {"charts/sub/values.yaml", "a: 1\n"},
                               {"empty/", ""},
                               {"same.txt", "first"},
                               {"same.txt", "second"}});
  ASSERT_FALSE(archive.empty());
  ASSERT_FALSE(layOut(slot, tree, tarGzEntries(archive)));
  const std::string gnu = scratch.at("gnu");
  scratch.dir("gnu");
  ASSERT_FALSE(os::WriteFile(scratch.at("a.tgz"), testing::AsText(archive), 0644));
  ASSERT_EQ(std::system(("tar -xzf " + scratch.at("a.tgz") + " -C " + gnu).c_str()), 0) << "needs GNU tar";
  EXPECT_EQ(std::system(("diff -r " + gnu + " " + tree).c_str()), 0);
}

TEST(CheckZipLayout, JudgesWithoutWriting) {
  const Bytes good = testing::Zip({{"main.tf", std::string(5000, 'x')}, {"modules/vpc/main.tf", "y"}});
  const Bytes climbing = testing::Zip({{"ok.tf", "x"}, {"../evil.tf", "y"}});
  ASSERT_FALSE(good.empty() || climbing.empty());
  Bytes corrupt = good;
  corrupt[40] ^= 0xff;  // inside the first body
  EXPECT_FALSE(CheckZipLayout(good, "modules/vpc"));
  EXPECT_FALSE(CheckZipLayout(good, "/modules/vpc/"));
  EXPECT_FALSE(CheckZipLayout(good, ""));
  Error missing = CheckZipLayout(good, "modules/db");
  EXPECT_EQ(missing.Text(), "module_subdir \"modules/db\" is not a directory of the package: oci: artifact not found at remote source");
  EXPECT_TRUE(Is(missing, oci::ErrFetchNotFound()));
  Error climb = CheckZipLayout(climbing, "");
  EXPECT_EQ(climb.Text(), "path traversal attempt \"../evil.tf\" in archive: oci: content digest mismatch");
  Error bad = CheckZipLayout(corrupt, "");
  EXPECT_TRUE(bad.Text().starts_with("zip entry \"main.tf\": read an entry: ")) << bad.Text();
  EXPECT_TRUE(Is(bad, oci::ErrFetchIntegrity()));
  Error notZip = CheckZipLayout(Bytes{'n', 'o'}, "");
  EXPECT_EQ(notZip.Text(), "open zip: zip: not a valid zip file: oci: content digest mismatch");
  EXPECT_FALSE(os::Lstat("tree"));
}

}  // namespace
}  // namespace vorlane::sourcecache
