#include <gtest/gtest.h>

#include "internal/registryops/registryops.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/writescope/writescope.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::registryops {
namespace {

constexpr std::string_view kWriterCache = ".vorlane/cache";
constexpr std::string_view kHost = "reg.example";

struct IndexWriterTest : ::testing::Test {
  std::string tmp, root, dir;
  void SetUp() override {
    tmp = *os::MkdirTemp("", "indexwriter-*");
    root = tmp + "/ws";
    ASSERT_FALSE(os::MkdirAll(root, 0755));
    dir = oci::IndexBasePath(root, kWriterCache, kHost);
  }
  void TearDown() override {
    (void)os::RemoveAll(tmp);
  }
  static registryindex::Record rec(std::string name, std::string version) {
    registryindex::Record r;
    r.URI = "oci://reg.example/" + name;
    r.Name = std::move(name);
    r.Version = std::move(version);
    return r;
  }
  static HostIndex index(std::vector<registryindex::Record> records) {
    HostIndex h;
    h.Host = std::string(kHost);
    h.Records = std::move(records);
    return h;
  }
  os::Time at(std::string_view t) const { return *os::ParseRFC3339(t); }
  // The versions LoadHost sees, or "none" / "error".
  std::string seen() const {
    auto l = registryindex::LoadHost(root, kWriterCache, kHost);
    if (!l) return registryindex::IsNotBuilt(l.error()) ? "none" : "error: " + l.error().Text();
    std::string s;
    for (const auto& r : l->Records) s += r.Name + "@" + r.Version + " ";
    s += l->HasTimestamp ? os::FormatRFC3339(l->LastUpdated) : "no-stamp";
    return s;
  }
};

TEST_F(IndexWriterTest, FirstEmptyAndRepeatedWrites) {
  ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-01-01T00:00:00Z"), index({})));
  EXPECT_EQ(seen(), "2026-01-01T00:00:00Z");
  EXPECT_TRUE(os::ReadDir(dir)->empty());

  HostIndex h = index({rec("a", "1.0.0"), rec("b", "2.0.0")});
  h.Revalidations["oci://reg.example/a"] = registryindex::Revalidation{"sha256:t", {}};
  ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-01-02T00:00:00Z"), h));
  EXPECT_EQ(seen(), "a@1.0.0 b@2.0.0 2026-01-02T00:00:00Z");
  auto a1 = *os::ReadTextFile(dir + "/a.json");
  auto b1 = *os::ReadTextFile(dir + "/b.json");
  EXPECT_NE(a1.find("\"revalidation\""), std::string::npos);
  EXPECT_EQ(b1.find("\"revalidation\""), std::string::npos);
  EXPECT_EQ(*os::ReadTextFile(dir + ".updated"), "2026-01-02T00:00:00Z\n");

  ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-01-03T00:00:00Z"), h));
  EXPECT_EQ(*os::ReadTextFile(dir + "/a.json"), a1);
  EXPECT_EQ(*os::ReadTextFile(dir + "/b.json"), b1);
  for (const char* w : {"~staging", "~retired", "~updated"}) EXPECT_FALSE(os::Lstat(dir + w)) << w;
}

TEST_F(IndexWriterTest, LeftoversOfAnInterruptedRunAreRemoved) {
  ASSERT_FALSE(os::MkdirAll(dir + "~staging/old", 0755));
  ASSERT_FALSE(os::MkdirAll(dir + "~retired", 0755));
  ASSERT_FALSE(os::WriteFile(dir + "~retired/x.json", "{}", 0644));
  ASSERT_FALSE(os::WriteFile(dir + "~updated", "junk", 0644));
  ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-01-01T00:00:00Z"), index({rec("a", "1.0.0")})));
  EXPECT_EQ(seen(), "a@1.0.0 2026-01-01T00:00:00Z");
  for (const char* w : {"~staging", "~retired", "~updated"}) EXPECT_FALSE(os::Lstat(dir + w)) << w;
}

TEST_F(IndexWriterTest, TimestampPathThatIsADirectory) {
  ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-01-01T00:00:00Z"), index({rec("a", "1.0.0")})));
  ASSERT_FALSE(os::Remove(dir + ".updated"));
  ASSERT_FALSE(os::MkdirAll(dir + ".updated", 0755));
  ASSERT_FALSE(os::MkdirAll(dir + "~staging", 0755));
  Error err = WriteHostIndex(root, kWriterCache, at("2026-01-02T00:00:00Z"), index({rec("b", "1.0.0")}));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "index timestamp write " + dir + ".updated: is a directory");
  EXPECT_TRUE(os::Lstat(dir + "~staging"));  // nothing removed
  EXPECT_TRUE(os::Lstat(dir + "/a.json"));
}

