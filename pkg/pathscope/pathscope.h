#pragma once

// Does a path stay inside a directory it must not leave? Lexical tests on slash paths (names from
// documents, archives, plug-in outputs and requests), joins that refuse to leave a root, the names
// printed for paths, and the link-aware ResolvesInside on which the write and read guards stand.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/os/fs.h"

namespace vorlane::pathscope {

// Registers name-windows-cannot-hold (E0340); part of the start-up list.
void Init();

const errors::Identity& ErrNameWindowsCannotHold();

// rel joined beneath root, or nothing when rel is absolute, climbs out, or root is empty.
std::optional<std::string> Resolve(std::string_view root, std::string_view rel);
// target as a slash path relative to root, only when it lies strictly beneath root (lexically).
// A relative target is taken as relative to root already.
std::optional<std::string> Relative(std::string_view root, std::string_view target);
// How a path is named in messages: relative to root when beneath it, else absolute, else as is.
std::string ReportedName(std::string_view root, std::string_view path);
// The absolute form of a path a user selected, relative ones taken from base.
std::optional<std::string> ResolveSelected(std::string_view base, std::string_view selected);

// The slash path stays beneath its start, also when backslashes are read as separators.
bool IsLocalSlash(std::string_view p);
// IsLocalSlash, not ".", and already clean.
bool NamesFileBeneath(std::string_view p);

struct Containment {
  std::string Existing;          // the deepest existing ancestor of the target, absolute
  std::string ExistingResolved;  // that, with every link resolved
  // The first path, walking down from where the target's path enters the root, whose resolved
  // form leaves the root; empty when the path never enters the root.
  std::string Link;
  std::string LeadsTo;  // the resolved form of Link
  bool Inside = false;
};

// Whether target, with links resolved as far as the path exists, stays inside root, and if not,
// through which link it leaves. Never fails: a missing path counts through its deepest existing
// ancestor, an unresolvable one as itself.
Containment ResolvesInside(std::string_view root, std::string_view target);

// Both exist and are the same file or directory (links followed).
bool SamePlace(const std::string& first, const std::string& second);

// The place a slash name takes beneath directory: nothing (and no error) when the name is not a
// local slash path; the E0340 refusal on Windows when a segment is one Windows cannot hold.
Result<std::optional<std::string>> PlaceBeneath(std::string_view directory, std::string_view name);

// The absolute form of directory.
Result<std::string> DirectoryPath(std::string_view directory);

// A depth-first walk that does not follow links, except a root given as a link to a directory,
// whose target it walks under the root's own name.
Error WalkDir(const std::string& root, const os::WalkDirFunc& visit);

}  // namespace vorlane::pathscope
