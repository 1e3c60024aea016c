#include "internal/sourcewalk/sourcewalk.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/pathscope/scratch_test.h"

namespace vorlane::sourcewalk {
namespace {

using pathscope::testing::Scratch;
using types::IgnoreRule;

std::string messageOf(const Error& err) {
  const auto* record = As<errors::CompilerError>(err);
  return record == nullptr ? err.Text() : record->Message();
}

std::string linkMessage(std::string_view shown) {
  return "a symbolic link sits among the files an entity carries (" + std::string(shown) +
         "). remediation: replace the link with a copy of what it points to, placed inside the entity's own "
         "directory. A link met inside a source directory can instead be left out with a line in the .vorlaneignore "
         "beside the entity, which takes effect when the entity is pinned again. A link is refused rather than "
         "followed because the bytes it points to would travel under the link's name, from wherever it points";
}

TEST(SourceWalkTest, WithoutRulesEverythingIsListedAndLinksAreRefused) {
  Scratch s;
  s.file("root/b.yaml");
  s.file("root/a/z.txt");
  s.file("root/a.yaml");
  Scope scope = NewScope(s.root, {});
  EXPECT_FALSE(scope.Excluded(s.at("root/a.yaml"), false));
  auto entries = scope.Entries(s.root);
  ASSERT_TRUE(entries) << entries.error().Text();
  EXPECT_EQ(*entries, (std::vector<Entry>{{"a", true}, {"a.yaml", false}, {"a/z.txt", false}, {"b.yaml", false}}));

  s.link(s.at("outside"), "root/a/out");
  auto refused = scope.Entries(s.root, [](std::string_view p) { return "chart/" + std::string(p); });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrSymbolicLinkInEntityFiles()));
  EXPECT_EQ(errors::ShortCodeOf(refused.error()), "E0309");
  EXPECT_EQ(messageOf(refused.error()), linkMessage("chart/a/out"));
  const auto* record = As<errors::CompilerError>(refused.error());
  EXPECT_EQ(record->Category().String(), "CATALOG_ERROR");
  EXPECT_EQ(record->Source().File, s.at("root/a/out"));
  EXPECT_EQ(messageOf(scope.Files(s.root).error()), linkMessage("a/out"));

  // The walked directory itself being a link is refused too, shown as ".".
  s.link(s.root, "rootlink");
  EXPECT_EQ(messageOf(NewScope(s.at("rootlink"), {}).Entries(s.at("rootlink")).error()), linkMessage("."));
}

TEST(SourceWalkTest, RulesAreBoundToTheirDirectory) {
  Scratch s;
  Scope sub = NewScope(s.root, {{"*.tmp", "sub", "sub/.helmignore"}});
  EXPECT_TRUE(sub.Excluded(s.at("root/sub/a.tmp"), false));
  EXPECT_TRUE(sub.Excluded(s.at("root/sub/deep/a.tmp"), false));
  EXPECT_FALSE(sub.Excluded(s.at("root/a.tmp"), false));
  Scope top = NewScope(s.root, {{"*.tmp", ".", "plugin"}});
  EXPECT_TRUE(top.Excluded(s.at("root/sub/a.tmp"), false));
  EXPECT_TRUE(top.Excluded(s.at("root/a.tmp"), false));
  Scope backslashed = NewScope(s.root, {{"*.tmp", "sub\\deep\\", "x"}});
  EXPECT_TRUE(backslashed.Excluded(s.at("root/sub/deep/a.tmp"), false));
  EXPECT_FALSE(backslashed.Excluded(s.at("root/sub/a.tmp"), false));

  // The root itself and paths outside it are never excluded.
  Scope all = NewScope(s.root, {{"*", ".", "plugin"}});
  EXPECT_FALSE(all.Excluded(s.root, true));
  EXPECT_FALSE(all.Excluded(s.at("outside/a"), false));
  EXPECT_FALSE(all.Excluded(s.at("root/../outside/a"), false));
  EXPECT_FALSE(all.Excluded("relative/path", false));
  EXPECT_TRUE(all.Excluded(s.at("root/a"), false));
}

TEST(SourceWalkTest, ExcludedDirectoriesAndLinksAreLeftOut) {
  Scratch s;
  s.file("root/build/keep");
  s.file("root/build/out.o");
  s.file("root/src/a.yaml");
  s.file("root/src/a.tmp");
  s.link(s.outside, "root/src/cache");
  s.link(s.at("outside/f"), "root/src/dangling.lnk");
  Scope scope = NewScope(s.root, {{"build/", ".", "plugin"},
                                  {"!build/keep", ".", ".vorlaneignore"},
                                  {"*.tmp", ".", ".vorlaneignore"},
                                  {"cache/", "src", "src/.helmignore"},
                                  {"*.lnk", ".", ".vorlaneignore"}});
  auto entries = scope.Entries(s.root);
  ASSERT_TRUE(entries) << entries.error().Text();
  EXPECT_EQ(*entries, (std::vector<Entry>{{"src", true}, {"src/a.yaml", false}}));
  // Files are named from the scope's root, also when a directory below it is walked.
  auto files = scope.Files(s.at("root/src"));
  ASSERT_TRUE(files) << files.error().Text();
  EXPECT_EQ(*files, (std::vector<std::string>{"src/a.yaml"}));
  auto under = scope.Entries(s.at("root/src"));
  ASSERT_TRUE(under);
  EXPECT_EQ(*under, (std::vector<Entry>{{"a.yaml", false}}));
}

