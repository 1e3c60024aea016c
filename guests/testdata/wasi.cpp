// Test guest: what WASI shows a sandboxed guest, reported as text.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <wasi/api.h>

#include <string>

#include "guests/kit/kit.h"

extern char** environ;

VORLANE_EXPORT(report) {
  std::string r;
  // Arguments straight from WASI: a reactor has no main.
  size_t argc = 0, size = 0;
  if (__wasi_args_sizes_get(&argc, &size) != 0) argc = 0;
  std::string buf(size, '\0');
  char* argv[16] = {};
  if (argc > 16 || __wasi_args_get(reinterpret_cast<uint8_t**>(argv), reinterpret_cast<uint8_t*>(buf.data())) != 0) argc = 0;
  r += "args=" + std::to_string(argc);
  for (size_t i = 0; i < argc && i < 16; ++i) r += std::string(" ") + argv[i];
  size_t envc = 0;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) ++envc;
  r += " env=" + std::to_string(envc);
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  r += " realtime=" + std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
  timespec m1{}, m2{};
  clock_gettime(CLOCK_MONOTONIC, &m1);
  usleep(1000);
  clock_gettime(CLOCK_MONOTONIC, &m2);
  const long long slept = (m2.tv_sec - m1.tv_sec) * 1000000000LL + (m2.tv_nsec - m1.tv_nsec);
  r += std::string(" monotonic=") + (slept >= 1000000 ? "runs" : "stuck");
  unsigned char a[16] = {}, b[16] = {};
  const bool got = getentropy(a, sizeof a) == 0 && getentropy(b, sizeof b) == 0;
  r += std::string(" random=") + (got && std::string(a, a + 16) != std::string(b, b + 16) ? "varies" : "fixed");
  FILE* f = fopen("/etc/passwd", "r");
  r += std::string(" open=") + (f == nullptr ? "refused" : "allowed");
  char c;
  r += " stdin=" + std::to_string(read(0, &c, 1));
  printf("to stdout\n");
  fflush(stdout);
  fprintf(stderr, "to stderr\n");
  vorlane::kit::Output(r);
  return 0;
}
