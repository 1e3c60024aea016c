// Our gitignore matcher against Debian's git: for each table case, a real work tree holds the
// ignore files and every path of a fixed universe, and `git check-ignore --no-index` names the
// ignored ones. Known departures: none.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "internal/sourcewalk/gitignore.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::sourcewalk::gitignore {
namespace {

struct Path {
  std::string path;
  bool dir;
};

// Directories before what they hold.
const std::vector<Path>& universe() {
  static const std::vector<Path> paths = [] {
    std::vector<Path> p;
    for (std::string_view d : {"a", "a/b", "a/b/c", "a/x", "build", "doc", "doc/sub", "sub", "sub/deep", "x", "x/m",
                               "x/m/y", "foo", "bar", "bar/foo", "abc", "abc/d", "dir.d", "logs", "logs/old", "tmp",
                               "sub/tmp", "Mixed"}) {
      p.push_back({std::string(d), true});
    }
    for (std::string_view f :
         {"a.log", "keep.log", "a/b.log", "a/b/c/d.log", "a/b/c/keep.log", "build/keep", "build/out.o", "doc/a.txt",
          "doc/sub/b.txt", "doc/c.md", "root-only", "a/root-only", "foo/f", "bar/foo/g", "bar/foo.txt", "abc/d/e",
          "abc/top", "#hash", "!bang", "trailing ", "trailing", "ax", "bx", "dx", "ay", "qz", "zz", "m.o", "m.a", "m.c",
          "1num", "x/m/y/z", "x/y", "a/x/y", "sub/a.tmp", "sub/keep.tmp", "sub/deep/b.tmp", "a.tmp", "keep.tmp",
          "dir.d/f", "file.d", "logs/old/1.log", "logs/current.log", "tmp/t", "sub/tmp/t", "Mixed/Case.TXT", "star*",
          "q?", "br[ack]et", "back\\slash", "a/x/b", "foo.txt", "x.y.z"}) {
      p.push_back({std::string(f), false});
    }
    return p;
  }();
  return paths;
}

struct Case {
  std::string name;
  std::map<std::string, std::string> ignoreFiles;  // slash path -> content
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"names at any depth", {{".gitignore", "*.log\n!keep.log\nfoo\n"}}},
      {"directory only", {{".gitignore", "build/\nfile.d/\ndir.d/\nfoo/\n"}}},
      {"anchored and middle slashes", {{".gitignore", "/root-only\ndoc/*.txt\nx/y\n/abc/d\n"}}},
      {"double stars", {{".gitignore", "**/foo\nabc/**\na/**/d.log\nx/**/y\n"}}},
      {"stars that are not double stars", {{".gitignore", "a**x\n**.log\nx/m**\n"}}},
      {"trailing double star and empty middle", {{".gitignore", "logs/**\n!logs/current.log\n"}}},
      {"star does not cross a slash", {{".gitignore", "a/*\n!a/b\na/b/*\n!a/b/c\n"}}},
      {"excluded directory hides re-includes", {{".gitignore", "build/\n!build/keep\nlogs\n!logs/current.log\n"}}},
      {"re-include through the children", {{".gitignore", "build/*\n!build/keep\n"}}},
      {"escapes", {{".gitignore", "\\#hash\n\\!bang\ntrailing\\ \nstar\\*\nq\\?\nbr\\[ack]et\n"}}},
      {"comments and blanks", {{".gitignore", "# a comment\n\n   \n#hash\n !bang\n"}}},
      {"trailing spaces are dropped", {{".gitignore", "trailing   \nzz \n"}}},
      {"bracket expressions", {{".gitignore", "[a-b]x\n[!a]y\n[^d]x\n*.[oa]\n[[:digit:]]*\n[]q]z\n[a-]y\n"}}},
      {"question marks", {{".gitignore", "?z\nq?\n?/?\n"}}},
      {"classes and case", {{".gitignore", "Mixed/*.[[:upper:]]XT\n[[:lower:]][[:lower:]]\n"}}},
      {"negation of a whole pattern set", {{".gitignore", "*\n!*/\n!*.txt\n"}}},
      {"everything", {{".gitignore", "**\n"}}},
      {"nested ignore files",
       {{".gitignore", "*.tmp\ntmp/\n"}, {"sub/.gitignore", "!keep.tmp\n/tmp\ndeep/\n"}, {"doc/.gitignore", "*\n!*.md\n"}}},
      {"nested files in excluded directories are never read",
       {{".gitignore", "sub/\n"}, {"sub/.gitignore", "!*\n"}}},
      {"deeper files override higher ones",
       {{".gitignore", "!*.log\n"}, {"a/.gitignore", "*.log\n"}, {"a/b/.gitignore", "!c/keep.log\n"}}},
      {"anchored patterns in nested files", {{"a/.gitignore", "/b.log\nx/*\n"}, {"x/.gitignore", "m/y/\n"}}},
      {"dots and extensions", {{".gitignore", "*.y.*\n.*\nx.*\n"}}},
      {"odd patterns", {{".gitignore", "/\n!\n**/\n/**/doc/*.md\n***\na/b/c/\n"}}},
      {"unterminated sets match nothing", {{".gitignore", "[ab\nfoo[\n*[[:nope:]]\n"}}},
      {"backslash in names", {{".gitignore", "back\\\\slash\n"}}},
  };
  return all;
}

