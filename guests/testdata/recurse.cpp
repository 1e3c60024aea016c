// Test guest: recursion without end.
#include <cstdint>

#include "guests/kit/kit.h"

uint64_t descend(uint64_t depth);
// Calling through a volatile pointer keeps the compiler from turning the recursion into a loop.
uint64_t (*volatile self)(uint64_t) = descend;

__attribute__((noinline)) uint64_t descend(uint64_t depth) { return self(depth + 1) ^ depth; }

VORLANE_EXPORT(recurse) { return static_cast<int32_t>(descend(0)); }
