// Any bytes: decoding and validation either refuse them or compile a module, never crash; a
// compiled module survives its saved form and instantiates in an empty store or fails cleanly.

#include <cstddef>
#include <cstdint>

#include "platform/wasmrt/wasmrt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::wasmrt;
  auto compiled = Compile(std::span<const uint8_t>(data, size));
  if (!compiled) return 0;
  auto back = Deserialize(Serialize(**compiled));
  if (!back) __builtin_trap();
  // No start function: a guest loop would stall the run.
  if ((*compiled)->module.imports.empty() && !(*compiled)->module.start) {
    StoreLimits limits;
    limits.maxMemoryPages = 16;
    limits.maxTableElems = 1 << 16;
    Store store(limits);
    (void)store.Instantiate(*back, {});
  }
  return 0;
}
