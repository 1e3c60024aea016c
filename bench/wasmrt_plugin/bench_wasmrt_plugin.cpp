// Instantiate-and-call latency of the large test guest (some 300 KB): cold, compiling the module;
// warm from disk, loading its saved compiled form; warm in memory, from a compiled form already
// loaded. Each path ends with one call of a small export. Prints the median of each path and its
// ratio to the cold one.
//
// Then the same through the plug-in host's Loader, for the large test guest and the largest guest
// the tree builds: cold (an empty compile cache: compile, write the compiled form, attribute it),
// warm from disk (a fresh process's first load, from the cache a cold load filled) and warm in
// process (a later load of the same module and profile).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "internal/pluginabi/pluginabi.h"
#include "internal/plugincondition/plugincondition.h"
#include "internal/wasm/compilecache.h"
#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "internal/windowshost/windowshost.h"
#include "pkg/errors/condition.h"
#include "pkg/pathsegment/pathsegment.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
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

int engineBench() {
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

// ---- through the Loader ----

// The plug-in host's start-up, as far as loading needs it.
void hostStartup() {
  errors::Init();
  pluginabi::Init();
  plugincondition::Init();
  windowshost::Init();
  wasm::Init();
  pathsegment::Init();
}

struct guestCall {
  std::string name;
  std::string exportName;
  std::string input;
};

// The export each known guest answers cheaply; another guest is only loaded.
guestCall callFor(const std::string& name) {
  if (name == "large") return {name, "echo", "ping"};
  if (name == "records") return {name, "diagnostic_from_json", R"({"severity":"warn","message":"m"})"};
  return {name, "", ""};
}

// One load through loader, one call, close.
bool loadAndCall(const wasm::Loader& loader, const guestCall& g) {
  wasm::PluginSpec spec;
  spec.Name = g.name;
  spec.Path = std::string(GUESTS_DIR) + "/" + g.name + ".wasm";
  auto p = loader.Load(os::Background(), spec);
  if (!p) return check(p.error(), "load");
  if (!g.exportName.empty()) {
    auto r = (*p)->call(os::Background(), g.exportName,
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(g.input.data()), g.input.size()));
    if (!r) return check(r.error(), "call");
  }
  return !(*p)->Close(os::Background());
}

// Run as a child: the first load of this fresh process from the cache in dir; prints its time.
int firstLoadChild(const std::string& dir, const std::string& name) {
  hostStartup();
  const auto start = Clock::now();
  auto cache = wasm::NewDiskCompilationCache(dir);
  if (!cache) return check(cache.error(), "cache") ? 0 : 1;
  if (!loadAndCall(wasm::newLoaderOver(*cache), callFor(name))) return 1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const wasm::compileActivity& a = (*cache)->Activity();
  std::printf("%.6f %lld\n", ms, static_cast<long long>(a.compiles));
  return 0;
}

std::string selfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The median first-load time of runs fresh processes; negative when one failed or compiled.
double medianFirstLoadMs(int runs, const std::string& dir, const std::string& name) {
  std::vector<double> ms;
  const std::string cmd = selfPath() + " --first-load " + dir + " " + name;
  for (int i = 0; i < runs; ++i) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double t = -1;
    long long compiles = -1;
    const int got = std::fscanf(p, "%lf %lld", &t, &compiles);
    if (pclose(p) != 0 || got != 2 || compiles != 0) return -1;
    ms.push_back(t);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The largest guest the build made.
std::string largestGuest() {
  std::string best;
  int64_t size = -1;
  for (const os::DirEntry& e : os::ReadDir(GUESTS_DIR).value_or(std::vector<os::DirEntry>{})) {
    if (!e.Name.ends_with(".wasm")) continue;
    auto info = os::Stat(std::string(GUESTS_DIR) + "/" + e.Name);
    if (info && info->Size > size) {
      size = info->Size;
      best = e.Name.substr(0, e.Name.size() - 5);
    }
  }
  return best;
}

bool loaderBench(const std::string& name, const std::string& scratch) {
  const guestCall g = callFor(name);
  auto info = os::Stat(std::string(GUESTS_DIR) + "/" + name + ".wasm");
  if (!info) return check(info.error(), "stat");
  int round = 0;
  // Each cold round has an empty cache of its own, so it compiles, writes and attributes.
  const double cold = medianMs(9, [&] {
    const std::string dir = scratch + "/cold-" + name + "-" + std::to_string(round++) + "/wasm-compile";
    auto cache = wasm::NewDiskCompilationCache(dir);
    return cache && loadAndCall(wasm::newLoaderOver(*cache), g);
  });
  const std::string warmDir = scratch + "/warm-" + name + "/wasm-compile";
  auto cache = wasm::NewDiskCompilationCache(warmDir);
  if (!cache) return check(cache.error(), "cache");
  const wasm::Loader loader = wasm::newLoaderOver(*cache);
  if (!loadAndCall(loader, g)) return false;  // fills the cache and this process's slot
  const double warmDisk = medianFirstLoadMs(21, warmDir, name);
  const double warmProcess = medianMs(201, [&] { return loadAndCall(loader, g); });
  if (cold < 0 || warmDisk < 0 || warmProcess < 0) return false;
  std::printf("loader, %s (%lld bytes%s)\n", name.c_str(), static_cast<long long>(info->Size),
              g.exportName.empty() ? ", load only" : "");
  std::printf("  %-38s %9.3f ms\n", "cold: compile, keep, load, call", cold);
  std::printf("  %-38s %9.3f ms  (%.1fx faster than cold)\n", "warm from disk: a fresh process", warmDisk,
              cold / warmDisk);
  std::printf("  %-38s %9.3f ms  (%.1fx faster than cold)\n", "warm in process", warmProcess, cold / warmProcess);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--first-load") return firstLoadChild(argv[2], argv[3]);
  if (int rc = engineBench(); rc != 0) return rc;
  hostStartup();
  char scratch[] = "/tmp/bench-wasm-loader-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  bool ok = loaderBench("large", scratch);
  const std::string largest = largestGuest();
  if (ok && !largest.empty() && largest != "large") ok = loaderBench(largest, scratch);
  (void)os::RemoveAll(scratch);
  return ok ? 0 : 1;
}

