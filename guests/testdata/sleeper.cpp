// Test guest: spends a given guest time computing, then a given time inside a host function
// (vorlane_fetch_external_input, whose test service sleeps as the URL says).
// Input: "<spin ms> <host ms>".
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "guests/kit/hostfuncs.h"

namespace {

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

VORLANE_EXPORT(spin_then_wait) {
  const std::string in = vorlane::kit::InputString();
  char* rest = nullptr;
  const long spinMs = std::strtol(in.c_str(), &rest, 10);
  const long hostMs = std::strtol(rest, nullptr, 10);
  volatile uint64_t n = 0;
  for (const int64_t until = monotonicMs() + spinMs; monotonicMs() < until;) n = n + 1;
  auto reply = vorlane::kit::FetchExternalInput("sleep:" + std::to_string(hostMs));
  if (!reply) return vorlane::kit::Fail(reply.error().Text());
  vorlane::kit::Output(reply->Error.empty() ? std::string("done") : reply->Error);
  return 0;
}
