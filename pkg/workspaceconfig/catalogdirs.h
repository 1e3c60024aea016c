#pragma once

// Catalog directories: where each configured directory was written, the anchoring and composing of
// workspace.releases, presence of a directory, containment, scope roots, and the words other
// messages use about these settings. The reads of a resolved workspace are its members
// (resolved.h); nothing here writes anything.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

// The setting that holds an entry, for messages: "`catalog_dirs` of the `workspace.releases` entry
// "r.yaml"" for a Release's own list, else the key path in backticks.
std::string setting(const catalogDirEntry& e);
// The entry's 1-based line in its file; 0 when it cannot be told or came from the environment.
int line(const catalogDirEntry& e);

// Where the directories of the composed workspace-wide list were written, gathered while the
// layers are read: the nearest file that writes catalog_dirs gives the base entries, every later
// addition an appended entry.
struct catalogDirEntries {
  std::vector<catalogDirEntry> base;
  std::vector<catalogDirEntry> appended;

  // A configuration file's layer as decoded from it alone (paths as written).
  void fromConfigFile(std::string_view file, const Config& layer);
  // A CI overlay only adds: its catalog_dirs, then its catalog_dirs_append.
  void fromCIOverlay(std::string_view file, const Config& overlay);
  // The environment variable replaced the whole list.
  void fromEnvironment(std::string_view variable, const std::vector<std::string>& composed);
  // The base entries followed by the appended ones, in the composed list's order.
  std::vector<catalogDirEntry> entries() const;
};

enum class Presence : uint8_t { kPresent, kMissing, kDanglingLink, kNotADirectory, kUndetermined };
// A path is present when it is a directory (links followed); a failed existence check other than
// a missing path is undetermined, and accepted like a present one.
Presence presenceOf(const std::string& path);

// Re-keys a freshly loaded file's workspace.releases by the canonical path of each Release file and
// anchors its directories to the file's directory; refuses a key that names nothing, a directory,
// or the same Release as an earlier key.
Error anchorReleaseCatalogs(Config& layer, std::string_view file);
// One layer's per-Release entries over the composed ones: a written catalog_dirs replaces, every
// catalog_dirs_append adds; new keys go to the end.
void foldReleaseCatalogs(types::OrderedMap<ReleaseCatalogConfig>& composed,
                         const types::OrderedMap<ReleaseCatalogConfig>& layer);
// The path with every link resolved, or its clean form when that fails.
std::string canonicalPath(std::string_view path);

// Whether path exists and lies at or inside one of dirs (links resolved); a path that is not a
// directory counts only when a listed item resolves to the path itself.
bool Reaches(const std::vector<std::string>& dirs, std::string_view path);
// The directory inside which reading one catalog directory must stay: the workspace root for the
// conventional folder no named directory reaches, the directory itself when it lies outside the
// root, else the root.
std::string CatalogDirRoot(std::string_view root, std::string_view dir, const std::vector<std::string>& named);
bool isConventionalCatalogDir(std::string_view root, std::string_view dir);

std::string CatalogDirsSettingWords(bool perRelease);
std::string CatalogPassHeading(const std::vector<std::string>& releases, const std::vector<std::string>& dirs);

// A Release as messages name it: relative to the root with forward slashes, or absolute when it
// lies outside the root.
std::string reportedReleaseName(std::string_view root, std::string_view release);
// The YAML files directly in root whose first document declares one of the entity kinds.
int rootEntityDocuments(const std::string& root);

}  // namespace vorlane::workspaceconfig