TEST_F(IndexWriterTest, WorkingNameLinkedOutOfScope) {
  ASSERT_FALSE(os::MkdirAll(tmp + "/outside", 0755));
  ASSERT_FALSE(os::MkdirAll(os::filepath::Dir(dir), 0755));
  ASSERT_FALSE(os::Symlink(tmp + "/outside", dir + "~staging"));
  Error err = WriteHostIndex(root, kWriterCache, at("2026-01-01T00:00:00Z"), index({rec("a", "1.0.0")}));
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, writescope::ErrWriteLeadsOutOfWorkspace())) << err.Text();
  EXPECT_TRUE(os::ReadDir(tmp + "/outside")->empty());
  EXPECT_FALSE(os::Lstat(dir));
  EXPECT_FALSE(os::Lstat(dir + ".updated"));

  // The host directory itself linked out.
  ASSERT_FALSE(os::Remove(dir + "~staging"));
  ASSERT_FALSE(os::Symlink(tmp + "/outside", dir));
  err = WriteHostIndex(root, kWriterCache, at("2026-01-01T00:00:00Z"), index({rec("a", "1.0.0")}));
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, writescope::ErrWriteLeadsOutOfWorkspace())) << err.Text();
  EXPECT_TRUE(os::ReadDir(tmp + "/outside")->empty());
}

// A failure at each step leaves the state the lifecycle names, and a reader never sees a mix.
TEST_F(IndexWriterTest, FailureAtEachStep) {
  struct Case {
    std::string name;
    std::string op;  // which operation fails
    std::string target;  // on which path (suffix of the host directory's path)
    std::string wantPrefix;
    std::string state;
  };
  const std::string earlier = "old@1.0.0 2026-01-01T00:00:00Z";
  const std::vector<Case> cases = {
      {"reset staging", "RemoveAll", "~staging", "index reset ", earlier},
      {"reset retired", "RemoveAll", "~retired", "index reset ", earlier},
      {"reset updated", "RemoveAll", "~updated", "index reset ", earlier},
      {"mkdir", "MkdirAll", "~staging", "index mkdir ", earlier},
      {"record", "WriteFile", "~staging/new.json", "index write ", earlier},
      {"new stamp", "WriteFile", "~updated", "index timestamp write ", earlier},
      {"old stamp", "Remove", ".updated", "index timestamp reset ", earlier},
      {"retire", "Rename", "", "index swap: ", "old@1.0.0 no-stamp"},
      {"swap", "Rename", "~staging", "index swap: ", "none"},
      {"stamp", "Rename", "~updated", "index timestamp write: ", "new@2.0.0 no-stamp"},
      {"drop retired", "RemoveAll", "~retired#2", "index reset ", "new@2.0.0 2026-02-02T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)os::RemoveAll(os::filepath::Dir(dir));
    ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-01-01T00:00:00Z"), index({rec("old", "1.0.0")})));

    std::string target = c.target;
    int skip = 0;
    if (auto hash = target.find('#'); hash != std::string::npos) {
      skip = std::stoi(target.substr(hash + 1)) - 1;
      target.resize(hash);
    }
    const std::string path = dir + target;
    const Error injected = New("injected");
    IndexFS fs = DefaultIndexFS();
    auto hit = [&, skip](const std::string& p) mutable { return p == path && skip-- == 0; };
    if (c.op == "RemoveAll") {
      fs.RemoveAll = [&, hit](const std::string& p) mutable { return hit(p) ? injected : os::RemoveAll(p); };
    } else if (c.op == "MkdirAll") {
      fs.MkdirAll = [&, hit](const std::string& p, uint32_t m) mutable { return hit(p) ? injected : os::MkdirAll(p, m); };
    } else if (c.op == "WriteFile") {
      fs.WriteFile = [&, hit](const std::string& p, std::string_view d, uint32_t m) mutable {
        return hit(p) ? injected : os::WriteFile(p, d, m);
      };
    } else if (c.op == "Remove") {
      fs.Remove = [&, hit](const std::string& p) mutable { return hit(p) ? injected : os::Remove(p); };
    } else {
      fs.Rename = [&, hit](const std::string& a, const std::string& b) mutable {
        return hit(a) ? injected : os::Rename(a, b);
      };
    }
    Error err = WriteHostIndex(root, kWriterCache, at("2026-02-02T00:00:00Z"), index({rec("new", "2.0.0")}), fs);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Text().starts_with(c.wantPrefix)) << err.Text();
    EXPECT_TRUE(Is(err, injected));
    EXPECT_EQ(seen(), c.state);

    // The next write mends whatever was left.
    ASSERT_FALSE(WriteHostIndex(root, kWriterCache, at("2026-03-03T00:00:00Z"), index({rec("new", "2.0.0")})));
    EXPECT_EQ(seen(), "new@2.0.0 2026-03-03T00:00:00Z");
    for (const char* w : {"~staging", "~retired", "~updated"}) EXPECT_FALSE(os::Lstat(dir + w)) << w;
  }
}

}  // namespace
}  // namespace vorlane::registryops
