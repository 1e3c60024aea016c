#pragma once

// Tests only: environment lookups as tables, and resolution from explicit start directories.

#include <map>
#include <string>

#include "pkg/workspaceconfig/resolve.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig::testing {

// A lookup that answers only from the table; nothing from the process environment or home.
inline EnvLookup table(std::map<std::string, std::string> vars = {}) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

inline Result<ResolvedWorkspace> resolveFrom(const std::string& start, std::map<std::string, std::string> vars = {},
                                             std::string_view named = "") {
  return ResolveOn("linux", start, named, table(std::move(vars)));
}

}  // namespace vorlane::workspaceconfig::testing
