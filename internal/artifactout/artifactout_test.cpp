#include "internal/artifactout/artifactout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "internal/windowshost/windowshost.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/writescope/writescope.h"

namespace vorlane::artifactout {
namespace {

using pathscope::testing::Scratch;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class StringWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    text += data;
    return nullptr;
  }
  std::string text;
};

// Every refused set leaves the disk as it was, in the root and around it.
TEST(ArtifactOutTest, RefusedSetsChangeNothing) {
  struct {
    std::string name;
    std::string want;  // the error text
  } cases[] = {
      {"", "empty artifact path"},
      {"../x", "invalid artifact path \"../x\" (path escapes the output root)"},
      {"/etc/x", "invalid artifact path \"/etc/x\" (path escapes the output root)"},
      {"a/../../x", "invalid artifact path \"a/../../x\" (path escapes the output root)"},
      {"a\\..\\..\\x", "invalid artifact path \"a\\\\..\\\\..\\\\x\" (path escapes the output root)"},
      {"..", "invalid artifact path \"..\" (path escapes the output root)"},
      {std::string("a\0b", 3), "invalid artifact path \"a\\x00b\" (a path holds no NUL byte)"},
      {".", "invalid artifact path \".\" (names the output directory itself)"},
      {"a/..", "invalid artifact path \"a/..\" (names the output directory itself)"},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.file("root/dist/boundaries/old.yaml");
    s.file("root/dist/kept.yaml");
    const auto before = s.everything();
    ArtifactSet set = {{"a.yaml", bytes("a")}, {c.name, bytes("bad")}, {"z.yaml", bytes("z")}};
    auto written = WriteBuildOutput(s.root, s.at("root/dist"), set);
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().Text(), c.want);
    EXPECT_EQ(CheckBuildOutput(s.root, s.at("root/dist"), set).Text(), c.want);
    EXPECT_EQ(ReplaceAll(s.root, s.at("root/dist"), set).Text(), c.want);
    EXPECT_EQ(ReplaceNamed(s.root, s.at("root/dist"), set, [](std::string_view) { return true; }).Text(), c.want);
    StringWriter report;
    EXPECT_EQ(WriteDryRunReport(report, s.at("root/dist"), set).Text(), c.want);
    EXPECT_EQ(report.text, "");
    EXPECT_EQ(s.everything(), before) << c.name;
  }
}

// Links that would carry a write or a removal out of the root are refused before anything changes.
TEST(ArtifactOutTest, LinksOutOfTheRootChangeNothing) {
  struct {
    std::string link;    // beneath the root, leading to the outside directory
    std::string artifact;
  } cases[] = {
      {"dist/charts", "charts/x.yaml"},     // a directory the set writes into
      {"dist/boundaries", "a.yaml"},        // the directory every build removes
      {"dist", "a.yaml"},                   // the output directory itself
      {"dist/a.yaml", "a.yaml"},            // the file itself, leading to an existing file outside
  };
  for (const auto& c : cases) {
    Scratch s;
    s.file("outside/a.yaml", "precious");
    s.dir("root/dist");
    if (c.link == "dist") {
      ASSERT_FALSE(os::RemoveAll(s.at("root/dist")));
    }
    s.link(c.link == "dist/a.yaml" ? s.at("outside/a.yaml") : s.outside, "root/" + c.link);
    const auto around = s.around();
    const auto before = s.everything();
    ArtifactSet set = {{c.artifact, bytes("new")}};
    auto written = WriteBuildOutput(s.root, s.at("root/dist"), set);
    ASSERT_FALSE(written) << c.link;
    EXPECT_TRUE(Is(written.error(), writescope::ErrWriteLeadsOutOfWorkspace())) << written.error().Text();
    EXPECT_EQ(s.everything(), before) << c.link;
    if (c.link != "dist/boundaries") {  // removing the whole directory removes that link itself
      EXPECT_TRUE(Is(ReplaceAll(s.root, s.at("root/dist"), set), writescope::ErrWriteLeadsOutOfWorkspace()));
      EXPECT_EQ(s.everything(), before) << c.link;
    }
    EXPECT_EQ(s.around(), around);
  }
}

TEST(ArtifactOutTest, WindowsNamesAreRefusedBeforeAnythingChanges) {
  Scratch s;
  s.file("root/dist/boundaries/old.yaml");
  const auto before = s.everything();
  windowshost::testing::Flavour windows(true);
  auto written = WriteBuildOutput(s.root, s.at("root/dist"), {{"a.yaml", bytes("a")}, {"charts/aux.yaml", bytes("")}});
  ASSERT_FALSE(written);
  EXPECT_TRUE(Is(written.error(), pathscope::ErrNameWindowsCannotHold())) << written.error().Text();
  EXPECT_EQ(s.everything(), before);
}

