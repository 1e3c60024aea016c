// Tar streams from arbitrary bytes, read under small caps: reading may fail but never crash, and
// every member read stays within the caps.

#include <cstdint>
#include <cstdlib>

#include "platform/archive/tar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::archive;
  TarLimits limits{.MaxMembers = 64, .MaxBytes = 1 << 20, .MaxNameBytes = 1024, .MaxHeaderBytes = 64 << 10};
  auto members = ReadTar(std::span<const uint8_t>(data, size), limits);
  if (members) {
    uint64_t total = 0;
    for (const auto& m : *members) {
      if (m.Name.size() > limits.MaxNameBytes || m.Linkname.size() > limits.MaxNameBytes) std::abort();
      total += m.Content.size();
    }
    if (members->size() > limits.MaxMembers || total > limits.MaxBytes) std::abort();
  }
  return 0;
}
