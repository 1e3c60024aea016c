#pragma once

// Inside the plug-in handle: its state as the loader fills it and the host functions read it,
// export calls under the guest time cap, and the context values the host functions read (the
// calling plug-in and the producer-consumption depth).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sourcewalk/sourcewalk.h"
#include "internal/wasm/plugin.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasm {

// Elapsed time since the start of a capped call.
class executionClock {
 public:
  virtual ~executionClock() = default;
  virtual os::Duration now() const = 0;
};

class wallClock final : public executionClock {
 public:
  wallClock() : origin_(os::MonoNow()) {}
  os::Duration now() const override { return os::MonoNow() - origin_; }

 private:
  os::MonoTime origin_;
};

// The time a call spends inside host functions, so the guest's budget leaves it out. Nested
// host-function calls count once, from the outermost entry to the outermost exit.
class hostTimeAccount {
 public:
  void enter();
  void leave();
  os::Duration elapsed() const;
  void reset(std::shared_ptr<const executionClock> clock);

 private:
  mutable std::mutex mu_;  // guards everything below
  std::shared_ptr<const executionClock> clock_;
  os::Duration total_{0};
  int depth_ = 0;
  os::Duration since_{0};
};

struct pluginState {
  // Filled by the loader.
  std::string name;
  std::unique_ptr<wasmrt::PluginInstance> instance;
  std::shared_ptr<const wasmrt::CompiledPlugin> compiled;  // only when this load owns it
  std::shared_ptr<FetchService> externalInputs;
  std::vector<std::string> hostFunctions;
  std::shared_ptr<os::Writer> stdoutWriter, stderrWriter;
  os::Duration callTimeout{0};
  hostTimeAccount hostTime;

  // Set by the owner between calls, read by the source host functions.
  std::string sourceRoot;
  std::optional<sourcewalk::Scope> sourceScope;
  SourceParser sourceParser;

  mutable std::mutex warningsMu;  // guards warnings
  std::vector<std::string> warnings;
  // Why the instance stopped mid-call (a panic, a cancellation or the cap); it serves no more calls.
  Error stopped;
};

pluginState& stateOf(Plugin& p);
const pluginState& stateOf(const Plugin& p);

// One export call: the guest's output when its status is 0; a non-zero status is the
// wasm-plugin-exited failure.
Result<Bytes> callExport(Plugin& p, const os::Context& ctx, std::string_view exportName,
                         std::span<const uint8_t> input);
struct rawResult {
  uint32_t status = 0;
  Bytes output;
};
// The same without the status check.
Result<rawResult> callExportRaw(Plugin& p, const os::Context& ctx, std::string_view exportName,
                                std::span<const uint8_t> input);

// Runs body under the guest time cap: a watchdog cancels the context body gets once the
// guest's own time (host-function time left out) passes the plug-in's call timeout.
Error callUnderGuestTimeCap(Plugin& p, const os::Context& ctx, std::string_view exportName,
                            const std::function<Error(const os::Context&)>& body);

void appendWarning(Plugin& p, std::string text);

// The plug-in a guest call serves, for its host functions.
os::Context contextWithCallingPlugin(const os::Context& ctx, Plugin* plugin);
Plugin* callingPluginFromContext(const os::Context& ctx);

// How many host-mediated producer calls stand between the outermost guest call and this one.
int producerConsumptionDepthFromContext(const os::Context& ctx);
os::Context contextWithProducerConsumptionDepth(const os::Context& ctx, int depth);

// Catches whatever escapes action (the engine, the calling layer or a host function) as the
// wasm-guest-panic failure; the flag tells the caller the instance stopped mid-call.
Error callWithPanicRecovery(std::string_view name, std::string_view exportName, const std::function<Error()>& action,
                            bool* panicked = nullptr);

}  // namespace vorlane::wasm