TEST(ArtifactOutTest, OverlongNamesFailWithoutLeavingTheRoot) {
  Scratch s;
  const auto around = s.around();
  auto written = WriteBuildOutput(s.root, s.at("root/dist"), {{std::string(300, 'n'), bytes("x")}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().Text().find("file name too long"), std::string::npos) << written.error().Text();
  EXPECT_EQ(s.around(), around);
}

TEST(ArtifactOutTest, WritesTheSetAndReportsFilesLeftBeside) {
  Scratch s;
  s.file("root/dist/a/old.yaml");
  s.file("root/dist/stale.txt");
  s.file("root/dist/c/other.yaml");
  s.file("root/dist/boundaries/x/gone.yaml");
  const auto around = s.around();
  auto written = WriteBuildOutput(s.root, s.at("root/dist"), {{"a/new.yaml", bytes("new: 1\n")}});
  ASSERT_TRUE(written) << written.error().Text();
  EXPECT_EQ(*written, (std::vector<std::string>{"a/old.yaml", "stale.txt"}));
  EXPECT_EQ(os::ReadTextFile(s.at("root/dist/a/new.yaml")), "new: 1\n");
  EXPECT_FALSE(os::Stat(s.at("root/dist/boundaries")));
  EXPECT_EQ(os::Stat(s.at("root/dist/a/new.yaml"))->Perm & 0777, 0644u & ~umask(umask(0)));
  EXPECT_EQ(s.around(), around);
  EXPECT_EQ(UnwrittenAdvisory(*written),
            "the output directory holds 2 file(s) this build did not write, in directories it wrote into; nothing "
            "was removed, so they sit beside this build's output: \"a/old.yaml\", \"stale.txt\"");
  EXPECT_EQ(UnwrittenAdvisory({}), "");

  // Rewriting replaces the file; a deeper file reports only the directories on its way up.
  s.file("root/dist/a/b/c/side.txt");
  written = WriteBuildOutput(s.root, s.at("root/dist"), {{"a/b/c/d.yaml", bytes("d")}, {"a/new.yaml", bytes("")}});
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (std::vector<std::string>{"a/b/c/side.txt", "a/old.yaml", "stale.txt"}));
  EXPECT_EQ(os::ReadTextFile(s.at("root/dist/a/new.yaml")), "");
}

TEST(ArtifactOutTest, AnEmptySetOnlyClearsTheBoundaries) {
  Scratch s;
  s.file("root/dist/boundaries/b.yaml");
  s.file("root/dist/keep.yaml");
  auto written = WriteBuildOutput(s.root, s.at("root/dist"), {});
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->empty());
  EXPECT_FALSE(os::Stat(s.at("root/dist/boundaries")));
  EXPECT_TRUE(os::Stat(s.at("root/dist/keep.yaml")));
  EXPECT_EQ(DefaultOutputDirIn(s.root), s.at("root/dist"));
}

TEST(ArtifactOutTest, DryRunReport) {
  StringWriter w;
  ASSERT_FALSE(WriteDryRunReport(w, "/w/dist", {{"x.yaml", bytes("abc")}, {"e.yaml", bytes("")}, {"n.txt", bytes("n\n")}}));
  EXPECT_EQ(w.text, "==> /w/dist/e.yaml <==\n\n==> /w/dist/n.txt <==\nn\n\n==> /w/dist/x.yaml <==\nabc\n\n");
  windowshost::testing::Flavour windows(true);
  StringWriter win;
  ASSERT_FALSE(WriteDryRunReport(win, "C:\\w\\dist", {{"x.yaml", bytes("abc")}}));
  EXPECT_EQ(win.text, "==> C:\\w\\dist\\x.yaml <==\nabc\n\n");
}

TEST(ArtifactOutTest, ReplaceAllAndReplaceNamed) {
  Scratch s;
  s.file("root/trace/old/a.json");
  s.file("root/trace/b.json");
  ASSERT_FALSE(ReplaceAll(s.root, s.at("root/trace"), {{"n/c.json", bytes("c")}}));
  EXPECT_FALSE(os::Stat(s.at("root/trace/old")));
  EXPECT_FALSE(os::Stat(s.at("root/trace/b.json")));
  EXPECT_EQ(os::ReadTextFile(s.at("root/trace/n/c.json")), "c");

  s.file("root/policy/a.input.json");
  s.file("root/policy/b.other");
  s.dir("root/policy/sub.input.json");
  auto inputs = [](std::string_view name) { return name.ends_with(".input.json"); };
  ASSERT_FALSE(ReplaceNamed(s.root, s.at("root/policy"), {{"c.input.json", bytes("c")}}, inputs));
  EXPECT_FALSE(os::Stat(s.at("root/policy/a.input.json")));
  EXPECT_TRUE(os::Stat(s.at("root/policy/b.other")));
  EXPECT_TRUE(os::Stat(s.at("root/policy/sub.input.json")));
  EXPECT_EQ(os::ReadTextFile(s.at("root/policy/c.input.json")), "c");

  ASSERT_FALSE(ReplaceNamed(s.root, s.at("root/fresh/dir"), {{"x", bytes("x")}}, inputs));
  EXPECT_EQ(os::ReadTextFile(s.at("root/fresh/dir/x")), "x");

  // A file to be removed that leads outside is refused before anything is removed.
  s.file("outside/keep.input.json", "precious");
  s.link(s.at("outside/keep.input.json"), "root/policy/z.input.json");
  s.file("root/policy/d.input.json");
  const auto before = s.everything();
  EXPECT_TRUE(Is(ReplaceNamed(s.root, s.at("root/policy"), {}, inputs), writescope::ErrWriteLeadsOutOfWorkspace()));
  EXPECT_EQ(s.everything(), before);
}

