// Prepares the core plug-ins the program carries: for each module built by the guest build, its
// gzip-compressed bytes (deterministic: no name, no time), its own describe answer as the guest
// gives it, and the content digest of the module. Files are rewritten only when they change, so
// an unchanged module assembles nothing again.
//
//   embedplugins <out-dir> <module.wasm>...
//
// writes <out-dir>/<name>.wasm.gz, <name>.describe.json and <name>.digest for each module.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/archive/gzip.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/os/context.h"
#include "platform/os/fs.h"
#include "platform/wasmrt/plugin.h"

using namespace vorlane;

namespace {

Error writeIfChanged(const std::string& path, std::string_view data) {
  auto old = os::ReadFile(path);
  if (old && std::string_view(reinterpret_cast<const char*>(old->data()), old->size()) == data) return nullptr;
  return os::WriteFileAtomic(path, data, 0644);
}

Result<Bytes> describe(const std::string& name, const Bytes& module) {
  wasmrt::Manifest manifest;
  manifest.name = name;
  manifest.module = module;
  auto compiled = wasmrt::CompiledPlugin::Compile(manifest, {});
  if (!compiled) return std::unexpected(Errorf("compile: %w", compiled.error()));
  auto instance = wasmrt::PluginInstance::New(os::Background(), *compiled, {});
  if (!instance) return std::unexpected(Errorf("instantiate: %w", instance.error()));
  auto result = (*instance)->Call(os::Background(), "describe", {});
  if (!result) return std::unexpected(Errorf("describe: %w", result.error()));
  if (result->status != 0) return std::unexpected(Errorf("describe: status %d", static_cast<int64_t>(result->status)));
  return std::move(result->output);
}

Error prepare(const std::string& outDir, const std::string& modulePath) {
  std::string name = modulePath.substr(modulePath.find_last_of('/') + 1);
  if (!name.ends_with(".wasm")) return Errorf("%s: not a .wasm module", modulePath);
  name.resize(name.size() - 5);
  auto module = os::ReadFile(modulePath);
  if (!module) return module.error();
  auto gz = archive::Gzip(*module);
  if (!gz) return Errorf("%s: gzip: %w", modulePath, gz.error());
  auto record = describe(name, *module);
  if (!record) return Errorf("%s: %w", modulePath, record.error());
  const std::string base = outDir + "/" + name;
  auto text = [](const Bytes& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
  if (Error err = writeIfChanged(base + ".wasm.gz", text(*gz))) return err;
  if (Error err = writeIfChanged(base + ".describe.json", text(*record))) return err;
  return writeIfChanged(base + ".digest", "sha256:" + sha256::HexOf(*module) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: embedplugins <out-dir> <module.wasm>...\n");
    return 2;
  }
  const std::string outDir = argv[1];
  if (Error err = os::MkdirAll(outDir, 0755)) {
    std::fprintf(stderr, "embedplugins: %s\n", err.Text().c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (Error err = prepare(outDir, argv[i])) {
      std::fprintf(stderr, "embedplugins: %s\n", err.Text().c_str());
      return 1;
    }
  }
  return 0;
}
