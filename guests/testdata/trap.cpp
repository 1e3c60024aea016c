// Test guest: traps inside named functions.
#include <cstdint>

#include "guests/kit/kit.h"

__attribute__((noinline)) void explode() { __builtin_trap(); }
__attribute__((noinline)) void light_fuse() { explode(); }

VORLANE_EXPORT(unreachable) {
  light_fuse();
  return 0;
}

// Writes far past the end of linear memory.
VORLANE_EXPORT(wild_write) {
  volatile uint32_t* p = reinterpret_cast<volatile uint32_t*>(uintptr_t{0xFFFFFFF0u});
  *p = 1;
  return 0;
}

// Stores into the block space far past what is allocated.
VORLANE_EXPORT(wild_block) {
  vorlane_env_store_u64(uint64_t{1} << 40, 7);
  return 0;
}

VORLANE_EXPORT(divide) {
  volatile int zero = 0;
  return 10 / zero;
}
