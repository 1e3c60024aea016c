#include <gtest/gtest.h>

#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/support_test.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/readscope/readscope.h"

namespace vorlane::lockfile {
namespace {

using pathscope::testing::Scratch;

constexpr std::string_view kHead = "version: 1\nrelease: prod.yaml\ngenerated_at: \"2026-12-17T03:42:12Z\"\n";

TEST(LockfileRead, EachSituationGetsItsAnswer) {
  Scratch s;
  const std::string path = s.at("root/prod.lock");
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: no file
    std::string want;                    // the error after "lockfile: ", with {path}; empty: loads
    bool invalid = false;                // carries lockfile-invalid
  };
  const std::string dig = testing::Digest('a');
  const Case cases[] = {
      {"missing", std::nullopt, "read {path}: open {path}: no such file or directory"},
      {"empty", "", "{path}: document is empty"},
      {"only comments", "  \n# nothing here\n", "{path}: document is empty"},
      {"version 2", "version: 2\nrelease: prod.yaml\ngenerated_at: \"2026-12-17T03:42:12Z\"\n", "{path}: version: ", true},
      {"unknown key", std::string(kHead) + "extra: 1\n", "{path}: extra: ", true},
      {"entity without kind", std::string(kHead) + "entities:\n  - uri: web\n    resolved_version: \"\"\n    digest: " + dig + "\n",
       "{path}: entities[0].kind: ", true},
      {"entity of an unknown kind",
       std::string(kHead) + "entities:\n  - {kind: widget, uri: web, resolved_version: '', digest: " + dig + "}\n",
       "{path}: entities[0].kind: ", true},
      {"bad digest", std::string(kHead) + "plugins:\n  - {uri: provider/helm, resolved_version: x, digest: sha256:ab}\n",
       "{path}: plugins[0]", true},
      {"a list where a mapping goes", "- a\n- b\n", "{path}: (root): ", true},
      {"malformed YAML", "version: [1\n", "parse {path}: "},
      // A repeated key is refused first, with the record decoders' text.
      {"a key twice", std::string(kHead) + "release: again.yaml\n",
       "parse {path}: document envelope validation failed: envelope: parse {path}: yaml: unmarshal errors:\n"
       "  line 4: mapping key \"release\" already defined at line 2"},
      {"an alias bomb",
       "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
       "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
       "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
       "g: [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\n",
       "parse {path}: "},
      {"the golden file", testing::Golden("every-section.lock"), ""},
  };
  auto fill = [&](std::string t) {
    for (size_t at; (at = t.find("{path}")) != std::string::npos;) t.replace(at, 6, path);
    return t;
  };
  for (const Case& c : cases) {
    (void)os::Remove(path);
    if (c.content) {
      ASSERT_FALSE(os::WriteFile(path, *c.content, 0644));
    }
    Loaded l = Load(s.root, path);
    if (c.want.empty()) {
      EXPECT_FALSE(l.Err) << c.name << ": " << l.Err.Text();
      EXPECT_TRUE(l.File) << c.name;
      continue;
    }
    ASSERT_TRUE(l.Err) << c.name;
    EXPECT_FALSE(l.File) << c.name;
    EXPECT_TRUE(l.Err.Text().starts_with("lockfile: " + fill(c.want))) << c.name << ": " << l.Err.Text();
    EXPECT_EQ(Is(l.Err, ErrLockfileInvalid()), c.invalid) << c.name;
    Error remedied = WithRewriteRemedy(l.Err, "prod.yaml");
    const std::string tail = "; run `vorlane pull --release prod.yaml` to write it again from the Release";
    EXPECT_EQ(remedied.Text(), c.invalid ? l.Err.Text() + std::string(tail) : l.Err.Text()) << c.name;
    if (c.invalid) {
      EXPECT_TRUE(Is(remedied, ErrLockfileInvalid()));
    }
    auto quiet = LoadIfReadable(s.root, path);
    ASSERT_TRUE(quiet) << c.name;
    EXPECT_FALSE(*quiet) << c.name;
  }
  EXPECT_FALSE(WithRewriteRemedy(nullptr, "prod.yaml"));
}

TEST(LockfileRead, AnOldLockfileLoadsWithNotes) {
  Scratch s;
  const std::string dig = testing::Digest('b');
  const std::string path = s.at("root/old.lock");
  ASSERT_FALSE(os::WriteFile(path, std::string(kHead) + "entities: []\n", 0644));
  Loaded l = Load(s.root, path);
  ASSERT_FALSE(l.Err) << l.Err.Text();
  EXPECT_TRUE(l.File->SchemaLibraries.empty());
  EXPECT_EQ(l.Notes, (std::vector<Diagnostic>{
                         {"soft", "schema_libraries", "section absent from the document; treating as empty library closure"},
                         {"soft", "mapping_libraries", "section absent from the document; treating as empty library closure"},
                         {"soft", "source_artifacts",
                          "section absent from the document; treating as empty source-artifact closure"},
                     }));

  const std::string row = "{uri: common, resolved_version: 1.0.0, digest: " + dig + "}";
  const std::string rowEmpty = "{uri: maps, resolved_version: 1.0.0, digest: " + dig + ", consumers: []}";
  ASSERT_FALSE(os::WriteFile(path,
                             std::string(kHead) + "schema_libraries: [" + row + ", " + rowEmpty + "]\nmapping_libraries: [" +
                                 rowEmpty + "]\nsource_artifacts: []\nworkload_libraries: [" + row + "]\n",
                             0644));
  l = Load(s.root, path);
  ASSERT_FALSE(l.Err) << l.Err.Text();
  EXPECT_EQ(l.Notes,
            (std::vector<Diagnostic>{
                {"soft", "schema_libraries[0].consumers",
                 "library \"common\" has no consumers list; closure-walker provenance unavailable for this entry"},
                {"soft", "schema_libraries[1].consumers",
                 "library \"maps\" has an empty consumers list; closure-walker provenance unavailable for this entry"},
                {"soft", "mapping_libraries[0].consumers",
                 "library \"maps\" has an empty consumers list; closure-walker provenance unavailable for this entry"},
            }));
}

TEST(LockfileRead, ALinkOutOfTheWorkspaceIsRefusedBeforeAnyRead) {
  Scratch s;
  s.file("outside/stolen.lock", std::string(kHead));
  s.link(s.at("outside/stolen.lock"), "root/prod.lock");
  const std::string path = s.at("root/prod.lock");
  Loaded l = Load(s.root, path);
  ASSERT_TRUE(l.Err);
  EXPECT_TRUE(Is(l.Err, readscope::ErrReadLeadsOutOfWorkspace())) << l.Err.Text();
  EXPECT_FALSE(l.File);
  EXPECT_TRUE(l.Notes.empty());
  EXPECT_NE(l.Err.Text().find("a Release's lockfile is read only from beside the Release"), std::string::npos);
  auto quiet = LoadIfReadable(s.root, path);
  ASSERT_FALSE(quiet);
  EXPECT_TRUE(Is(quiet.error(), readscope::ErrReadLeadsOutOfWorkspace()));
  // Nothing would have been read anyway: the target breaks the schema, and the refusal is the scope's.
  EXPECT_FALSE(Is(l.Err, ErrLockfileInvalid()));
}

TEST(LockfileRead, AReleaseOutsideTheRootIsHeldToItsOwnDirectory) {
  Scratch s;
  s.file("outside/rel/prod.lock", testing::Golden("every-section.lock"));
  Loaded l = Load(s.root, s.at("outside/rel/prod.lock"));
  EXPECT_FALSE(l.Err) << l.Err.Text();
  s.file("outside/elsewhere.lock", testing::Golden("every-section.lock"));
  s.link(s.at("outside/elsewhere.lock"), "outside/rel/linked.lock");
  l = Load(s.root, s.at("outside/rel/linked.lock"));
  EXPECT_TRUE(Is(l.Err, readscope::ErrReadLeadsOutOfWorkspace())) << l.Err.Text();
}

TEST(LockfileRead, RoundTripsItsGoldenFilesByteForByte) {
  for (const char* name : {"empty.lock", "every-section.lock"}) {
    Loaded l = LoadLockfile(testing::GoldenPath(name));
    ASSERT_FALSE(l.Err) << l.Err.Text();
    auto again = MarshalCanonical(*l.File);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, testing::Golden(name));
  }
}

}  // namespace
}  // namespace vorlane::lockfile
