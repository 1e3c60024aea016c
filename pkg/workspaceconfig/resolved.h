#pragma once

// ResolvedWorkspace: the discovered workspace root with the composed configuration and how both
// were arrived at. Only the resolver builds one; it is never changed afterwards, so several
// threads may read it at once, and every read that hands out a record or list hands out a copy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/config.h"

namespace vorlane::workspaceconfig {

// The command-line flags laid over a resolved workspace.
struct FlagOverlay {
  std::string ConfigPath;       // the --config value; empty when not given
  std::optional<bool> Offline;  // absent when --offline was not given
  friend bool operator==(const FlagOverlay&, const FlagOverlay&) = default;
};

// An environment lookup: a variable's value, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

namespace detail {
struct resolvedFields;
}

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

 private:
  friend ResolvedWorkspace newResolvedWorkspace(detail::resolvedFields f);
  ResolvedWorkspace() = default;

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
