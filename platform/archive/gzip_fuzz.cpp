// gzip streams from arbitrary bytes: reading may fail but never crash or give out more than its
// cap, and what the writer makes of the bytes reads back as them.

#include <cstdint>
#include <cstdlib>

#include "platform/archive/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::archive;
  std::span<const uint8_t> in(data, size);
  if (auto out = Gunzip(in, {.MaxBytes = 1 << 20}); out && out->size() > (1 << 20)) std::abort();
  auto z = Gzip(in);
  if (!z) std::abort();
  auto back = Gunzip(*z);
  if (!back || *back != vorlane::Bytes(in.begin(), in.end())) std::abort();
  return 0;
}
