// Any bytes: decoding and validation either refuse them or compile a module, never crash; a
// compiled module survives its saved form and instantiates in an empty store within one budget
// or fails cleanly; its exported functions that take nothing run until they end, trap or are
// interrupted.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/wasmrt/wasmrt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::wasmrt;
  auto compiled = Compile(std::span<const uint8_t>(data, size));
  if (!compiled) return 0;
  auto back = Deserialize(Serialize(**compiled));
  if (!back) __builtin_trap();
  // No start function: a guest loop there would stall the run.
  if (!(*compiled)->module.imports.empty() || (*compiled)->module.start) return 0;
  StoreLimits limits;
  limits.maxMemoryPages = 16;
  limits.maxTableElems = 1 << 16;
  limits.maxBytes = 2 << 20;
  limits.maxCallDepth = 500;
  limits.stackSlots = 1 << 14;
  Store store(limits);
  auto inst = store.Instantiate(*back, {});
  if (!inst) return 0;
  // A watchdog ends guest loops.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) store.Interrupt();
  });
  int calls = 0;
  for (const Export& e : (*back)->module.exports) {
    if (e.kind != ExternKind::kFunc || calls == 4) continue;
    auto ex = (*inst)->GetExport(e.name);
    if (!ex || ex->func == nullptr || !ex->func->type->params.empty()) continue;
    ++calls;
    (void)store.Call(ex->func, {});
  }
  {
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
  return 0;
}
