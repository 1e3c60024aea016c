#pragma once

// What the package's tests share: a workspace found at root with the configuration given, as
// discovery would resolve one whose configuration file marks it.

#include <string>
#include <utility>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"

namespace vorlane::registryops::workspacetest {

inline workspaceconfig::ResolvedWorkspace Workspace(std::string root, workspaceconfig::Config config) {
  workspaceconfig::detail::resolvedFields f;
  f.root = std::move(root);
  f.config = std::move(config);
  f.marker = workspaceconfig::Marker::kConfig;
  return workspaceconfig::newResolvedWorkspace(std::move(f));
}

}  // namespace vorlane::registryops::workspacetest
