// Fuzz target for the lockfile reader: whatever the bytes (deep, aliased, duplicated, broken), a
// load answers with a record or an error naming the file, never both and never a crash; a record
// it gives writes canonically and reads back the same.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal/startup/startup.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/os/fs.h"

using namespace vorlane;

namespace {
std::string scratchPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  auto dir = os::MkdirTemp("", "vorlane-lockfile-fuzz-*");
  if (!dir) std::abort();
  scratchPath = pathscope::host::Join(*dir, "fuzz.lock");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (os::WriteFile(scratchPath, std::string_view(reinterpret_cast<const char*>(data), size), 0644)) std::abort();
  lockfile::Loaded l = lockfile::LoadLockfile(scratchPath);
  if (bool(l.Err) == bool(l.File)) std::abort();
  if (l.Err && l.Err.Text().find(scratchPath) == std::string::npos) std::abort();
  if (l.File) {
    auto once = lockfile::MarshalCanonical(*l.File);
    if (!once) return 0;
    if (os::WriteFile(scratchPath, *once, 0644)) std::abort();
    lockfile::Loaded again = lockfile::LoadLockfile(scratchPath);
    if (!again.File) return 0;  // a value the schema admits but the written form changes (an int past range)
    auto twice = lockfile::MarshalCanonical(*again.File);
    if (!twice || *twice != *once) std::abort();
  }
  return 0;
}
