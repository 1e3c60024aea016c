#include "internal/wasm/provindex/provindex.h"

#include <gtest/gtest.h>

#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm::provindex {
namespace {

class ProvindexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = os::MkdirTemp("", "vorlane-prov-*").value_or("");
    path_ = os::filepath::Join({dir_, "root", "provenance-index.json"});
  }
  void TearDown() override { (void)os::RemoveAll(dir_); }
  std::string text() const { return os::ReadTextFile(path_).value_or("<missing>"); }
  std::string dir_, path_;
};

const std::string kA(64, 'a'), kB(64, 'b');

os::Time at(std::string_view rfc3339) { return os::ParseRFC3339(rfc3339).value_or(os::Time{}); }

TEST_F(ProvindexTest, GoldenBytes) {
  ASSERT_FALSE(Upsert(os::Background(), path_, "sha256:" + kB, "oci://r.example/p/helm", "1.1.0", 2048, at("2026-03-04T05:06:07.25+02:00")));
  ASSERT_FALSE(Upsert(os::Background(), path_, kB, "oci://r.example/p/helm", "1.0.0", 4096, at("2027-01-01T00:00:00Z")));
  ASSERT_FALSE(Upsert(os::Background(), path_, "sha256:" + kA, "builtin://core/compose", "0.3.0", 10, at("2026-01-02T03:04:05Z")));
  EXPECT_EQ(text(), R"({
  "entries": [
    {
      "digest": ")" + kA + R"(",
      "firstSeen": "2026-01-02T03:04:05Z",
      "sizeGuestBytes": 10,
      "identities": [
        {
          "uri": "builtin://core/compose",
          "version": "0.3.0"
        }
      ]
    },
    {
      "digest": ")" + kB + R"(",
      "firstSeen": "2026-03-04T03:06:07.25Z",
      "sizeGuestBytes": 4096,
      "identities": [
        {
          "uri": "oci://r.example/p/helm",
          "version": "1.0.0"
        },
        {
          "uri": "oci://r.example/p/helm",
          "version": "1.1.0"
        }
      ]
    }
  ]
}
)");
  std::vector<std::string> names;
  for (const os::DirEntry& e : os::ReadDir(os::filepath::Dir(path_)).value_or(std::vector<os::DirEntry>{})) {
    names.push_back(e.Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".provenance-index.lock", "provenance-index.json"}));
}

TEST_F(ProvindexTest, UpsertsOfOneDigest) {
  const os::Time first = at("2026-05-01T10:00:00.123456789Z");
  ASSERT_FALSE(Upsert(os::Background(), path_, kA, "a", "1.0.0", 100, first));
  ASSERT_FALSE(Upsert(os::Background(), path_, kA, "a", "1.1.0", 100, at("2026-05-02T10:00:00Z")));
  ASSERT_FALSE(Upsert(os::Background(), path_, kA, "a", "1.0.0", 200, at("2026-05-03T10:00:00Z")));
  auto idx = Load(os::Background(), path_);
  ASSERT_TRUE(idx.has_value()) << idx.error().Text();
  auto entries = idx->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Digest, kA);
  EXPECT_EQ(os::UnixNanos(entries[0].FirstSeen), os::UnixNanos(first));
  EXPECT_EQ(entries[0].SizeGuestBytes, 200);
  EXPECT_EQ(entries[0].Identities, (std::vector<Identity>{{"a", "1.0.0"}, {"a", "1.1.0"}}));
}

TEST_F(ProvindexTest, AnEmptyDigestWritesNothing) {
  EXPECT_FALSE(Upsert(os::Background(), path_, "", "a", "1", 1, at("2026-01-01T00:00:00Z")));
  EXPECT_FALSE(Upsert(os::Background(), path_, "sha256:", "a", "1", 1, at("2026-01-01T00:00:00Z")));
  EXPECT_FALSE(os::Stat(os::filepath::Dir(path_)).has_value());
}

TEST_F(ProvindexTest, ReadingIsLenientAndCorruptionIsReplaced) {
  ASSERT_FALSE(os::MkdirAll(os::filepath::Dir(path_), 0755));
  ASSERT_FALSE(os::WriteFile(path_, "{}", 0644));
  EXPECT_TRUE(Load(os::Background(), path_)->Entries().empty());
  ASSERT_FALSE(os::WriteFile(path_,
                             R"({"entries":[{"digest":"x","firstSeen":"2026-01-01T00:00:00Z","identities":[)"
                             R"({"uri":"b","version":"1"},{"uri":"a","version":"2"},{"uri":"a","version":"10"}]},)"
                             R"({"digest":"x","sizeGuestBytes":5,"extra":true}]})",
                             0644));
  auto later = Load(os::Background(), path_);
  ASSERT_TRUE(later.has_value()) << later.error().Text();
  ASSERT_EQ(later->Entries().size(), 1u);
  EXPECT_EQ(later->Entries()[0].SizeGuestBytes, 5);  // the later duplicate won
  ASSERT_FALSE(os::WriteFile(path_,
                             R"({"entries":[{"digest":"x","firstSeen":"2026-01-01T00:00:00Z","identities":[)"
                             R"({"uri":"b","version":"1"},{"uri":"a","version":"2"},{"uri":"a","version":"10"}]}]})",
                             0644));
  EXPECT_EQ(Load(os::Background(), path_)->Entries()[0].Identities, (std::vector<Identity>{{"a", "10"}, {"a", "2"}, {"b", "1"}}));

  for (std::string_view bad : {"not json", R"({"entries":[{"firstSeen":"yesterday"}]})", ""}) {
    SCOPED_TRACE(bad);
    ASSERT_FALSE(os::WriteFile(path_, bad, 0644));
    EXPECT_FALSE(Load(os::Background(), path_).has_value());
    ASSERT_FALSE(Upsert(os::Background(), path_, kA, "a", "1", 1, at("2026-01-01T00:00:00Z")));
    auto replaced = Load(os::Background(), path_);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->Entries().size(), 1u);
  }
  EXPECT_TRUE(Load(os::Background(), "")->Entries().empty());
}

TEST_F(ProvindexTest, WritesStayInTheirDirectory) {
  // The index path names a directory: the write fails, and its temporary file is gone.
  ASSERT_FALSE(os::MkdirAll(path_, 0755));
  EXPECT_TRUE(Upsert(os::Background(), path_, kA, "a", "1", 1, at("2026-01-01T00:00:00Z")));
  std::vector<std::string> names;
  for (const os::DirEntry& e : os::ReadDir(os::filepath::Dir(path_)).value_or(std::vector<os::DirEntry>{})) {
    names.push_back(e.Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".provenance-index.lock", "provenance-index.json"}));
}

TEST(ProvindexPaths, UnderTheCacheRoot) {
  std::optional<std::string> def = DefaultIndexPath();
  ASSERT_TRUE(def.has_value());
  EXPECT_TRUE(def->ends_with("/vorlane/provenance-index.json")) << *def;
}

}  // namespace
}  // namespace vorlane::wasm::provindex
