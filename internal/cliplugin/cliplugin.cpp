#include "internal/cliplugin/cliplugin.h"

#include "internal/wasm/gate.h"
#include "internal/wasm/host.h"
#include "pkg/abi/cli.h"
#include "pkg/resolver/pluginspec.h"
#include "platform/base/fmt.h"

namespace vorlane::cliplugin {

namespace {
errors::Identity errNoResolver;
}  // namespace

void Init() {
  errNoResolver = errors::Register("no-plugin-resolution-configured", "cliplugin: no plugin resolver configured",
                                   "E0001", "", 4,
                                   "a runner was built without the part that turns a plugin reference into module "
                                   "bytes; it reports how the program was wired, not anything authored");
}

const errors::Identity& ErrNoResolver() { return errNoResolver; }

RunResult Runner::Run(const os::Context& ctx, std::string_view reference, std::string_view command,
                      const std::vector<std::string>& args) const {
  if (!Resolve) return {0, "", Error(ErrNoResolver())};
  std::shared_ptr<os::Writer> out = Stdout ? Stdout : os::Stdout();
  std::shared_ptr<os::Writer> err = Stderr ? Stderr : os::Stderr();
  const wasm::Loader loader = Loader ? *Loader : wasm::NewCachingLoaderFromContext(ctx, nullptr);

  Result<pluginpath::ResolvedPlugin> resolved = Resolve(reference);
  if (!resolved) return {0, "", resolved.error()};
  RunResult result;
  if (Digest) result.Digest = Digest(resolved->Bytes);
  auto fail = [&](Error e) {
    result.Status = 0;
    result.Err = std::move(e);
    return result;
  };

  wasm::PluginSpec spec = resolver::PluginSpec(ctx, reference, *resolved);
  spec.PluginType = "cli";
  auto loaded = loader.LoadCLI(ctx, spec, out, err);
  if (!loaded) return fail(loaded.error());
  wasm::Plugin& plugin = **loaded;
  auto record = loader.DescribeAndValidate(ctx, plugin, spec);
  if (!record) return fail(record.error());  // the gate has closed the plug-in

  struct closer {
    wasm::Plugin& p;
    const os::Context& ctx;
    ~closer() { (void)p.Close(ctx); }
  } closeOnReturn{plugin, ctx};

  const abi::CLIRunInput input{std::string(command), args};
  Result<std::string> encoded = abi::MarshalJSON(input);
  if (!encoded) return fail(Errorf("cliplugin: encode cli_run input for plugin %q: %w", reference, encoded.error()));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(encoded->data()), encoded->size());
  auto called = wasm::InvokeExportStatus(ctx, plugin, wasm::CLIRunExport(), bytes, *record);
  if (!called) return fail(called.error());
  // Whatever the export answers is ignored: the plug-in speaks through the two stream functions.
  result.Status = static_cast<int>(called->Status);
  return result;
}

}  // namespace vorlane::cliplugin