// A hard link planted where an owned file goes shares its content with a file outside: every
// writer replaces the link with a file of its own and leaves the outside file as it was.
TEST(ArtifactOutTest, PlantedHardLinksAreReplacedNotWrittenThrough) {
  const std::function<Error(const Scratch&, const ArtifactSet&)> writers[] = {
      [](const Scratch& s, const ArtifactSet& set) {
        auto w = WriteBuildOutput(s.root, s.at("root/dist"), set);
        return w ? Error() : w.error();
      },
      [](const Scratch& s, const ArtifactSet& set) {
        return ReplaceNamed(s.root, s.at("root/dist"), set, [](std::string_view) { return false; });
      },
  };
  for (const auto& write : writers) {
    Scratch s;
    s.file("outside/a.yaml", "precious");
    s.dir("root/dist/charts");
    ASSERT_EQ(::link(s.at("outside/a.yaml").c_str(), s.at("root/dist/a.yaml").c_str()), 0);
    ASSERT_EQ(::link(s.at("outside/a.yaml").c_str(), s.at("root/dist/charts/b.yaml").c_str()), 0);
    ASSERT_FALSE(write(s, {{"a.yaml", bytes("new a")}, {"charts/b.yaml", bytes("new b")}}));
    EXPECT_EQ(os::ReadTextFile(s.at("outside/a.yaml")), "precious");
    EXPECT_EQ(os::ReadTextFile(s.at("root/dist/a.yaml")), "new a");
    EXPECT_EQ(os::ReadTextFile(s.at("root/dist/charts/b.yaml")), "new b");
    // Nothing is left of the temporary files.
    auto entries = os::ReadDir(s.at("root/dist"));
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const auto& e : *entries) names.push_back(e.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.yaml", "charts"}));
  }
}

// Removing a directory whole that is the root, or holds it, would empty the workspace: refused
// before anything changes, also when the directory is named through a link.
TEST(ArtifactOutTest, TheRootAndWhatHoldsItAreNeverCleared) {
  struct {
    std::string name;
    std::string directory;  // relative to the scratch base; "@root" is the root itself
  } cases[] = {
      {"the root", "root"},
      {"the root, not clean", "root/./dist/.."},
      {"the directory holding the root", "."},
      {"a link to the root", "root/self"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.file("root/entity.yaml", "kept");
    s.file("root/dist/old.yaml", "old");
    s.link(s.root, "root/self");
    const auto before = s.everything();
    Error err = ReplaceAll(s.root, s.at(c.directory), {{"a.yaml", bytes("a")}});
    ASSERT_TRUE(err);
    EXPECT_NE(err.Text().find("refused, the directory is or holds the root " + s.root), std::string::npos) << err.Text();
    EXPECT_EQ(s.everything(), before);
  }

  // The boundaries directory a build removes is held to the same rule.
  Scratch s;
  s.dir("ws/boundaries");
  s.file("ws/boundaries/entity.yaml", "kept");
  const auto before = s.everything();
  auto written = WriteBuildOutput(s.at("ws/boundaries"), s.at("ws"), {});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Text(), "clean " + s.at("ws/boundaries") + ": refused, the directory is or holds the root " +
                                        s.at("ws/boundaries"));
  EXPECT_EQ(s.everything(), before);
}

class FailingWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    if (++calls > okCalls) return New("disk full");
    text += data;
    return nullptr;
  }
  int calls = 0, okCalls = 0;
  std::string text;
};

TEST(ArtifactOutTest, DryRunReportReturnsTheWritersFailure) {
  for (int ok : {0, 1}) {
    FailingWriter w;
    w.okCalls = ok;
    Error err = WriteDryRunReport(w, "/w/dist", {{"a.yaml", bytes("a")}, {"b.yaml", bytes("b")}, {"c.yaml", bytes("c")}});
    EXPECT_EQ(err.Text(), "disk full");
    EXPECT_EQ(w.calls, ok + 1);  // the first failure ends the report
    EXPECT_EQ(w.text, ok == 0 ? "" : "==> /w/dist/a.yaml <==\na\n\n");
  }
}

}  // namespace
}  // namespace vorlane::artifactout
