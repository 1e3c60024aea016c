#include "pkg/machinedirs/machinedirs.h"

#include "pkg/pathscope/hostpath.h"

namespace vorlane::machinedirs {

namespace {

namespace host = pathscope::host;

std::string configBase(std::string_view os, const Lookup& lookup) {
  if (os == "windows") return lookup("APPDATA");
  if (std::string xdg = lookup("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
  if (std::string home = lookup("HOME"); !home.empty()) return host::Join(home, ".config");
  return "";
}

Result<std::string> userCacheDir(std::string_view os, const Lookup& lookup) {
  if (os == "windows") {
    std::string dir = lookup("LOCALAPPDATA");
    if (dir.empty()) return std::unexpected(New("LOCALAPPDATA is not set"));
    return dir;
  }
  if (os == "darwin" || os == "ios") {
    std::string home = lookup("HOME");
    if (home.empty()) return std::unexpected(New("HOME is not set"));
    return home + "/Library/Caches";
  }
  if (os == "plan9") {
    std::string home = lookup("home");
    if (home.empty()) return std::unexpected(New("home is not set"));
    return home + "/lib/cache";
  }
  if (std::string xdg = lookup("XDG_CACHE_HOME"); !xdg.empty()) {
    if (!host::IsAbs(xdg)) return std::unexpected(New("XDG_CACHE_HOME is not an absolute path"));
    return xdg;
  }
  std::string home = lookup("HOME");
  if (home.empty()) return std::unexpected(New("neither XDG_CACHE_HOME nor HOME is set"));
  return home + "/.cache";
}

Result<std::string> cacheRootNamed(std::string_view os, const Lookup& lookup, std::string_view name) {
  auto dir = userCacheDir(os, lookup);
  if (!dir) return dir;
  if (os == "windows") return host::Join(host::Join(*dir, name), "cache");
  return host::Join(*dir, name);
}

}  // namespace

std::optional<std::string> GlobalConfigFile(std::string_view os, const Lookup& lookup) {
  std::string base = configBase(os, lookup);
  if (base.empty()) return std::nullopt;
  return host::Join(host::Join(base, "vorlane"), "config.yaml");
}

Result<std::string> CacheRoot(std::string_view os, const Lookup& lookup) {
  return cacheRootNamed(os, lookup, "vorlane");
}

Result<std::string> SiblingCacheRoot(std::string_view os, const Lookup& lookup, std::string_view suffix) {
  return cacheRootNamed(os, lookup, "vorlane" + std::string(suffix));
}

Result<std::string> ProcessCacheRoot(std::string_view os, const Lookup& lookup) { return CacheRoot(os, lookup); }

}  // namespace vorlane::machinedirs
