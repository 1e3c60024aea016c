// Fuzz target for the netrc grammar: whatever the bytes, parsing answers with entries or a fault
// that tests as netrc-file-unreadable, never a crash; entries answer URLs without failing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/sourceresolver/netrc/netrc.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = sourceresolver::netrc::parse("fuzz.netrc", text);
  if (!file) {
    if (!Is(file.error(), sourceresolver::netrc::ErrFileUnreadable())) std::abort();
    return 0;
  }
  for (const auto& e : file->Entries()) (void)file->ForURL("https://" + e.machine + "/");
  (void)file->ForURL("https://example.com/");
  return 0;
}
