#pragma once

// The values the catalog reads of a resolved workspace hand out: a search stack with its refusal,
// a whole-catalog pass, and the reach of one Release.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

// A list of catalog directories and the first refusal met while building it; the list is
// complete either way.
struct CatalogDirList {
  std::vector<std::string> Dirs;
  Error Refusal;
};

// One run of whole-catalog validation or lint: the Releases that read the same stack.
struct CatalogPass {
  std::vector<std::string> Releases;  // as the candidate lister gave them; empty for the workspace-wide pass
  std::vector<std::string> Dirs;      // the search stack
  std::vector<std::string> Named;     // the stack without the conventional folder
  bool NamesReleases() const { return !Releases.empty(); }
  friend bool operator==(const CatalogPass&, const CatalogPass&) = default;
};

class ResolvedWorkspace;

// What a tool working for one Release may offer: documents inside that Release's own catalog
// directories and documents outside every catalog directory. The zero value holds every path.
// Holds reads no file system, so a reach is built once and asked many times.
class ReleaseReach {
 public:
  ReleaseReach() = default;
  // path is absolute or relative to the workspace root.
  bool Holds(std::string_view path) const;

 private:
  friend class ResolvedWorkspace;
  std::string root_;
  bool narrowed_ = false;
  std::vector<std::string> reached_;
  std::vector<std::string> catalogs_;
};

}  // namespace vorlane::workspaceconfig
