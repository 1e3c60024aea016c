#include "internal/sourcewalk/gitignore.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vorlane::sourcewalk::gitignore {
namespace {

TEST(GitIgnoreTest, WildMatch) {
  struct {
    std::string pattern, text;
    bool pathname, want;
  } cases[] = {
      {"*", "a/b", false, true},       {"*", "a/b", true, false},        {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true}, {"a/**/b", "a/xb", true, false}, {"**", "a/b/c", true, true},
      {"a/**", "a", true, false},      {"a/**", "a/", true, true},       {"[!a]", "/", true, false},
      {"[!a]", "/", false, true},      {"\\*", "*", true, true},         {"\\*", "a", true, false},
      {"x\\", "x", true, false},       {"[a-", "a", true, false},        {"[[:bogus:]]", "a", true, false},
      {"[]]", "]", true, true},        {"[\\]]", "]", true, true},       {"a?c", "a/c", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildMatch(c.pattern, c.text, c.pathname), c.want) << c.pattern << " ~ " << c.text;
  }
}

// Many stars against a long name that never matches end early instead of trying every split.
TEST(GitIgnoreTest, StarsDoNotBacktrackWithoutBound) {
  const std::string text(2000, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WildMatch("*a*a*a*a*a*a*a*a*a*a*b", text, false));
  EXPECT_FALSE(WildMatch("**/*a*a*a*a*a*a*a*a*b", "x/" + text, true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(GitIgnoreTest, PatternsBindToTheirDirectory) {
  Pattern p = Pattern::Parse("*.tmp", {"sub"});
  EXPECT_EQ(p.Match(std::vector<std::string>{"sub", "a.tmp"}, false), Verdict::kExclude);
  EXPECT_EQ(p.Match(std::vector<std::string>{"a.tmp"}, false), Verdict::kNone);
  EXPECT_EQ(p.Match(std::vector<std::string>{"sub"}, true), Verdict::kNone);  // never the directory itself
  EXPECT_EQ(Pattern::Parse("!keep", {}).Match(std::vector<std::string>{"keep"}, false), Verdict::kInclude);
  EXPECT_EQ(Pattern::Parse("d/", {}).Match(std::vector<std::string>{"d"}, false), Verdict::kNone);
  EXPECT_EQ(Pattern::Parse("", {}).Match(std::vector<std::string>{"x"}, false), Verdict::kNone);
}

}  // namespace
}  // namespace vorlane::sourcewalk::gitignore
