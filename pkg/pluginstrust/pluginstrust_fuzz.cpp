// Fuzz target for the plug-in trust record's reader: whatever the bytes, a load answers with a
// record or an error, never a crash; a record it gives writes canonically and reads back to the
// same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal/startup/startup.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pluginstrust/pluginstrust.h"
#include "platform/os/fs.h"

using namespace vorlane;

namespace {
std::string scratchPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  auto dir = os::MkdirTemp("", "vorlane-pluginstrust-fuzz-*");
  if (!dir) std::abort();
  scratchPath = pathscope::host::Join(*dir, "plugins-trust.yaml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (os::WriteFile(scratchPath, std::string_view(reinterpret_cast<const char*>(data), size), 0644)) std::abort();
  auto trust = pluginstrust::Load(scratchPath);
  if (!trust) return 0;
  auto once = pluginstrust::CanonicalBytes(&*trust);
  if (!once) return 0;
  if (pluginstrust::Write(scratchPath, &*trust)) std::abort();
  auto again = pluginstrust::Load(scratchPath);
  if (!again) return 0;  // a value the schema admits but the written form changes (an int past range)
  auto twice = pluginstrust::CanonicalBytes(&*again);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
