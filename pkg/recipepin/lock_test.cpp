#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pkg/errors/compiler_error.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/readscope/readscope.h"
#include "pkg/recipepin/recipepin.h"
#include "pkg/validator/envelope/envelope.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/testsupport/filesize.h"
#include "platform/testsupport/peer.h"

namespace vorlane::recipepin {
namespace {

using pathscope::testing::Scratch;

std::string lockDigestOf(char c) { return "sha256:" + std::string(64, c); }

std::string goldenPath(const std::string& name) { return VORLANE_SOURCE_DIR "/pkg/recipepin/testdata/" + name; }

std::string golden(const std::string& name) {
  auto text = os::ReadTextFile(goldenPath(name));
  if (!text) ADD_FAILURE() << text.error().Text();
  return text ? *text : "";
}

// The pins of every-row.lock, each list given out of order.
Pins everyRow() {
  Pins p;
  p.SourceDigests = {
      {"helm-oci-chart", "oci://registry.example.com/charts/redis", "", "", "18.1.0", lockDigestOf('1'), lockDigestOf('2')},
      {"helm-https-chart", "https://charts.example.com", "redis", "", "18.1.0", lockDigestOf('2'), ""},
      {"git-repository", "https://git.example.com/acme/app.git", "", "deploy/chart", "4f2a9c1", lockDigestOf('1'), ""},
  };
  p.ArtifactDigests = {{"values.yaml", lockDigestOf('2')}, {"boundary/values.yaml", lockDigestOf('1')}};
  p.LocalSourceDigests = {{"chart/templates/deployment.yaml", lockDigestOf('2')}, {"chart/Chart.yaml", lockDigestOf('1')}};
  p.Ignore = types::IgnoreRules{types::IgnorePlugin{"provider/helm", {"*.tgz", "#notes"}, {".helmignore"}},
                                {{"*.tgz", ".", "plugin"}, {"!keep.tgz", "chart", "chart/.helmignore"}}};
  return p;
}

Result<bool> write(const std::string& entity, const Pins& p) {
  return WriteLock(entity, p.SourceDigests, p.ArtifactDigests, p.LocalSourceDigests, p.Ignore);
}

Result<LockPreview> preview(const std::string& entity, const Pins& p) {
  return PreviewLock(entity, p.SourceDigests, p.ArtifactDigests, p.LocalSourceDigests, p.Ignore);
}

Pins ignoreOnly() {
  Pins p;
  p.Ignore = types::IgnoreRules{types::IgnorePlugin{"provider/compose", {}, {}}, {}};
  return p;
}

using testsupport::FileSizeLimit;

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  if (auto entries = os::ReadDir(dir)) {
    for (const auto& e : *entries) out.push_back(e.Name);
  }
  return out;
}

TEST(EntityLockPath, IsBesideTheEntity) {
  EXPECT_EQ(LockPath("recipes/web/recipe.yaml"), "recipes/web/entity.lock");
  EXPECT_EQ(LockPath("recipe.yaml"), "entity.lock");
  EXPECT_EQ(LockPath("/w/a/feature-recipe.yaml"), LockPath("/w/a/recipe.yaml"));
}

TEST(EntityLockGolden, PinsWriteTheirGoldenBytes) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  const Pins every = everyRow();
  const Pins before = every;
  auto p = preview(entity, every);
  ASSERT_TRUE(p) << p.error().Text();
  ASSERT_TRUE(p->Bytes);
  EXPECT_EQ(*p->Bytes, golden("every-row.lock"));
  EXPECT_TRUE(p->Changed);
  EXPECT_EQ(every, before) << "the caller's lists were reordered";
  EXPECT_FALSE(os::Stat(LockPath(entity))) << "a preview wrote the lock";

