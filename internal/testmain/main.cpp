#include <gtest/gtest.h>

#include <string>

#include "internal/startup/startup.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"
#include "platform/testsupport/root.h"
#include "platform/testsupport/shards.h"

namespace {

// The per-user caches of a test run live in a directory of its own, set before start-up resolves
// the cache root, so no test reads or fills the user's real caches. A run without any cache base
// (a test of exactly that case) is left so.
std::string isolateUserCaches() {
  if (vorlane::os::Getenv("HOME").empty() && vorlane::os::Getenv("XDG_CACHE_HOME").empty()) return "";
  auto dir = vorlane::os::MkdirTemp("", "vorlane-test-cache-*");
  if (!dir) return "";
  (void)vorlane::os::Setenv("XDG_CACHE_HOME", *dir);
  return *dir;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vorlane::testsupport::KeepShardsFromChildren();
  vorlane::testsupport::EnterSourceRoot();
  const std::string caches = isolateUserCaches();
  vorlane::startup::Run();
  const int status = RUN_ALL_TESTS();
  if (!caches.empty()) (void)vorlane::os::RemoveAll(caches);
  return status;
}
