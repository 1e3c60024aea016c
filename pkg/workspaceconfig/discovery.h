#pragma once

// Finding the workspace root from a starting directory (or taking the root a caller names), and
// reading the global configuration file that lies below every workspace layer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

inline constexpr std::string_view kWorkspaceConfigFile = ".vorlane-config.yaml";

// A root that was named but cannot serve as one.
class NamedRootError final : public ErrorNode {
 public:
  NamedRootError(std::string given, std::string abs, Error cause, std::string source = "")
      : given_(std::move(given)), abs_(std::move(abs)), cause_(std::move(cause)), source_(std::move(source)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return cause_ ? Unwrapped::One(cause_) : Unwrapped::None(); }
  const std::string& Given() const { return given_; }
  const std::string& Abs() const { return abs_; }
  const std::string& Source() const { return source_; }
  // The path exists but is no directory.
  bool NotADirectory() const { return !cause_; }
  // A copy naming where the root came from ("--workspace-root", "VORLANE_WORKSPACE_ROOT").
  Error NamedBy(std::string_view source) const;

 private:
  std::string given_, abs_;
  Error cause_;
  std::string source_;
};

// VORLANE_CONFIG (or --config) names a file that does not exist; matches os::ErrNotExist.
class GlobalConfigNotFoundError final : public ErrorNode {
 public:
  explicit GlobalConfigNotFoundError(std::string path) : path_(std::move(path)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The absolute directory the text names, or a NamedRootError.
Result<std::string> NamedRootDir(std::string_view namedRoot);
// The labelled NamedRootError of the chain in place of the chain, when label is not empty and the
// chain holds one; else err unchanged.
Error NameRootSource(const Error& err, std::string_view label);

struct discovered {
  std::string root;
  workspaceconfig::Marker marker = Marker::kNoWorkspace;
};

// The root and marker for an absolute start directory; a named root wins (marker 0).
Result<discovered> discoverRoot(const std::string& start, std::string_view namedRoot);
// 2 for a .vorlane directory, 3 to 5 for an aggregate, release or manifest YAML file, else 0.
int heuristicMarker(const std::string& dir);

// The directories from end up to root, root first.
std::vector<std::string> cascadeDirs(const std::string& root, const std::string& end);

struct globalLayer {
  bool read = false;
  std::string path;
  workspaceconfig::Config config;
};
// The file VORLANE_CONFIG names, else the per-user file; no layer when neither is there.
Result<globalLayer> loadGlobalLayer(std::string_view platform, const EnvLookup& lookup);

// The operating system this program runs on: "windows", "darwin" or "linux".
std::string runningPlatform();

}  // namespace vorlane::workspaceconfig
