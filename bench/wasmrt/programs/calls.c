/* Call-heavy: naive recursive Fibonacci and Ackermann, small frames and deep call chains. */
#include "common.h"

__attribute__((noinline)) static uint32_t fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

__attribute__((noinline)) static uint32_t ack(uint32_t m, uint32_t n) {
  if (m == 0) return n + 1;
  if (n == 0) return ack(m - 1, 1);
  return ack(m - 1, ack(m, n - 1));
}

BENCH_EXPORT uint32_t run(uint32_t scale) {
  uint32_t f = fib(scale == 1 ? 32 : 24);
  /* Shallow Ackermann calls (depth about 200), so that every interpreter's default stack holds. */
  uint32_t a = 0;
  for (uint32_t i = 0; i < 320 / scale; ++i) a += ack(2, 100 + i % 8);
  return f * 31 + a;
}
