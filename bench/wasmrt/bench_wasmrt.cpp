// Runs each program natively, in our engine and in libwabt's interpreter, checks that all agree,
// and prints the times as ratios to native. "bench_wasmrt quick" runs a sixteenth of the work.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/wasmrt/wasmrt.h"

// wabt_runner.cpp: wabt's headers need C++17, so its side lives in a file of its own.
bool WabtRun(const std::string& bytes, uint32_t scale, uint32_t* result, double* secs);

extern uint32_t native_sortmap_run(uint32_t);
extern uint32_t native_sha256_run(uint32_t);
extern uint32_t native_calls_run(uint32_t);

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Timed {
  bool ok = false;
  uint32_t result = 0;
  double secs = 0;
  double compileSecs = 0;
};

Timed runOurs(const std::string& bytes, uint32_t scale) {
  using namespace vorlane::wasmrt;
  Timed t;
  auto start = Clock::now();
  auto compiled = Compile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!compiled) {
    std::fprintf(stderr, "compile: %s\n", compiled.error().Text().c_str());
    return t;
  }
  t.compileSecs = seconds(Clock::now() - start);
  Store store;
  auto inst = store.Instantiate(*compiled, {});
  if (!inst) {
    std::fprintf(stderr, "instantiate: %s\n", inst.error().Text().c_str());
    return t;
  }
  auto fn = (*inst)->GetExport("run");
  Value arg = Value::I32(scale);
  start = Clock::now();
  auto r = store.Call(fn->func, std::span<const Value>(&arg, 1));
  t.secs = seconds(Clock::now() - start);
  if (!r) {
    std::fprintf(stderr, "run: %s\n", r.error().Text().c_str());
    return t;
  }
  t.ok = true;
  t.result = (*r)[0].AsI32();
  return t;
}

#if WASMRT_BENCH_WABT
Timed runWabt(const std::string& bytes, uint32_t scale) {
  Timed t;
  t.ok = WabtRun(bytes, scale, &t.result, &t.secs);
  return t;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const uint32_t scale = argc > 1 && std::strcmp(argv[1], "quick") == 0 ? 16 : 1;
  struct Program {
    const char* name;
    std::function<uint32_t(uint32_t)> native;
  } programs[] = {
      {"sortmap", native_sortmap_run},
      {"sha256", native_sha256_run},
      {"calls", native_calls_run},
  };
  std::printf("%-8s %10s %10s %10s %10s %12s %12s\n", "program", "native s", "wasmrt s", "wabt s", "compile ms",
              "wasmrt/nat", "wabt/wasmrt");
  int failures = 0;
  for (const Program& p : programs) {
    const std::string bytes = readFile(std::string(WASMRT_BENCH_DIR) + "/" + p.name + ".wasm");
    // Native runs twice and keeps the second time: the first pays for touching fresh pages, which
    // the engines pay for at instantiation, outside their timing.
    uint32_t want = p.native(scale);
    auto start = Clock::now();
    want = p.native(scale);
    const double nativeSecs = seconds(Clock::now() - start);
    Timed ours = runOurs(bytes, scale);
    Timed wabt;
#if WASMRT_BENCH_WABT
    wabt = runWabt(bytes, scale);
#endif
    if (!ours.ok || ours.result != want || (wabt.ok && wabt.result != want)) {
      std::printf("%-8s results differ: native %u wasmrt %u wabt %u\n", p.name, want, ours.result, wabt.result);
      ++failures;
      continue;
    }
    std::printf("%-8s %10.3f %10.3f %10.3f %10.2f %11.1fx %11.1fx\n", p.name, nativeSecs, ours.secs, wabt.secs,
                ours.compileSecs * 1000, ours.secs / nativeSecs, wabt.ok ? wabt.secs / ours.secs : 0.0);
  }
  return failures == 0 ? 0 : 1;
}
