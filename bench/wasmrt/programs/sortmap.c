/* Sorting and counting a million short strings: generation, a merge sort by byte comparison, and
   an open-addressing hash map from string to count. */
#include "common.h"

#define MAX_STRINGS 1000000
#define TABLE_SIZE (1u << 21)

static char arena[MAX_STRINGS * 12];
static const char* strs[MAX_STRINGS];
static const char* scratch[MAX_STRINGS];
static const char* keys[TABLE_SIZE];
static uint32_t counts[TABLE_SIZE];

static int compare(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return (unsigned char)*a - (unsigned char)*b;
}

static void merge_sort(const char** a, const char** tmp, uint32_t n) {
  for (uint32_t width = 1; width < n; width *= 2) {
    for (uint32_t lo = 0; lo < n; lo += 2 * width) {
      uint32_t mid = lo + width < n ? lo + width : n;
      uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      uint32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = compare(a[i], a[j]) <= 0 ? a[i++] : a[j++];
      while (i < mid) tmp[k++] = a[i++];
      while (j < hi) tmp[k++] = a[j++];
    }
    for (uint32_t x = 0; x < n; ++x) a[x] = tmp[x];
  }
}

static uint32_t hash(const char* s) {
  uint32_t h = 2166136261u;
  while (*s) h = (h ^ (unsigned char)*s++) * 16777619u;
  return h;
}

BENCH_EXPORT uint32_t run(uint32_t scale) {
  uint32_t n = MAX_STRINGS / scale;
  uint64_t seed = 42;
  char* p = arena;
  for (uint32_t i = 0; i < n; ++i) {
    strs[i] = p;
    /* A small alphabet and lengths 3 to 10 give many repeats. */
    uint32_t len = 3 + bench_rand(&seed) % 8;
    for (uint32_t k = 0; k < len; ++k) *p++ = (char)('a' + bench_rand(&seed) % 6);
    *p++ = 0;
  }
  merge_sort(strs, scratch, n);
  for (uint32_t i = 0; i < TABLE_SIZE; ++i) {
    keys[i] = 0;
    counts[i] = 0;
  }
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t h = hash(strs[i]) & (TABLE_SIZE - 1);
    while (keys[h] && compare(keys[h], strs[i]) != 0) h = (h + 1) & (TABLE_SIZE - 1);
    if (!keys[h]) {
      keys[h] = strs[i];
      ++distinct;
    }
    ++counts[h];
  }
  uint32_t check = distinct;
  for (uint32_t i = 0; i < n; i += 997) check = check * 31 + hash(strs[i]) + counts[hash(strs[i]) & (TABLE_SIZE - 1)];
  return check;
}
