#pragma once

// ResolvedWorkspace: the discovered workspace root with the composed configuration and how both
// were arrived at. Only the resolver builds one; it is never changed afterwards, so several
// threads may read it at once, and every read that hands out a record or list hands out a copy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/buildcritical.h"
#include "pkg/workspaceconfig/catalog.h"
#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/writeback.h"

namespace vorlane::workspaceconfig {

// An environment lookup: a variable's value, or nothing when it is not set (an empty value counts
// as not set).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The command-line flags laid over a resolved workspace.
struct FlagOverlay {
  std::string ConfigPath;       // the --config value; empty when not given
  std::optional<bool> Offline;  // absent when --offline was not given

  // base (the process environment when empty) when ConfigPath is empty; else a lookup that answers
  // VORLANE_CONFIG with ConfigPath and asks base for every other name.
  EnvLookup Lookup(EnvLookup base = nullptr) const;
  // "--config=" and the path when it is set, then each given flag as "--name=value".
  std::vector<std::string> Args() const;
  friend bool operator==(const FlagOverlay&, const FlagOverlay&) = default;
};

namespace detail {
struct resolvedFields;
}

struct ValueOrigin;                 // origins.h

class ResolvedWorkspace {
 public:
  // The absolute workspace root.
  const std::string& Root() const { return root_; }
  // A copy of the composed configuration.
  workspaceconfig::Config Config() const { return config_; }
  workspaceconfig::Source Source() const { return source_; }
  workspaceconfig::Marker Marker() const { return marker_; }
  // The contributing layers in order: file paths, then "$" and a variable name per applied
  // environment binding.
  std::vector<std::string> ContributingFiles() const { return files_; }
  // Whether a configuration file (global, cascade or CI overlay) contributed.
  bool ConfigFileContributed() const { return configFiles_ > 0; }
  // The composition warnings, in the order they arose.
  std::vector<std::string> Warnings() const { return warnings_; }
  // Whether no workspace was found and the root is the starting directory.
  bool FoundNoWorkspace() const { return marker_ == workspaceconfig::Marker::kNoWorkspace; }
  // The flags the workspace was given (WithFlags), empty when none applied.
  const FlagOverlay& Flags() const { return flags_; }

  // This workspace when no flag binding applies; else a copy with the flags applied that records
  // the overlay.
  ResolvedWorkspace WithFlags(const FlagOverlay& overlay) const;

  // ---- Where each setting came from (origins.cpp); the files are read afresh on every call.

  // One answer per key of the key table, in its order; a contributing file that cannot be read,
  // parsed or decoded fails the whole answer.
  Result<std::vector<ValueOrigin>> ValueOrigins() const;
  // The layer labels, lowest first: the files, "env:" and each applied variable, then each flag.
  std::vector<std::string> ContributingLayers() const;

  // ---- Held and subject cases (held.cpp).

  // For a subject file in another directory when this workspace came from the working directory
  // and found none there: the workspace resolved from the subject's directory; else this one.
  Result<ResolvedWorkspace> ForSubject(std::string_view subject) const;
  // A refusal to write an artifact cache when no workspace was found; empty otherwise.
  Error CacheWriteRefusal() const;

  // ---- Build-critical settings (buildcritical.cpp).

  // The build-critical bindings (every socket reference with all) that only the global file
  // contributes: the workspace is resolved once more without it and the two compared. The
  // re-resolution's failure is returned unchanged.
  Result<std::vector<BuildCriticalBinding>> GlobalOnlyBuildCritical(bool all) const;

  // ---- Write destinations and machine locations (destinations.cpp), for this workspace's
  // platform and environment lookup.

  // The file a write of op goes to: the workspace file with workspace, or by default for an
  // operation of workspace nature; else the global file. Both flags at once are refused.
  Result<std::string> WriteDestination(ConfigOperation op, bool global, bool workspace) const;
  // The root's .vorlane-config.yaml, refused (E0320) when it leads through a link out of the root.
  Result<std::string> WorkspaceConfigDestination() const;
  // VORLANE_CONFIG when set, else the per-user default; the global-location failure when neither.
  Result<std::string> GlobalConfigFile() const;
  // The per-user cache root for the product.
  Result<std::string> MachineCacheRoot() const;
  // The process cache root and the directory "artifacts" beneath it.
  Result<std::pair<std::string, std::string>> MachineArtifactCache() const;
  // Where command-extension plug-ins are cached: the root and the workspace's artifact cache
  // directory; the machine artifact cache when no workspace was found.
  Result<std::pair<std::string, std::string>> CommandExtensionCache() const;

