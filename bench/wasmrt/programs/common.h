/* Freestanding support shared by the benchmark programs: they import nothing, so the same source
   runs natively and as a wasm32 module with no system interface. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(__wasm__)
/* The compiler may emit calls to these for copies and clears. */
void* memcpy(void* d, const void* s, size_t n) {
  unsigned char* dp = (unsigned char*)d;
  const unsigned char* sp = (const unsigned char*)s;
  while (n--) *dp++ = *sp++;
  return d;
}
void* memset(void* d, int c, size_t n) {
  unsigned char* dp = (unsigned char*)d;
  while (n--) *dp++ = (unsigned char)c;
  return d;
}
#define BENCH_EXPORT __attribute__((export_name("run")))
#else
#define BENCH_EXPORT
#endif

static inline uint32_t bench_rand(uint64_t* state) {
  *state = *state * 6364136223846793005ull + 1442695040888963407ull;
  return (uint32_t)(*state >> 33);
}