std::vector<std::string> componentsOf(std::string_view p) { return strings::Split(p, "/"); }

class GitIgnoreOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLANE_REQUIRE_PEER(os::LookPath("git"), "git", testsupport::FromDebian("git"));
  }
};

TEST_F(GitIgnoreOracleTest, AgreesWithGitCheckIgnore) {
  for (const Case& c : cases()) {
    auto tmp = os::MkdirTemp("", "vorlane-gitignore-*");
    ASSERT_TRUE(tmp);
    const std::string dir = *tmp;
    auto run = [&](std::vector<std::string> args, std::string input) {
      os::Command cmd{"git", std::move(args), dir, std::nullopt, std::move(input)};
      return os::Run(os::Background(), cmd);
    };
    ASSERT_TRUE(run({"init", "-q"}, ""));
    for (const Path& p : universe()) {
      std::string at = os::filepath::Join({dir, p.path});
      if (p.dir) {
        ASSERT_FALSE(os::MkdirAll(at, 0755));
      } else {
        ASSERT_FALSE(os::WriteFile(at, "x", 0644));
      }
    }
    // Shallow files first, so that a deeper file's patterns come later and override.
    std::vector<std::pair<std::string, std::string>> files(c.ignoreFiles.begin(), c.ignoreFiles.end());
    std::stable_sort(files.begin(), files.end(), [](const auto& x, const auto& y) {
      return std::count(x.first.begin(), x.first.end(), '/') < std::count(y.first.begin(), y.first.end(), '/');
    });
    std::vector<Pattern> patterns;
    for (const auto& [file, content] : files) {
      ASSERT_FALSE(os::WriteFile(os::filepath::Join({dir, file}), content, 0644));
      std::string within = os::path::Dir(file);
      std::vector<std::string> domain = within == "." ? std::vector<std::string>() : componentsOf(within);
      std::vector<std::string> lines = strings::Split(content, "\n");
      for (const std::string& line : lines) patterns.push_back(Pattern::Parse(line, domain));
    }
    Matcher m(std::move(patterns));

    std::string input;
    for (const Path& p : universe()) input += p.path + '\0';
    auto out = run({"check-ignore", "--no-index", "--stdin", "-z"}, input);
    std::string ignoredText;
    if (out) {
      ignoredText = out->Stdout;
    } else {
      const auto* exit = As<os::ExitError>(out.error());
      ASSERT_TRUE(exit != nullptr && exit->Result.ExitCode == 1) << c.name << ": " << out.error().Text();
      ignoredText = exit->Result.Stdout;
    }
    std::set<std::string> ignored;
    for (const std::string& p : strings::Split(ignoredText, std::string_view("\0", 1))) {
      if (!p.empty()) ignored.insert(p);
    }
    for (const Path& p : universe()) {
      EXPECT_EQ(m.Match(componentsOf(p.path), p.dir), ignored.contains(p.path))
          << c.name << ": " << p.path << (p.dir ? "/" : "");
    }
    ASSERT_FALSE(os::RemoveAll(dir));
  }
}

}  // namespace
}  // namespace vorlane::sourcewalk::gitignore
