#include "pkg/workspaceconfig/discovery.h"

#include <algorithm>

#include "internal/windowshost/windowshost.h"
#include "pkg/machinedirs/machinedirs.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/workspaceconfig/generic.h"
#include "pkg/workspaceconfig/load.h"
#include "pkg/workspaceconfig/overlay.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"

namespace vorlane::workspaceconfig {

namespace {

bool marksRootByConfig(const std::string& dir) {
  auto bytes = os::ReadTextFile(pathscope::host::Join(dir, kWorkspaceConfigFile));
  if (!bytes) return false;
  auto doc = detail::decodeGeneric(*bytes);
  return doc && detail::isMapping(*doc) && detail::member(*doc, "workspace") != nullptr;
}

bool isYAMLExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  return ext == ".yaml" || ext == ".yml";
}

std::string namedRootHead(const std::string& given, const std::string& source) {
  if (source.empty()) return "the workspace root " + strconv::Quote(given);
  return source + " names the workspace root " + strconv::Quote(given) + ",";
}

}  // namespace

std::string NamedRootError::Text() const {
  const std::string head = namedRootHead(given_, source_);
  if (cause_) return Sprintf(source_.empty() ? "%s cannot be used: %v" : "%s which cannot be used: %v", head, cause_);
  return Sprintf(source_.empty() ? "%s is not a directory: %s" : "%s which is not a directory: %s", head, abs_);
}

Error NamedRootError::NamedBy(std::string_view source) const {
  return Error::Make<NamedRootError>(given_, abs_, cause_, std::string(source));
}

std::string GlobalConfigNotFoundError::Text() const {
  return Sprintf("the global configuration file named by --config or %s does not exist: %s", kConfigVariable, path_);
}

Unwrapped GlobalConfigNotFoundError::Unwrap() const { return Unwrapped::One(os::ErrNotExist()); }

Result<std::string> NamedRootDir(std::string_view namedRoot) {
  const std::string given(namedRoot);
  auto abs = pathscope::host::Abs(given);
  if (!abs) return std::unexpected(Error::Make<NamedRootError>(given, "", abs.error()));
  auto info = os::Stat(*abs);
  if (!info) return std::unexpected(Error::Make<NamedRootError>(given, *abs, info.error()));
  if (!info->IsDir()) return std::unexpected(Error::Make<NamedRootError>(given, *abs, Error()));
  return *abs;
}

Error NameRootSource(const Error& err, std::string_view label) {
  if (label.empty()) return err;
  const auto* named = As<NamedRootError>(err);
  return named == nullptr ? err : named->NamedBy(label);
}

int heuristicMarker(const std::string& dir) {
  auto entries = os::ReadDir(dir);
  if (!entries) return 0;
  for (const os::DirEntry& e : *entries) {
    if (e.Name == ".vorlane" && e.IsDir()) return 2;
  }
  const std::pair<std::string_view, int> prefixes[] = {{"aggregate", 3}, {"release", 4}, {"manifest", 5}};
  for (const auto& [prefix, marker] : prefixes) {
    for (const os::DirEntry& e : *entries) {
      if (e.IsDir() || !e.Name.starts_with(prefix) || !isYAMLExtension(e.Name)) continue;
      if (e.Name.ends_with(".lock.yaml") || e.Name.ends_with(".lock.yml")) continue;
      return marker;
    }
  }
  return 0;
}

Result<discovered> discoverRoot(const std::string& start, std::string_view namedRoot) {
  if (!namedRoot.empty()) {
    auto dir = NamedRootDir(namedRoot);
    if (!dir) return std::unexpected(dir.error());
    return discovered{*dir, Marker::kNamed};
  }
  std::optional<discovered> heuristic;
  for (std::string dir = start;;) {
    if (marksRootByConfig(dir)) return discovered{dir, Marker::kConfig};
    if (!heuristic) {
      if (int m = heuristicMarker(dir); m != 0) heuristic = discovered{dir, static_cast<Marker>(m)};
    }
    const std::string parent = pathscope::host::Dir(dir);
    if (parent == dir) break;
    dir = parent;
  }
  if (heuristic) return *heuristic;
  return discovered{start, Marker::kNoWorkspace};
}

std::vector<std::string> cascadeDirs(const std::string& root, const std::string& end) {
  std::vector<std::string> dirs;
  for (std::string dir = end;;) {
    dirs.push_back(dir);
    if (dir == root) break;
    const std::string parent = pathscope::host::Dir(dir);
    if (parent == dir) break;
    dir = parent;
  }
  // Fewest separators first: the root leads, the end comes last.
  const char sep = pathscope::host::Separator();
  std::stable_sort(dirs.begin(), dirs.end(), [sep](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), sep) < std::count(b.begin(), b.end(), sep);
  });
  return dirs;
}

Result<globalLayer> loadGlobalLayer(std::string_view platform, const EnvLookup& lookup) {
  globalLayer out;
  const std::optional<std::string> named = lookup(kConfigVariable);
  if (named && !named->empty()) {
    auto info = os::Stat(*named);
    if (!info) {
      if (Is(info.error(), os::ErrNotExist())) return std::unexpected(Error::Make<GlobalConfigNotFoundError>(*named));
      return std::unexpected(Errorf("cannot read the global configuration file named by --config or %s at %s: %w",
                                    kConfigVariable, *named, info.error()));
    }
    out.path = *named;
  } else {
    const std::optional<std::string> path = machinedirs::GlobalConfigFile(platform, [&lookup](std::string_view name) {
      return lookup(name).value_or("");
    });
    if (!path || !os::Stat(*path)) return out;
    out.path = *path;
  }
  auto c = load(out.path);
  if (!c) return std::unexpected(Errorf("load the global configuration file %s: %w", out.path, c.error()));
  out.read = true;
  out.config = std::move(*c);
  return out;
}

std::string runningPlatform() {
  if (windowshost::Running()) return "windows";
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

}  // namespace vorlane::workspaceconfig