  p = preview(entity, ignoreOnly());
  ASSERT_TRUE(p && p->Bytes);
  EXPECT_EQ(*p->Bytes, golden("ignore-only.lock"));
  EXPECT_EQ(kLockHeader.size(), 169u);
  EXPECT_TRUE(p->Bytes->starts_with(std::string(kLockHeader) + "version: 1\nignore:\n"));
}

TEST(EntityLockGolden, YAMLv3WritesTheSameBytesForTheSameLock) {
  for (const char* name : {"every-row.lock", "ignore-only.lock"}) {
    const std::string text = golden(name);
    auto want = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/lockfile entitylock", text);
    ASSERT_TRUE(want) << "the reference program build/oracles/lockfile did not run";
    EXPECT_EQ(std::string(kLockHeader) + *want, text) << name;
    auto lock = DecodeLock(text, name);
    ASSERT_TRUE(lock) << lock.error().Text();
    auto ours = EncodeLock(*lock);
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, text) << name;
  }
}

TEST(EntityLockRead, ReadsWhatWasWrittenAndMissingIsNoFailure) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  auto none = ReadLock(s.at("root"), entity);
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_FALSE(none->Found);
  EXPECT_TRUE(none->Lock.Pins().Empty());

  ASSERT_TRUE(write(entity, everyRow()));
  auto read = ReadLock(s.at("root"), entity);
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_TRUE(read->Found);
  EXPECT_EQ(read->Lock.Version, 1);
  Pins want = everyRow();
  auto again = preview(entity, read->Lock.Pins());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->Changed) << "a lock read back pins the same";
  EXPECT_EQ(read->Lock.SourceDigests[0].Kind, "git-repository");
  EXPECT_EQ(read->Lock.Ignore, want.Ignore);
}

TEST(EntityLockRead, RefusesWhatIsNotALockAsTheReadRefusal) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  const std::string lock = LockPath(entity);
  struct Case {
    std::string name, text;
    bool schema;
  };
  const std::string head = "version: 1\n";
  const Case cases[] = {
      {"unknown top-level key", head + "generatedAt: now\n", true},
      {"version 2", "version: 2\n", true},
      {"upper-case digest", head + "artifactDigests:\n  - {name: a, digest: sha256:" + std::string(64, 'A') + "}\n", true},
      {"malformed version", head + "sourceDigests:\n  - {kind: git-repository, url: u, version: ../x, digest: " +
                                lockDigestOf('1') + "}\n", true},
      {"not YAML", "version: [1\n", false},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(os::WriteFile(lock, c.text, 0644));
    auto got = ReadLock(s.at("root"), entity);
    ASSERT_FALSE(got);
    const auto* record = As<errors::CompilerError>(got.error());
    ASSERT_NE(record, nullptr) << got.error().Text();
    EXPECT_EQ(record->Category(), errors::Category(errors::kCatalogError));
    EXPECT_EQ(record->Source().File, lock);
    EXPECT_TRUE(record->Message().starts_with("read entity lock " + lock + ": ")) << record->Message();
    EXPECT_EQ(As<validator::envelope::Error>(got.error()) != nullptr, c.schema);

    // Reading wrote nothing; pinning again is the remedy, and replaces the lock whole.
    EXPECT_EQ(*os::ReadTextFile(lock), c.text);
    auto w = write(entity, everyRow());
    ASSERT_TRUE(w) << w.error().Text();
    EXPECT_TRUE(*w);
    EXPECT_EQ(*os::ReadTextFile(lock), golden("every-row.lock"));
  }

  // A lock path through a regular file is unreadable, not missing.
  s.file("root/app.yaml");
  auto through = ReadLock(s.at("root"), s.at("root/app.yaml/recipe.yaml"));
  ASSERT_FALSE(through);
  EXPECT_NE(As<errors::CompilerError>(through.error()), nullptr);
}

