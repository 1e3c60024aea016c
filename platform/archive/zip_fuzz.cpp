// Zip archives from arbitrary bytes, read under small caps: opening and reading bodies may fail
// but never crash, and what is read stays within the caps and the recorded sizes.

#include <cstdint>
#include <cstdlib>

#include "platform/archive/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::archive;
  ZipLimits limits{.MaxEntries = 64, .MaxBytes = 1 << 20, .MaxNameBytes = 1024};
  auto zip = ZipReader::Open(std::span<const uint8_t>(data, size), limits);
  if (!zip) return 0;
  if (zip->Entries().size() > limits.MaxEntries) std::abort();
  uint64_t total = 0;
  for (size_t i = 0; i < zip->Entries().size(); i++) {
    if (zip->Entries()[i].Name.size() > limits.MaxNameBytes) std::abort();
    auto body = ReadZipEntry(*zip, i);
    if (!body) continue;
    if (body->size() != zip->Entries()[i].Size) std::abort();
    total += body->size();
  }
  if (total > limits.MaxBytes) std::abort();
  return 0;
}
