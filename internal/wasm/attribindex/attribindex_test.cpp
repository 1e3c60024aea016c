#include "internal/wasm/attribindex/attribindex.h"

#include <gtest/gtest.h>

#include "internal/wasm/filelock/filelock.h"
#include "platform/os/context.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm::attribindex {
namespace {

class AttribindexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = os::MkdirTemp("", "vorlane-attrib-*").value_or("");
    path_ = os::filepath::Join({dir_, "cache", "compile-attribution-index.json"});
  }
  void TearDown() override { (void)os::RemoveAll(dir_); }
  std::string text() const { return os::ReadTextFile(path_).value_or("<missing>"); }
  std::vector<std::string> dirEntries() const {
    std::vector<std::string> out;
    for (const os::DirEntry& e : os::ReadDir(os::filepath::Dir(path_)).value_or(std::vector<os::DirEntry>{})) {
      out.push_back(e.Name);
    }
    return out;
  }
  std::string dir_, path_;
};

const std::string kA(64, 'a'), kB(64, 'b'), kC(64, 'c');

// The waits for another holder's lock end with the caller's context, which then ends the call:
// the write is not made without the lock, nor the read.
TEST_F(AttribindexTest, TheWaitForTheLockEndsWithTheContext) {
  ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "g", 1, kA));
  const std::string before = text();
  filelock::Acquired other =
      filelock::Lock(os::Background(), os::filepath::Join({os::filepath::Dir(path_), ".compile-attribution-index.lock"}));
  ASSERT_TRUE(other.ok);
  auto bounded = os::WithTimeout(os::Background(), std::chrono::milliseconds(50));
  Error err = RecordGuestLeaf(bounded.ctx, path_, "h", 2, kB);
  EXPECT_TRUE(Is(err, os::DeadlineExceeded())) << err.Text();
  EXPECT_EQ(text(), before);
  auto read = Load(bounded.ctx, path_);
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(Is(read.error(), os::DeadlineExceeded())) << read.error().Text();
  other.release();
  EXPECT_FALSE(RecordGuestLeaf(os::Background(), path_, "h", 2, kB));
}

TEST_F(AttribindexTest, GoldenBytes) {
  ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "v3/guest", 6291456, "sha256:" + kB));
  ASSERT_FALSE(RecordKernelLeaf(os::Background(), path_, "kernel", 307200, "sha256:" + kA));
  ASSERT_FALSE(AddKernelReferrer(os::Background(), path_, kC));
  ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "v3/guest", 6291457, "SHA256:" + kA));  // only "sha256:" is a prefix
  EXPECT_EQ(text(), R"({
  "entries": [
    {
      "leaf": "kernel",
      "size": 307200,
      "kernel": true,
      "referrers": [
        ")" + kA + R"(",
        ")" + kC + R"("
      ]
    },
    {
      "leaf": "v3/guest",
      "size": 6291457,
      "kernel": false,
      "referrers": [
        ")" + kB + R"(",
        "sha256:)" + kA + R"("
      ]
    }
  ]
}
)");
  // The lock file beside the index stays; no temporary file does.
  EXPECT_EQ(dirEntries(), (std::vector<std::string>{".compile-attribution-index.lock", "compile-attribution-index.json"}));
  auto kernel = KernelRecorded(os::Background(), path_);
  ASSERT_TRUE(kernel.has_value());
  EXPECT_TRUE(*kernel);
}

