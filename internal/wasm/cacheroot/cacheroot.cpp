#include "internal/wasm/cacheroot/cacheroot.h"

#include "internal/windowshost/windowshost.h"
#include "pkg/machinedirs/machinedirs.h"
#include "platform/base/error.h"
#include "platform/os/env.h"

namespace vorlane::wasm::cacheroot {

namespace {

struct resolvedRoot {
  bool resolved = false;
  std::string root;
  Error err;
};

// Written once by Resolve during start-up, read-only afterwards.
resolvedRoot& state() {
  static resolvedRoot r;
  return r;
}

std::string runningOS() {
  if (windowshost::Running()) return "windows";
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

}  // namespace

void Resolve() {
  resolvedRoot& r = state();
  if (r.resolved) return;
  Result<std::string> root =
      machinedirs::ProcessCacheRoot(runningOS(), [](std::string_view key) { return os::Getenv(std::string(key)); });
  if (root) {
    r.root = *root;
  } else {
    r.err = root.error();
  }
  r.resolved = true;
}

Result<std::string> AtStart() {
  const resolvedRoot& r = state();
  if (!r.resolved) Fatal("wasm: the cache root is read before start-up resolved it");
  if (r.err) return std::unexpected(r.err);
  return r.root;
}

}  // namespace vorlane::wasm::cacheroot
