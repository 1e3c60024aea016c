// Instantiate-and-call latency of the large test guest (some 300 KB): cold, compiling the module;
// warm from disk, loading its saved compiled form; warm in memory, from a compiled form already
// loaded. Each path ends with one call of a small export. Prints the median of each path and its
// ratio to the cold one.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/fs.h"
#include "platform/wasmrt/plugin.h"

namespace {

using namespace vorlane;
using namespace vorlane::wasmrt;
using Clock = std::chrono::steady_clock;

bool check(const Error& err, const char* what) {
  if (!err) return true;
  std::fprintf(stderr, "%s: %s\n", what, err.Text().c_str());
  return false;
}

// Instantiates compiled and calls echo once; whether the call answered.
bool instantiateAndCall(const std::shared_ptr<const CompiledModule>& compiled) {
  Manifest m;
  m.name = "large";
  auto plugin = CompiledPlugin::FromCompiled(compiled, m, {});
  if (!plugin) return check(plugin.error(), "plugin");
  auto inst = PluginInstance::New(os::Background(), *plugin, {});
  if (!inst) return check(inst.error(), "instantiate");
  const uint8_t in[] = {'p', 'i', 'n', 'g'};
  auto r = (*inst)->Call(os::Background(), "echo", in);
  if (!r) return check(r.error(), "call");
  return r->output.size() == 4;
}

// The median of runs timings of fn, in milliseconds; negative when fn failed.
double medianMs(int runs, const std::function<bool()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!fn()) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  auto bytes = os::ReadFile(GUESTS_DIR "/large.wasm");
  if (!bytes) return check(bytes.error(), "read") ? 0 : 1;
  char dir[] = "/tmp/bench-wasmrt-plugin-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string path = std::string(dir) + "/large.vwrc";

  const double cold = medianMs(9, [&] {
    auto c = Compile(*bytes);
    return c && instantiateAndCall(*c);
  });
  auto compiled = Compile(*bytes);
  if (!compiled || !check(SaveCompiled(path, **compiled), "save")) return 1;
  const double warmDisk = medianMs(51, [&] {
    auto c = LoadCompiled(path);
    return c && instantiateAndCall(*c);
  });
  const double warmMemory = medianMs(201, [&] { return instantiateAndCall(*compiled); });
  auto saved = os::ReadFile(path);
  std::remove(path.c_str());
  rmdir(dir);
  if (cold < 0 || warmDisk < 0 || warmMemory < 0) return 1;

  std::printf("module %zu bytes, compiled form %zu bytes\n", bytes->size(), saved ? saved->size() : 0);
  std::printf("%-40s %9.3f ms\n", "cold: compile, instantiate, call", cold);
  std::printf("%-40s %9.3f ms  (%.1fx faster than cold)\n", "warm: load from disk, instantiate, call", warmDisk, cold / warmDisk);
  std::printf("%-40s %9.3f ms  (%.1fx faster than cold)\n", "warm: in memory, instantiate, call", warmMemory, cold / warmMemory);
  return 0;
}