  // ---- Catalog directories. A Release is the path of its file (absolute or relative to the
  // working directory) or empty for none; explicit directories are those the invocation names.

  // The search stack: explicit directories, the configured ones, then the conventional folder.
  CatalogDirList ResolveCatalogDirs(std::string_view release, const std::vector<std::string>& explicitDirs) const;
  // The stack without the conventional folder.
  CatalogDirList NamedCatalogDirs(std::string_view release, const std::vector<std::string>& explicitDirs) const;
  // One pass per distinct stack among the lister's Releases (called once, only when workspace.releases
  // has entries), or the one workspace-wide pass; a refusal gives no passes.
  Result<std::vector<CatalogPass>> WholeCatalogPasses(const std::function<std::vector<std::string>()>& lister,
                                                       const std::vector<std::string>& explicitDirs) const;
  std::string CatalogDirsSettingWordsFor(std::string_view release) const;
  // A note that says where local entities are read from, for a failed lookup; empty when the
  // Release's configured list is present and empty.
  std::string LocalCatalogAdviceNote(std::string_view release) const;
  // The reach of one Release; the zero reach for an empty path. Refuses a Release that is not one
  // existing file, and the stack's refusal.
  Result<workspaceconfig::ReleaseReach> ReleaseReach(std::string_view release,
                                                     const std::vector<std::string>& explicitDirs) const;
  // The workspace-wide stack, then each workspace.releases key's stack, refusals ignored.
  std::vector<std::string> CatalogDirsOfEveryStack(const std::vector<std::string>& explicitDirs) const;

 private:
  friend ResolvedWorkspace newResolvedWorkspace(detail::resolvedFields f);
  ResolvedWorkspace() = default;

  // The configured directories of a Release with where each was written.
  struct configuredDirs {
    std::optional<std::vector<std::string>> dirs;  // present and empty: the configuration lists none
    std::vector<catalogDirEntry> from;
  };
  std::optional<ReleaseCatalogConfig> releaseCatalog(std::string_view release) const;
  configuredDirs configuredCatalogDirEntries(std::string_view release) const;
  CatalogPass catalogPass(std::string_view release, const std::vector<std::string>& explicitDirs, Error& refusal) const;

  std::string root_;
  workspaceconfig::Config config_;
  workspaceconfig::Source source_ = workspaceconfig::Source::kDefaults;
  workspaceconfig::Marker marker_ = workspaceconfig::Marker::kNamed;
  std::vector<std::string> files_;
  std::vector<std::string> warnings_;
  int64_t configFiles_ = 0;
  std::string start_;
  std::string flagRoot_;
  EnvLookup lookup_;
  bool withoutGlobal_ = false;
  std::string platform_;
  FlagOverlay flags_;
  std::vector<catalogDirEntry> catalogDirsFrom_;
};

namespace detail {
// Everything a ResolvedWorkspace holds, in its order; for the resolver and for tests.
struct resolvedFields {
  std::string root;
  workspaceconfig::Config config;
  workspaceconfig::Source source = Source::kDefaults;
  workspaceconfig::Marker marker = Marker::kNamed;
  std::vector<std::string> files;
  std::vector<std::string> warnings;
  int64_t configFiles = 0;
  std::string start;
  std::string flagRoot;
  EnvLookup lookup;
  bool withoutGlobal = false;
  std::string platform;
  FlagOverlay flags;
  std::vector<catalogDirEntry> catalogDirsFrom;
};
}  // namespace detail

// The package's own constructor: only the resolution (and tests) build a workspace.
ResolvedWorkspace newResolvedWorkspace(detail::resolvedFields f);

}  // namespace vorlane::workspaceconfig
