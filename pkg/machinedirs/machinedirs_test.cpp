#include "pkg/machinedirs/machinedirs.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/windowshost/windowshost.h"

namespace vorlane::machinedirs {
namespace {

Lookup env(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

std::string errorOf(const Result<std::string>& r) { return r ? "" : r.error().Text(); }

TEST(MachineDirsTest, Windows) {
  windowshost::testing::Flavour windows(true);
  auto lookup = env({{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                     {"HOME", "C:\\Users\\u"}});
  EXPECT_EQ(GlobalConfigFile("windows", lookup), "C:\\Users\\u\\AppData\\Roaming\\vorlane\\config.yaml");
  EXPECT_EQ(CacheRoot("windows", lookup), "C:\\Users\\u\\AppData\\Local\\vorlane\\cache");
  EXPECT_EQ(SiblingCacheRoot("windows", lookup, "-extra"), "C:\\Users\\u\\AppData\\Local\\vorlane-extra\\cache");
  auto bare = env({{"HOME", "C:\\Users\\u"}, {"XDG_CONFIG_HOME", "C:\\x"}});
  EXPECT_EQ(GlobalConfigFile("windows", bare), std::nullopt);
  EXPECT_EQ(errorOf(CacheRoot("windows", bare)), "LOCALAPPDATA is not set");
}

TEST(MachineDirsTest, UnixLikeSystems) {
  windowshost::testing::Flavour posix(false);
  auto home = env({{"HOME", "/home/u"}});
  EXPECT_EQ(GlobalConfigFile("linux", home), "/home/u/.config/vorlane/config.yaml");
  EXPECT_EQ(CacheRoot("linux", home), "/home/u/.cache/vorlane");
  EXPECT_EQ(ProcessCacheRoot("linux", home), "/home/u/.cache/vorlane");
  EXPECT_EQ(SiblingCacheRoot("linux", home, "-extra"), "/home/u/.cache/vorlane-extra");

  auto xdg = env({{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/var/c"}, {"XDG_CONFIG_HOME", "relative/dir"}});
  EXPECT_EQ(GlobalConfigFile("linux", xdg), "relative/dir/vorlane/config.yaml");
  EXPECT_EQ(CacheRoot("freebsd", xdg), "/var/c/vorlane");
  EXPECT_EQ(errorOf(CacheRoot("linux", env({{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "relative/dir"}}))),
            "XDG_CACHE_HOME is not an absolute path");
  EXPECT_EQ(errorOf(CacheRoot("linux", env({}))), "neither XDG_CACHE_HOME nor HOME is set");
  EXPECT_EQ(GlobalConfigFile("linux", env({})), std::nullopt);

  auto mac = env({{"HOME", "/Users/u"}});
  EXPECT_EQ(CacheRoot("darwin", mac), "/Users/u/Library/Caches/vorlane");
  EXPECT_EQ(CacheRoot("ios", mac), "/Users/u/Library/Caches/vorlane");
  EXPECT_EQ(GlobalConfigFile("darwin", mac), "/Users/u/.config/vorlane/config.yaml");
  EXPECT_EQ(GlobalConfigFile("darwin", env({{"HOME", "/Users/u"}, {"XDG_CONFIG_HOME", "/cfg"}})),
            "/cfg/vorlane/config.yaml");
  EXPECT_EQ(errorOf(CacheRoot("darwin", env({}))), "HOME is not set");

  EXPECT_EQ(CacheRoot("plan9", env({{"home", "/usr/u"}})), "/usr/u/lib/cache/vorlane");
  EXPECT_EQ(errorOf(CacheRoot("plan9", env({{"HOME", "/usr/u"}}))), "home is not set");
}

}  // namespace
}  // namespace vorlane::machinedirs
