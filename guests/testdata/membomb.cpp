// Test guest: allocation without end, in linear memory and in the block space.
#include <cstdlib>
#include <cstring>
#include <string>

#include "guests/kit/kit.h"

// Where the allocations go, so the compiler cannot leave them out.
void* volatile last = nullptr;

// Allocates 1 MiB at a time until malloc fails, then reports how far it got.
VORLANE_EXPORT(bomb) {
  size_t mib = 0;
  while (void* p = std::malloc(1 << 20)) {
    std::memset(p, 1, 1 << 20);
    last = p;
    ++mib;
  }
  vorlane::kit::Output(std::to_string(mib));
  return 0;
}

// Allocates 1 MiB blocks until the block space refuses, then reports how many it got.
VORLANE_EXPORT(blocks) {
  size_t n = 0;
  while (vorlane_env_alloc(1 << 20) != 0) ++n;
  vorlane::kit::Output(std::to_string(n));
  return 0;
}

// Grows linear memory without malloc, one page at a time, until it is refused.
VORLANE_EXPORT(grow) {
  size_t pages = 0;
  while (__builtin_wasm_memory_grow(0, 1) != static_cast<size_t>(-1)) ++pages;
  vorlane::kit::Output(std::to_string(pages));
  return 0;
}
