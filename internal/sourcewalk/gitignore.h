#pragma once

// Our own matcher of patterns in the syntax of .gitignore files, with git's semantics: each
// pattern is bound to the directory its file sits in (given as path components), the last pattern
// that matches a path decides ("!" re-includes), and a path inside an excluded directory is
// excluded whatever later patterns say, since git never looks inside such a directory.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::sourcewalk::gitignore {

enum class Verdict { kNone, kExclude, kInclude };

class Pattern {
 public:
  // One line of an ignore file, bound beneath domain. Unescaped trailing spaces are dropped; a
  // blank line or a comment matches nothing.
  static Pattern Parse(std::string_view line, std::vector<std::string> domain);

  // What this pattern says of the path (components from the root), or kNone when it does not
  // match it.
  Verdict Match(std::span<const std::string> path, bool isDir) const;

 private:
  std::vector<std::string> domain_;
  std::string glob_;
  bool empty_ = true;
  bool negated_ = false;
  bool dirOnly_ = false;
  bool basename_ = false;  // no slash but a trailing one: matches a name at any depth
};

class Matcher {
 public:
  explicit Matcher(std::vector<Pattern> patterns) : patterns_(std::move(patterns)) {}
  // Whether the path is excluded.
  bool Match(std::span<const std::string> path, bool isDir) const;

 private:
  Verdict last(std::span<const std::string> path, bool isDir) const;
  std::vector<Pattern> patterns_;
};

// Git's wildcard matching: "*", "?", bracket expressions with ranges, "!" or "^" negation and
// [:class:] names, backslash escapes; with pathname set, "*" and "?" do not cross "/" and "**"
// between slashes spans directories.
bool WildMatch(std::string_view pattern, std::string_view text, bool pathname);

}  // namespace vorlane::sourcewalk::gitignore