TEST(EntityLockRead, ALinkOutOfTheWorkspaceIsNotFollowed) {
  Scratch s;
  s.dir("root/app");
  s.file("secret.txt", "version: 1\n");
  s.file("root/app/pins.lock", "version: 1\n");
  struct Case {
    std::string name, target;
    bool refused;
  };
  const Case cases[] = {
      {"out of the root", "../../secret.txt", true},
      {"inside the root", "pins.lock", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)os::Remove(s.at("root/app/entity.lock"));
    s.link(c.target, "root/app/entity.lock");
    auto got = ReadLock(s.at("root"), s.at("root/app/recipe.yaml"));
    ASSERT_EQ(!got, c.refused) << (got ? "read" : got.error().Text());
    if (c.refused) {
      EXPECT_TRUE(Is(got.error(), readscope::ErrReadLeadsOutOfWorkspace())) << got.error().Text();
    }
  }
  // An entity outside the root (read from the cache, say) may read only within its own directory.
  s.dir("cache/e");
  s.link("../../secret.txt", "cache/e/entity.lock");
  auto cached = ReadLock(s.at("root"), s.at("cache/e/recipe.yaml"));
  ASSERT_FALSE(cached);
  EXPECT_TRUE(Is(cached.error(), readscope::ErrReadLeadsOutOfWorkspace())) << cached.error().Text();
}

TEST(EntityLockWrite, UnchangedPinsTouchNothing) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  auto first = write(entity, everyRow());
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_TRUE(*first);
  const auto before = os::Stat(LockPath(entity));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->Perm, 0644u);

  auto second = write(entity, everyRow());
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  const auto after = os::Stat(LockPath(entity));
  EXPECT_EQ(after->ModTime, before->ModTime);
  EXPECT_EQ(after->Ino, before->Ino) << "the lock was replaced";
  EXPECT_EQ(*os::ReadTextFile(LockPath(entity)), golden("every-row.lock"));
}

TEST(EntityLockWrite, RowsReorderedByHandAreRewrittenInCanonicalOrder) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  std::string text = golden("every-row.lock");
  const std::string a = "  - path: chart/Chart.yaml\n    digest: " + lockDigestOf('1') + "\n";
  const std::string b = "  - path: chart/templates/deployment.yaml\n    digest: " + lockDigestOf('2') + "\n";
  ASSERT_NE(text.find(a + b), std::string::npos);
  text.replace(text.find(a + b), (a + b).size(), b + a);
  s.file("root/entity.lock", text);
  auto read = ReadLock(s.at("root"), entity);
  ASSERT_TRUE(read) << read.error().Text();

  auto p = preview(entity, read->Lock.Pins());
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->Changed);
  auto w = write(entity, read->Lock.Pins());
  ASSERT_TRUE(w);
  EXPECT_TRUE(*w);
  EXPECT_EQ(*os::ReadTextFile(LockPath(entity)), golden("every-row.lock"));
}

TEST(EntityLockWrite, EmptyPinsRemoveALockAndWriteNoneWhereThereWasNone) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  auto nothing = write(entity, Pins{});
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  EXPECT_TRUE(names(s.root).empty());
  auto p = preview(entity, Pins{});
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Bytes);
  EXPECT_FALSE(p->Changed);

  ASSERT_TRUE(write(entity, ignoreOnly()));
  p = preview(entity, Pins{});
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Bytes);
  EXPECT_TRUE(p->Changed) << "the lock would be removed";
  auto removed = write(entity, Pins{});
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_TRUE(names(s.root).empty());
}

TEST(EntityLockWrite, SourceRowsDifferingOnlyInChartBothStayOrderedByChart) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  Pins p;
  p.SourceDigests = {{"helm-https-chart", "https://c.example.com", "redis", "", "1.0.0", lockDigestOf('1'), ""},
                     {"helm-https-chart", "https://c.example.com", "nginx", "", "1.0.0", lockDigestOf('2'), ""}};
  ASSERT_TRUE(write(entity, p));
  auto read = ReadLock(s.at("root"), entity);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Lock.SourceDigests.size(), 2u);
  EXPECT_EQ(read->Lock.SourceDigests[0].Chart, "nginx");
  EXPECT_EQ(read->Lock.SourceDigests[1].Chart, "redis");
}