TEST(SourceWalkTest, RefuseLink) {
  Scratch s;
  s.file("root/f");
  s.link("f", "root/l");
  EXPECT_FALSE(RefuseLink(s.at("root/f"), "f"));
  EXPECT_FALSE(RefuseLink(s.at("root/missing"), "missing"));
  EXPECT_EQ(messageOf(RefuseLink(s.at("root/l"), "l")), linkMessage("l"));
}

Result<std::vector<std::string>> linesOf(std::string_view text, size_t chunk = 7) {
  size_t at = 0;
  return PatternLines([&](std::span<char> buf) -> Result<size_t> {
    size_t n = std::min({chunk, buf.size(), text.size() - at});
    std::copy_n(text.data() + at, n, buf.data());
    at += n;
    return n;
  });
}

TEST(SourceWalkTest, PatternLines) {
  EXPECT_EQ(linesOf("# only comments\n\n   \n\t\n  #x\n"), std::vector<std::string>());
  EXPECT_EQ(linesOf("build/  \r\n*.tmp\r\n!keep.tmp\n last"),
            (std::vector<std::string>{"build/  ", "*.tmp", "!keep.tmp", " last"}));
  EXPECT_EQ(linesOf(""), std::vector<std::string>());
  EXPECT_EQ(linesOf(std::string(65535, 'a') + "\nb"), (std::vector<std::string>{std::string(65535, 'a'), "b"}));
  auto tooLong = linesOf(std::string(70000, 'a'), 4096);
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().Text(), "bufio.Scanner: token too long");
  auto failing = PatternLines([](std::span<char>) -> Result<size_t> { return std::unexpected(New("disk on fire")); });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().Text(), "disk on fire");
}

TEST(SourceWalkTest, ComposeOrdersPluginFoundThenRootRules) {
  Scratch s;
  s.file("root/.vorlaneignore", "# the entity's own\n!keep.tmp\nchart/skipped/\n");
  s.file("root/chart/.helmignore", "*.bak\n");
  s.file("root/chart/a/.helmignore", "!x.bak\n");
  s.file("root/chart/b/.helmignore", "b-only\n");
  s.file("root/chart/skipped/.helmignore", "never-read\n");
  s.file("root/chart/sub/keep.tmp");
  s.dir("outside/linked");
  s.file("outside/linked/.helmignore", "from-a-link\n");
  s.link(s.at("outside/linked"), "root/chart/linked");
  abi::SourceIgnore plugin{{".git/", "*.tmp"}, {".helmignore", ".missingignore"}};
  auto rules = Compose(s.root, s.at("root/chart"), &plugin);
  ASSERT_TRUE(rules) << rules.error().Text();
  EXPECT_EQ(*rules, (std::vector<IgnoreRule>{
                        {".git/", "chart", "plugin"},
                        {"*.tmp", "chart", "plugin"},
                        {"*.bak", "chart", "chart/.helmignore"},
                        {"!x.bak", "chart/a", "chart/a/.helmignore"},
                        {"b-only", "chart/b", "chart/b/.helmignore"},
                        {"!keep.tmp", ".", ".vorlaneignore"},
                        {"chart/skipped/", ".", ".vorlaneignore"},
                    }));
  // The entity's own file comes last and re-includes what the plug-in excluded.
  Scope scope = NewScope(s.root, *rules);
  EXPECT_FALSE(scope.Excluded(s.at("root/chart/sub/keep.tmp"), false));
  EXPECT_TRUE(scope.Excluded(s.at("root/chart/sub/other.tmp"), false));
  EXPECT_FALSE(scope.Excluded(s.at("root/chart/a/x.bak"), false));
  EXPECT_TRUE(scope.Excluded(s.at("root/chart/b/x.bak"), false));
}

TEST(SourceWalkTest, ComposeEdges) {
  Scratch s;
  abi::SourceIgnore plugin{{"*.tmp"}, {}};
  // The source directory is the root, lies outside it, or is missing (then only the plug-in's and the
  // root's rules apply).
  for (std::string source : {s.root, s.outside}) {
    auto rules = Compose(s.root, source, &plugin);
    ASSERT_TRUE(rules) << source;
    EXPECT_EQ(*rules, (std::vector<IgnoreRule>{{"*.tmp", ".", "plugin"}})) << source;
  }
  s.file("root/.vorlaneignore", "own\n");
  abi::SourceIgnore withFiles{{"*.tmp"}, {".helmignore"}};
  auto missing = Compose(s.root, s.at("root/missing"), &withFiles);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, (std::vector<IgnoreRule>{{"*.tmp", "missing", "plugin"}, {"own", ".", ".vorlaneignore"}}));
  ASSERT_FALSE(os::Remove(s.at("root/.vorlaneignore")));
  auto none = Compose(s.root, s.root, nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // An ignore file that is a directory gives no rules; one that is a link is refused.
  s.dir("root/.vorlaneignore");
  EXPECT_TRUE(Compose(s.root, s.root, nullptr)->empty());
  ASSERT_FALSE(os::RemoveAll(s.at("root/.vorlaneignore")));
  s.file("outside/ignore", "*\n");
  s.link(s.at("outside/ignore"), "root/.vorlaneignore");
  auto refused = Compose(s.root, s.root, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(messageOf(refused.error()), linkMessage(".vorlaneignore"));

  ASSERT_FALSE(os::Remove(s.at("root/.vorlaneignore")));
  s.file("outside/h", "x\n");
  s.dir("root/src");
  s.link(s.at("outside/h"), "root/src/.helmignore");
  abi::SourceIgnore helm{{}, {".helmignore"}};
  auto nested = Compose(s.root, s.at("root/src"), &helm);
  ASSERT_FALSE(nested);
  EXPECT_EQ(messageOf(nested.error()), linkMessage("src/.helmignore"));
}

}  // namespace
}  // namespace vorlane::sourcewalk
