// Test guest: never returns unless stopped.
#include <unistd.h>

#include <cstdint>

#include "guests/kit/kit.h"

__attribute__((noinline)) void spin() {
  volatile uint64_t n = 0;
  for (;;) n = n + 1;
}

VORLANE_EXPORT(forever) {
  spin();
  return 0;
}

// Sleeps through WASI poll_oneoff for an hour.
VORLANE_EXPORT(nap) {
  sleep(3600);
  return 0;
}