TEST(EntityLockWrite, WritesALinkAtItsTarget) {
  Scratch s;
  s.dir("root/app");
  s.file("root/app/pins.lock", "stale");
  s.link("pins.lock", "root/app/entity.lock");
  const std::string entity = s.at("root/app/recipe.yaml");
  auto w = write(entity, ignoreOnly());
  ASSERT_TRUE(w) << w.error().Text();
  EXPECT_TRUE(os::Lstat(s.at("root/app/entity.lock"))->IsSymlink());
  EXPECT_EQ(*os::ReadTextFile(s.at("root/app/pins.lock")), golden("ignore-only.lock"));
  // A link that leads nowhere yet is written where it leads.
  ASSERT_FALSE(os::Remove(s.at("root/app/pins.lock")));
  w = write(entity, everyRow());
  ASSERT_TRUE(w) << w.error().Text();
  EXPECT_TRUE(os::Lstat(s.at("root/app/entity.lock"))->IsSymlink());
  EXPECT_EQ(*os::ReadTextFile(s.at("root/app/pins.lock")), golden("every-row.lock"));
  EXPECT_EQ(names(s.at("root/app")), (std::vector<std::string>{"entity.lock", "pins.lock"}));
}

TEST(EntityLockWrite, AFailedWriteLeavesTheOldLockAndNoTemporaryFile) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  ASSERT_TRUE(write(entity, ignoreOnly()));
  Result<bool> w = false;
  {
    FileSizeLimit limit(400);
    w = write(entity, everyRow());
  }
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().Text().starts_with("write " + LockPath(entity) + ": ")) << w.error().Text();
  EXPECT_EQ(*os::ReadTextFile(LockPath(entity)), golden("ignore-only.lock"));
  EXPECT_EQ(names(s.root), std::vector<std::string>{"entity.lock"});
}

TEST(EntityLockWrite, AReaderNeverSeesAPartialLock) {
  Scratch s;
  const std::string entity = s.at("root/recipe.yaml");
  ASSERT_TRUE(write(entity, ignoreOnly()));
  const std::string a = golden("ignore-only.lock"), b = golden("every-row.lock");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, torn{0};
  std::jthread reader([&] {
    while (!stop.load()) {
      auto got = ReadLock(s.at("root"), entity);
      auto text = os::ReadTextFile(LockPath(entity));
      if (!got || !got->Found || !text || (*text != a && *text != b)) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(write(entity, i % 2 == 0 ? everyRow() : ignoreOnly()));
  stop.store(true);
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

TEST(EntityLockClasses, CountPinsPerClassInOrder) {
  EXPECT_EQ(CountPins(everyRow()), (std::vector<ClassCount>{
                                       {"remote source", 3}, {"imported file", 2}, {"local source file", 2}}));
  EXPECT_EQ(CountPins(ignoreOnly()), (std::vector<ClassCount>{
                                         {"remote source", 0}, {"imported file", 0}, {"local source file", 0}}));
  EXPECT_FALSE(ignoreOnly().Empty());
  EXPECT_TRUE(Pins{}.Empty());
}

TEST(EntityLockLookup, EmptyPinsNeverOverwrite) {
  Lookup l;
  l.Record("a/recipe.yaml", everyRow());
  l.Record("a/recipe.yaml", Pins{});
  l.Record("", everyRow());
  EXPECT_EQ(l.For("a/recipe.yaml"), everyRow());
  EXPECT_TRUE(l.For("").Empty());
  EXPECT_TRUE(l.For("b/recipe.yaml").Empty());
  l.Record("a/recipe.yaml", ignoreOnly());
  EXPECT_EQ(l.For("a/recipe.yaml"), ignoreOnly());
}

}  // namespace
}  // namespace vorlane::recipepin
