// Test and benchmark guest: a module of some 300 KB (many distinct functions), with one small
// export, to measure instantiation of a realistically sized plug-in.
#include <cstdint>
#include <string>

#include "guests/kit/kit.h"

template <int Chain, int N>
__attribute__((noinline)) uint32_t step(uint32_t x) {
  if constexpr (N == 0) {
    return x;
  } else {
    uint32_t y = x * (2654435761u + N) ^ (x >> (N % 13 + 1)) ^ Chain;
    // Rarely taken, so a call stays cheap; it still makes step<Chain, N / 2> part of the module.
    if (y % 4099 == static_cast<uint32_t>(N)) y += step<Chain, N / 2>(y);
    return step<Chain, N - 1>(y + N);
  }
}

template <int... Chains>
uint32_t all(uint32_t x, std::integer_sequence<int, Chains...>) {
  return (step<Chains, 700>(x) ^ ...);
}

VORLANE_EXPORT(run) {
  std::string in = vorlane::kit::InputString();
  uint32_t seed = 0;
  for (char c : in) seed = seed * 31 + static_cast<uint8_t>(c);
  vorlane::kit::Output(std::to_string(all(seed, std::make_integer_sequence<int, 4>{})));
  return 0;
}

// A small export for latency: the input back.
VORLANE_EXPORT(echo) {
  vorlane::kit::Output(vorlane::kit::Input());
  return 0;
}
