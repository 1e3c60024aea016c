// Fuzz target for the plan of a tree over zip bytes, with every body read through: whatever the
// bytes, the plan answers or refuses (never crashes), refuses past its small caps, and a plan it
// gives holds no place both as a file and a directory, every place local and every file's parent
// planned.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "internal/startup/startup.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/sourcecache/sourcecache_internal.h"
#include "platform/os/path.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sourcecache::archiveLimits limits{.bytes = 1 << 20, .entries = 256, .nameBytes = 512};
  auto plan = sourcecache::planTree(
      "tree", sourcecache::readingBodies(sourcecache::zipEntries(std::span<const uint8_t>(data, size), limits)));
  if (!plan) return 0;
  for (const auto& [place, ordinal] : plan->files) {
    if (plan->dirs.contains(place) || !pathscope::IsLocalSlash(place) || ordinal < 0) std::abort();
    const std::string parent = os::path::Dir(place);
    if (parent != "." && !plan->dirs.contains(parent)) std::abort();
  }
  for (const std::string& dir : plan->dirs) {
    if (!pathscope::IsLocalSlash(dir)) std::abort();
  }
  return 0;
}
