#pragma once

// Tests only: a scratch workspace of real files and links, and resolved workspaces built over it
// without the resolver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/pathscope/scratch_test.h"
#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"

namespace vorlane::workspaceconfig::testing {

class Workspace : public pathscope::testing::Scratch {
 public:
  // rel beneath the root.
  std::string in(std::string_view rel) const { return os::filepath::Join({root, rel}); }
  std::string put(std::string_view rel, std::string_view content) const {
    file("root/" + std::string(rel), content);
    return in(rel);
  }
  std::string mkdir(std::string_view rel) const {
    dir("root/" + std::string(rel));
    return in(rel);
  }

  ResolvedWorkspace resolved(Config c, std::vector<catalogDirEntry> from = {}) const {
    detail::resolvedFields f;
    f.root = root;
    f.config = std::move(c);
    f.marker = Marker::kConfig;
    f.catalogDirsFrom = std::move(from);
    return newResolvedWorkspace(std::move(f));
  }
};

}  // namespace vorlane::workspaceconfig::testing
