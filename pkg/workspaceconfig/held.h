#pragma once

// The cases around layered resolution: resolution with the command-line flags, the holding mode
// that lets a long-running server keep answering when a configuration file is reached through a
// link out of the workspace, and the refusal to fill an artifact cache where no workspace was
// found.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

// What holding mode found when configuration paths were refused.
class HeldWorkspace {
 public:
  HeldWorkspace(std::string root, workspaceconfig::Marker marker, std::vector<std::string> files, Error refusal)
      : root_(std::move(root)), marker_(marker), files_(std::move(files)), refusal_(std::move(refusal)) {}
  const std::string& Root() const { return root_; }
  workspaceconfig::Marker Marker() const { return marker_; }
  std::vector<std::string> Files() const { return files_; }
  // The error the ordinary resolution failed with.
  const Error& Refusal() const { return refusal_; }
  // names, then each held path inside the root as a path relative to it, each once.
  std::vector<std::string> NamedWith(const std::vector<std::string>& names) const;

 private:
  std::string root_;
  workspaceconfig::Marker marker_;
  std::vector<std::string> files_;
  Error refusal_;
};

class CacheWriteRefusedError final : public ErrorNode {
 public:
  explicit CacheWriteRefusedError(std::string root) : root_(std::move(root)) {}
  std::string Text() const override;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

// Raised by the MCP server's launch when the desktop application named no workspace folder.
class EmptyWorkspaceFolderError final : public ErrorNode {
 public:
  std::string Text() const override;
};

// Resolve with the overlay's lookup over base (the process environment when absent), then the
// flags applied.
Result<ResolvedWorkspace> ResolveWithFlags(std::string_view start, std::string_view namedRoot, const FlagOverlay& overlay,
                                           EnvLookup base = nullptr);

// Exactly one of the three is present.
struct HoldResult {
  std::optional<ResolvedWorkspace> Workspace;
  std::optional<HeldWorkspace> Held;
  Error Err;
};
HoldResult ResolveOrHold(std::string_view start, std::string_view namedRoot, const FlagOverlay& overlay,
                         EnvLookup base = nullptr);

}  // namespace vorlane::workspaceconfig
