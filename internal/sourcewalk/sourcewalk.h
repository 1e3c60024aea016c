#pragma once

// Lists every file an entity carries from its directory, leaving out what ignore rules exclude
// and refusing symbolic links (E0309), so that a publication, a pin, a render or a plug-in sees
// exactly the same set of files. Rules come from a provider plug-in's declared patterns, the
// ignore files it names (read in every directory of its source) and the entity's own
// ".vorlaneignore"; Compose gathers them once, and every later walk builds its scope from them.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sourcewalk/gitignore.h"
#include "pkg/abi/describe.h"
#include "pkg/errors/condition.h"
#include "pkg/types/ignorerule.h"
#include "platform/base/error.h"

namespace vorlane::sourcewalk {

// Registers symbolic-link-in-entity-files (E0309); part of the start-up list.
void Init();

const errors::Identity& ErrSymbolicLinkInEntityFiles();

// The entity's own ignore file, beside its document.
inline constexpr std::string_view kIgnoreFileName = ".vorlaneignore";

struct Entry {
  std::string Path;  // slash-separated, relative to the walked directory
  bool IsDir = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The text shown in errors for a slash path; none shows the path itself.
using Display = std::function<std::string(std::string_view)>;

class Scope {
 public:
  // Whether the path (beneath the root) is excluded; the root itself and paths outside it never
  // are.
  bool Excluded(std::string_view path, bool isDir) const;
  // Every file and directory beneath directory (at or below the root) that the rules keep, sorted
  // by path; an excluded directory is not entered, a link that no rule excludes is refused.
  Result<std::vector<Entry>> Entries(std::string_view directory, const Display& display = nullptr) const;
  // The files of Entries, as slash paths relative to the root, sorted.
  Result<std::vector<std::string>> Files(std::string_view directory, const Display& display = nullptr) const;

 private:
  friend Scope NewScope(std::string_view root, const std::vector<types::IgnoreRule>& rules);
  std::string base_;
  std::shared_ptr<const gitignore::Matcher> matcher_;  // none when there are no rules
};

// Each rule a pattern bound to its Within directory; the last matching rule decides.
Scope NewScope(std::string_view root, const std::vector<types::IgnoreRule>& rules);

// E0309 when path itself is a symbolic link; a path that cannot be examined is not refused.
Error RefuseLink(std::string_view path, std::string_view shownName);

// The plug-in's patterns, then the rules of its ignore files found walking the source directory
// (a directory before its entries, entries in name order, excluded or linked directories not
// entered), then the entity root's ".vorlaneignore": so the entity's own file overrides
// everything and a deeper file a higher one.
Result<std::vector<types::IgnoreRule>> Compose(std::string_view entityRoot, std::string_view sourceDir,
                                               const abi::SourceIgnore* pluginIgnore);

// Reads into buf and answers how many bytes it filled; 0 at the end.
using ReadFunc = std::function<Result<size_t>(std::span<char> buf)>;
// The pattern lines of an ignore file: blank lines and lines opening with "#" (after trimming)
// are skipped, the rest kept as written, less a carriage return before the line feed. A line
// longer than the 65,536-byte line buffer fails.
Result<std::vector<std::string>> PatternLines(const ReadFunc& read);

}  // namespace vorlane::sourcewalk
