#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/support_test.h"
#include "pkg/pathscope/scratch_test.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"
#include "platform/testsupport/peer.h"
#include "platform/yaml/encode.h"

namespace vorlane::lockfile {
namespace {

using pathscope::testing::Scratch;
using testing::Digest;
using testing::EverySection;
using testing::Golden;

// The record as written without reordering: shows any change a write made to the caller's record.
std::string asHeld(const Lockfile& f) {
  auto text = record::MarshalYAML(f, 4);
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : "";
}

Lockfile emptyRecord() {
  Lockfile f;
  f.Version = 1;
  f.Release = "release-prod.yaml";
  f.GeneratedAt = "2026-12-17T03:42:12Z";
  return f;
}

TEST(LockfilePathFor, ReplacesOnlyAYAMLExtensionOfTheLastElement) {
  struct {
    std::string release, lock;
  } cases[] = {
      {"release-prod.yaml", "release-prod.lock"}, {"prod.yml", "prod.lock"},
      {"release.json", "release.json.lock"},      {"release", "release.lock"},
      {"conf.d/release", "conf.d/release.lock"},  {"rel.d/prod", "rel.d/prod.lock"},
      {"a.YAML", "a.YAML.lock"},                  {"dir/x.yaml", "dir/x.lock"},
      {".yaml", ".lock"},                         {"x.yaml.bak", "x.yaml.bak.lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathFor(c.release), c.lock) << c.release;
}

TEST(LockfileGolden, RecordsWriteTheirGoldenBytes) {
  auto empty = MarshalCanonical(emptyRecord());
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_EQ(*empty, Golden("empty.lock"));
  auto every = MarshalCanonical(EverySection());
  ASSERT_TRUE(every) << every.error().Text();
  EXPECT_EQ(*every, Golden("every-section.lock"));
}

TEST(LockfileGolden, YAMLv3WritesTheSameBytesForTheSameRecord) {
  for (const char* name : {"empty.lock", "every-section.lock"}) {
    auto want = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/lockfile lockfile", Golden(name));
    ASSERT_TRUE(want) << "the reference program build/oracles/lockfile did not run";
    Loaded l = LoadLockfile(testing::GoldenPath(name));
    ASSERT_FALSE(l.Err) << l.Err.Text();
    auto ours = MarshalCanonical(*l.File);
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, *want) << name;
  }
}

TEST(LockfileCanonical, SortsRowsAndLeavesTheCallersRecordAlone) {
  Lockfile f = emptyRecord();
  auto sig = std::make_shared<VerifiedSignature>(VerifiedSignature{Digest('1'), "", "", "keyed"});
  f.Entities = {
      {"recipe", "b", "1.0.0", Digest('2'), "", {"z", "a", "a"}, nullptr, sig},
      {"manifest", "a", "", Digest('3'), "", {}, nullptr, nullptr},
      {"aggregate", "a", "", Digest('4'), "", {}, nullptr, nullptr},
  };
  f.ExternalInputs = {{{"b", "a", "b"}, std::string(64, '0'), 3, "https://x/2"}, {{}, std::string(64, '1'), 0, "https://x/1"}};
  f.SchemaLibraries = {{"s2", "1.0.0", Digest('5'), "", {{"c2", {"b", "a", "b"}}, {"c1", {}}}, nullptr, nullptr},
                       {"s1", "1.0.0", Digest('6'), "", {}, nullptr, nullptr}};
  f.Mutators = {{"", "governance/z", "label-transform", {}, {}}, {"", "governance/a", "label-transform", {}, {}}};
  f.ReleaseDocuments = {{Digest('7'), "z.yaml"}, {Digest('8'), "a.yaml"}};
  f.Toolchain = std::make_shared<ToolchainStamp>(ToolchainStamp{"0.4.0", {{"provider/z", "1"}, {"provider/a", "1"}}});
  f.Providers = {{"helm", "provider/helm"}, {"compose", "provider/compose"}};
  f.VerdictInputs = {{"governance/r", "render-verdict", {{Digest('1'), "b.rego"}, {Digest('2'), "a.rego"}}},
                     {"governance/r", "ir-verdict", {}}};
  const std::string before = asHeld(f);

  Lockfile c = Canonicalise(f);
  EXPECT_EQ(asHeld(f), before);
  ASSERT_EQ(c.Entities.size(), 3u);
  EXPECT_EQ(c.Entities[0].Kind, "aggregate");  // same URI: by kind
  EXPECT_EQ(c.Entities[1].Kind, "manifest");
  EXPECT_EQ(c.Entities[2].ReferencedFrom, (std::vector<std::string>{"a", "a", "z"}));
  EXPECT_NE(c.Entities[2].Signature.get(), sig.get()) << "the copy shares the caller's signature record";
  EXPECT_EQ(c.ExternalInputs[0].URL, "https://x/1");
  EXPECT_EQ(c.ExternalInputs[1].RequiredBy, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.SchemaLibraries[0].URI, "s1");
  EXPECT_EQ(c.SchemaLibraries[1].Consumers[0].ConsumerURI, "c1");
  EXPECT_EQ(c.SchemaLibraries[1].Consumers[1].Fragments, (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(c.Mutators[0].Plugin, "governance/z");  // never reordered
  EXPECT_EQ(c.ReleaseDocuments[0].Path, "z.yaml");
  EXPECT_EQ(c.Toolchain->CorePlugins[0].Plugin, "provider/a");
  EXPECT_NE(c.Toolchain.get(), f.Toolchain.get());
  EXPECT_EQ(c.Providers[0].Capability, "compose");
  EXPECT_EQ(c.VerdictInputs[0].Role, "ir-verdict");
  EXPECT_EQ(c.VerdictInputs[1].Sources[0].Path, "a.rego");
}

TEST(LockfileCanonical, WritesNothingForAbsentKeysAndQuotesWhatWouldReadBack) {
  Lockfile f = emptyRecord();
  f.SchemaLibraries = {{"s", "", Digest('1'), "", {{"web", {"#/schemas/Port"}}}, nullptr, nullptr}};
  f.Mutators = {{"", "governance/x", "label-transform", {}, {{"line one\nline two\n", Digest('2'), "a.txt"}}}};
  auto text = MarshalCanonical(f);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("generated_at: \"2026-12-17T03:42:12Z\"\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("resolved_version: \"\"\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("- '#/schemas/Port'\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("content: |\n"), std::string::npos) << *text;
  EXPECT_EQ(text->find("release_documents"), std::string::npos);
  EXPECT_EQ(text->find("toolchain"), std::string::npos);
  EXPECT_EQ(text->find("settings"), std::string::npos);
  EXPECT_FALSE(text->starts_with("---"));
}

TEST(LockfileStamp, KeepsTheFirstStampUntilSomethingElseChanges) {
  Scratch s;
  const std::string path = s.at("root/release-prod.lock");
  Lockfile first = EverySection();
  first.GeneratedAt = "2026-01-01T00:00:00Z";
  ASSERT_FALSE(WriteLockfilePreservingTimestamp(path, &first));
  const std::string written = *os::ReadTextFile(path);

  struct Case {
    std::string name;
    void (*change)(Lockfile&);
    bool keeps;
  };
  const Case cases[] = {
      {"nothing", [](Lockfile&) {}, true},
      {"a row's digest", [](Lockfile& f) { f.Entities[0].Digest = Digest('9'); }, false},
      {"the toolchain stamp", [](Lockfile& f) { f.Toolchain->CompilerVersion = "0.5.0"; }, false},
      {"a mutator setting", [](Lockfile& f) { f.Mutators[0].Settings["a2"] = types::Any("deux"); }, false},
      {"the rows' order only", [](Lockfile& f) { std::swap(f.Entities[0], f.Entities[1]); }, true},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(os::WriteFile(path, written, 0644));
    Lockfile next = EverySection();
    c.change(next);
    next.GeneratedAt = "2027-02-02T00:00:00Z";
    const std::string before = asHeld(next);
    auto dry = CanonicalBytesPreservingTimestamp(path, &next);
    ASSERT_TRUE(dry) << dry.error().Text();
    EXPECT_EQ(asHeld(next), before) << c.name << ": the dry run changed the record";
    ASSERT_FALSE(WriteLockfilePreservingTimestamp(path, &next));
    const std::string now = *os::ReadTextFile(path);
    EXPECT_EQ(now, *dry) << c.name;
    EXPECT_EQ(next.GeneratedAt, c.keeps ? "2026-01-01T00:00:00Z" : "2027-02-02T00:00:00Z") << c.name;
    if (c.keeps) {
      EXPECT_EQ(now, written) << c.name;
    }
  }
}

TEST(LockfileStamp, AHandEditedStampIsKeptAndAStamplessFileIsNot) {
  Scratch s;
  const std::string path = s.at("root/x.lock");
  Lockfile f = EverySection();
  ASSERT_FALSE(WriteLockfile(path, &f));
  std::string text = *os::ReadTextFile(path);
  const std::string edited = std::string("generated_at: \"2020-05-05T05:05:05+02:00\"");
  size_t at = text.find("generated_at:");
  text.replace(at, text.find('\n', at) - at, edited);
  ASSERT_FALSE(os::WriteFile(path, text, 0644));
  Lockfile next = EverySection();
  next.GeneratedAt = "2030-01-01T00:00:00Z";
  ASSERT_FALSE(WriteLockfilePreservingTimestamp(path, &next));
  EXPECT_EQ(next.GeneratedAt, "2020-05-05T05:05:05+02:00");

  ASSERT_FALSE(os::WriteFile(path, "not: [a lockfile", 0644));
  next.GeneratedAt = "2030-01-01T00:00:00Z";
  ASSERT_FALSE(WriteLockfilePreservingTimestamp(path, &next));
  EXPECT_EQ(next.GeneratedAt, "2030-01-01T00:00:00Z");
}

TEST(LockfileWrite, RefusesNoRecord) {
  EXPECT_EQ(WriteLockfile("x.lock", nullptr).Text(), "lockfile: WriteLockfile called with nil *Lockfile");
  EXPECT_EQ(WriteLockfilePreservingTimestamp("x.lock", nullptr).Text(),
            "lockfile: WriteLockfilePreservingTimestamp called with nil *Lockfile");
  EXPECT_EQ(CanonicalBytesPreservingTimestamp("x.lock", nullptr).error().Text(),
            "lockfile: CanonicalBytesPreservingTimestamp called with nil *Lockfile");
}

TEST(LockfileWrite, LeavesMode0644AndWritesALinkAtItsTarget) {
  Scratch s;
  s.file("root/locks/real.lock", "old");
  s.link("locks/real.lock", "root/app.lock");
  const mode_t old = umask(077);
  Lockfile f = EverySection();
  Error err = WriteLockfile(s.at("root/app.lock"), &f);
  umask(old);
  ASSERT_FALSE(err) << err.Text();
  auto info = os::Lstat(s.at("root/app.lock"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsSymlink()) << "the link was replaced by a file";
  EXPECT_EQ(*os::ReadTextFile(s.at("root/locks/real.lock")), Golden("every-section.lock"));
  struct stat st {};
  ASSERT_EQ(stat(s.at("root/locks/real.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(LockfileWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  Scratch s;
  s.file("root/plain", "a regular file");
  s.file("root/busy.lock/inside", "x");  // a directory where the file would go
  Lockfile f = EverySection();
  struct {
    std::string path, prefix;
  } cases[] = {
      {s.at("root/plain/x.lock"), "lockfile: write " + s.at("root/plain/x.lock") + ": "},
      {s.at("root/busy.lock"), "lockfile: write " + s.at("root/busy.lock") + ": "},
  };
  for (const auto& c : cases) {
    const auto before = s.everything();
    Error err = WriteLockfile(c.path, &f);
    ASSERT_TRUE(err) << c.path;
    EXPECT_TRUE(err.Text().starts_with(c.prefix)) << err.Text();
    EXPECT_EQ(s.everything(), before) << c.path;
  }
}

TEST(LockfileWrite, AReaderNeverSeesAPartialFile) {
  Scratch s;
  const std::string path = s.at("root/app.lock");
  Lockfile a = EverySection(), b = EverySection();
  b.Entities.resize(1);
  ASSERT_FALSE(WriteLockfile(path, &a));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      Loaded l = LoadLockfile(path);
      if (l.Err) {
        ++bad;
        ADD_FAILURE() << l.Err.Text();
      }
      ++reads;
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(WriteLockfile(path, i % 2 ? &a : &b));
  while (reads.load() < 5) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  auto left = os::ReadDir(s.at("root"));
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 1u) << "temporary files were left behind";
}

TEST(LockfileEntityKinds, RefusesRowsOfNoKnownKind) {
  EXPECT_FALSE(CheckEntityKinds(nullptr));
  Lockfile f = EverySection();
  EXPECT_FALSE(CheckEntityKinds(&f));
  f.Entities[0].Kind = "";
  f.Entities[0].ReferencedFrom = {"o3", "o1", "o2", "o4"};
  f.Entities[1].Kind = "release_aggregate";
  f.Entities[1].ReferencedFrom = {};
  Error err = CheckEntityKinds(&f);
  EXPECT_EQ(err.Text(),
            "internal: the resolution recorded an entity with no known kind — \"shop\" (kind \"\") referenced from o1, "
            "o2, o3, ...; \"web:1.2.0\" (kind \"release_aggregate\") — so the lockfile was not written: a lockfile row "
            "records its entity's kind, and resolving the Release again would record the same row. This is a defect "
            "in the compiler rather than in the workspace; report it with the Release");
}

TEST(LockfileKeyOrder, PlainMapsFollowYAMLv3) {
  // Keys where bytewise order and yaml.v3's differ, and where they agree. A digit run past int64's
  // range wraps in yaml.v3 and makes its comparison cyclic; the order then follows Go's sorting
  // algorithm, which is not mirrored, so no such key is here.
  const std::string doc =
      "a10: 1\na2: 1\nB: 1\nb: 1\nx: {k9: 1, k10: 1, k010: 1, k0: 1, k00: 1}\n\"1\": 1\n\"10\": 1\n\"9\": 1\n"
      "a1b: 1\na1-: 1\na-: 1\nab: 1\n\"-\": 1\n\"#\": 1\nÄ: 1\nZ: 1\nv1.10.0: 1\nv1.9.0: 1\nv01: 1\nv1: 1\n"
      "a9223372036854775807: 1\na922337203685477580: 1\n\"\": 1\nz٣: 1\nz2: 1\n";
  auto want = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/lockfile plain", doc);
  ASSERT_TRUE(want) << "the reference program build/oracles/lockfile did not run";
  MutatorAttachment m;
  ASSERT_FALSE(record::UnmarshalYAML("settings:\n" + [&] {
    std::string indented;
    for (const std::string& line : testsupport::Lines(doc)) indented += "  " + line + "\n";
    return indented;
  }(), m));
  auto node = SettingsCodec::MarshalYAML(m.Settings);
  ASSERT_TRUE(node);
  auto ours = yaml::Encode(**node, 4);
  ASSERT_TRUE(ours);
  EXPECT_EQ(*ours, *want);
}

}  // namespace
}  // namespace vorlane::lockfile
