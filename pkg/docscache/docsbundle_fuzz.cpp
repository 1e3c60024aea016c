// Fuzz target for the readers of a cached documentation bundle: whatever the archive bytes, a page
// read answers with bytes or an error, and an extraction writes only beneath its target, lists
// only files it wrote there and leaves no staging directory, never crashing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal/startup/startup.h"
#include "pkg/docscache/docscache.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/os/fs.h"

using namespace vorlane;

namespace {
std::string scratch;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  auto dir = os::MkdirTemp("", "vorlane-docsbundle-fuzz-*");
  if (!dir) std::abort();
  scratch = *dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  docscache::Limits limits;
  limits.MemberBytes = 8 << 20;
  const docscache::Bundle b("oci://registry.example/docs", "1.0.0", Bytes(data, data + size), limits);
  for (const char* page : {"index.md", "docs/a.md", "../a.md"}) (void)b.Page(page);
  const std::string target = pathscope::host::Join(scratch, "target");
  auto files = b.ExtractDirectory("docs", target);
  auto entries = os::ReadDir(scratch);
  if (!entries) std::abort();
  // Only the target may appear beside it, and only after a success.
  for (const os::DirEntry& e : *entries) {
    if (e.Name != "target" || !files) std::abort();
  }
  if (files) {
    for (const std::string& f : *files) {
      auto info = os::Lstat(pathscope::host::Join(target, pathscope::host::FromSlash(f)));
      if (!info || !info->IsRegular()) std::abort();
    }
  }
  if (os::RemoveAll(target)) std::abort();
  return 0;
}
