#pragma once

// The CI overlay, .vorlane-config-append-ci.yaml: a file of the configuration's own format that a
// CI system may drop into any directory of the cascade. It may only add: its lists join the
// composed lists, a true signing.required switches signing on and its kinds join the kinds. Every
// key it cannot honour is ignored with a warning, never an error.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/workspaceconfig/catalogdirs.h"
#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/importers.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

inline constexpr std::string_view kCIOverlayFileName = ".vorlane-config-append-ci.yaml";

// What one contributing file adds to the composed lists.
struct appendSlices {
  std::vector<std::string> CatalogDirs;
  std::vector<PluginRef> Governance;
  std::vector<PluginRef> Linter;
  std::vector<PluginRef> Importer;
  std::vector<PluginRef> Providers;
  std::vector<CLIPluginRef> CLI;
  types::OrderedMap<ReleaseCatalogConfig> Releases;  // always empty for an overlay
  friend bool operator==(const appendSlices&, const appendSlices&) = default;
};

// Relative paths of the additions against the declaring file's directory: catalog directories,
// and on governance, linter and importer entries a uri that is a path, and each with.sources entry.
void resolveAppendPaths(appendSlices& adds, std::string_view dir);

// Any layer that requires signing switches it on for good; kinds gather in first-seen order.
struct signingAccumulator {
  bool required = false;
  std::vector<std::string> kinds;
  std::set<std::string> seen;
  void add(const SigningConfig& s);
};

// What the cascade gathers while one resolution reads its layers.
struct cascadeLayers {
  std::vector<appendSlices> additions;  // one per contributing file, in layer order
  signingAccumulator signing;
  std::vector<std::string> files;  // the contributing layers
  int64_t configFiles = 0;
  std::vector<std::string> warnings;
  catalogDirEntries catalogDirs;
  importerEntries importers;
};

struct ciOverlay {
  Config config;                     // the overlay over the built-in defaults
  std::vector<std::string> ignored;  // its key paths that cannot be honoured
};

// Reads and judges one overlay as a configuration file is judged, then checks its signing kinds.
Result<ciOverlay> loadCIOverlay(const std::string& path);
// The overlay's additions: each plain list followed by its companion.
appendSlices foldCIAdditive(const Config& overlay);
// Reads the overlay at path (admitted and existing) and folds it into layers: its provenance, its
// additions after those already gathered, its signing stance, its path among the files and one
// warning per ignored key. Nothing is folded when the overlay is refused.
Error applyCIOverlay(cascadeLayers& layers, const std::string& path);

// The ignored key paths, grouped by top-level key in byte order, each group in byte order.
std::vector<std::string> ciNonAdditiveKeys(std::string_view bytes);
std::vector<std::string> ciNonAdditiveKeysIn(const types::Any& top);
std::vector<std::string> ignoredSubKeys(std::string_view prefix, const types::Any& value,
                                        const std::set<std::string, std::less<>>& allowed);
std::vector<std::string> ignoredLintKeys(const types::Any& value);
std::string ciIgnoredKeyWarning(std::string_view path, std::string_view key);

}  // namespace vorlane::workspaceconfig