TEST_F(AttribindexTest, ReadingIsLenient) {
  ASSERT_FALSE(os::MkdirAll(os::filepath::Dir(path_), 0755));
  struct Case {
    std::string name, file;
    std::vector<std::string> leaves;
  } cases[] = {
      {"an empty object", "{}", {}},
      {"null referrers and unknown keys",
       R"({"entries":[{"leaf":"x","size":1,"referrers":null,"colour":"red"}],"version":9})", {"x"}},
      {"a later duplicate wins", R"({"entries":[{"leaf":"x","size":1},{"leaf":"a","size":3},{"leaf":"x","size":2}]})",
       {"a", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(os::WriteFile(path_, c.file, 0644));
    auto idx = Load(os::Background(), path_);
    ASSERT_TRUE(idx.has_value()) << idx.error().Text();
    std::vector<std::string> leaves;
    for (const Entry& e : idx->Entries()) leaves.push_back(e.Leaf);
    EXPECT_EQ(leaves, c.leaves);
  }
  auto x = Load(os::Background(), path_)->Entry("x");
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->Size, 2);
  EXPECT_FALSE(Load(os::Background(), path_)->Entry("y").has_value());

  ASSERT_FALSE(os::WriteFile(path_, R"({"entries":[{"leaf":"x","referrers":["d","c","d"]}]})", 0644));
  EXPECT_EQ(Load(os::Background(), path_)->Entry("x")->Referrers, (std::vector<std::string>{"c", "d"}));

  EXPECT_TRUE(Load(os::Background(), "")->Entries().empty());
  EXPECT_TRUE(Load(os::Background(), path_ + ".absent")->Entries().empty());
}

TEST_F(AttribindexTest, InvalidJSONFailsLoadAndIsReplacedByTheNextWrite) {
  ASSERT_FALSE(os::MkdirAll(os::filepath::Dir(path_), 0755));
  ASSERT_FALSE(os::WriteFile(path_, "{not json", 0644));
  EXPECT_FALSE(Load(os::Background(), path_).has_value());
  EXPECT_FALSE(KernelRecorded(os::Background(), path_).has_value());
  ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "g", 1, kA));
  auto idx = Load(os::Background(), path_);
  ASSERT_TRUE(idx.has_value());
  EXPECT_EQ(idx->Entries().size(), 1u);
  ASSERT_FALSE(os::WriteFile(path_, R"({"entries":[{"leaf":7}]})", 0644));  // a value of the wrong type
  EXPECT_FALSE(Load(os::Background(), path_).has_value());
}

TEST_F(AttribindexTest, RemoveLeavesWithAndWithoutDigests) {
  auto seed = [&] {
    ASSERT_FALSE(os::RemoveAll(os::filepath::Dir(path_)));
    ASSERT_FALSE(RecordKernelLeaf(os::Background(), path_, "k", 10, kA));
    ASSERT_FALSE(AddKernelReferrer(os::Background(), path_, kB));
    ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "ga", 20, kA));
    ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "gb", 30, kB));
  };
  auto state = [&] {
    std::vector<std::string> out;
    for (const Entry& e : Load(os::Background(), path_)->Entries()) {
      std::string line = e.Leaf + ":";
      for (const std::string& r : e.Referrers) line += r.substr(0, 1);
      out.push_back(line);
    }
    return out;
  };
  seed();
  ASSERT_FALSE(RemoveLeaves(os::Background(), path_, {"ga"}, {}));
  EXPECT_EQ(state(), (std::vector<std::string>{"gb:b", "k:ab"}));
  seed();
  ASSERT_FALSE(RemoveLeaves(os::Background(), path_, {"ga"}, {"sha256:" + kA}));
  EXPECT_EQ(state(), (std::vector<std::string>{"gb:b", "k:b"}));
  seed();
  ASSERT_FALSE(RemoveLeaves(os::Background(), path_, {"gb", "absent"}, {kB, kA}));
  EXPECT_EQ(state(), (std::vector<std::string>{"ga:", "k:"}));  // entries without referrers stay
}

TEST_F(AttribindexTest, AddKernelReferrerWithoutAKernelChangesNothing) {
  ASSERT_FALSE(RecordGuestLeaf(os::Background(), path_, "g", 1, kA));
  ASSERT_FALSE(AddKernelReferrer(os::Background(), path_, kB));
  EXPECT_EQ(Load(os::Background(), path_)->Entry("g")->Referrers, std::vector<std::string>{kA});
  EXPECT_FALSE(*KernelRecorded(os::Background(), path_));
}

TEST(AttribindexPaths, BesideTheCompileDirectory) {
  EXPECT_EQ(PathForCompileDir("/c/vorlane/wasm-compile"), "/c/vorlane/compile-attribution-index.json");
  std::optional<std::string> def = DefaultIndexPath();
  ASSERT_TRUE(def.has_value());
  EXPECT_TRUE(def->ends_with("/vorlane/compile-attribution-index.json")) << *def;
}

}  // namespace
}  // namespace vorlane::wasm::attribindex
