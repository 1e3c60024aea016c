#pragma once

// The handle of one loaded plug-in instance, the guest time cap its calls run under, and the
// context values the host functions read: the calling plug-in and the producer-consumption depth.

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
#include "pkg/abi/codec.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasm {

// The guest time cap per call when a request names none.
inline constexpr uint64_t kDefaultTimeoutMs = 5000;

// The external-input service vorlane_fetch_external_input asks; it does its own locking.
class FetchService {
 public:
  virtual ~FetchService() = default;
  virtual Result<Bytes> Fetch(const os::Context& ctx, std::string_view url, std::string_view pluginName) = 0;
};

// Parses a source text into its JSON tree for vorlane_parse_source. Every plug-in call it makes
// runs under the context it is given.
using SourceParser = std::function<Result<abi::RawJSON>(const os::Context& ctx, std::string_view format,
                                                        std::span<const uint8_t> bytes, const abi::RawJSON& options)>;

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

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& Name() const { return name_; }
  std::vector<std::string> HostFunctions() const { return hostFunctions_; }

  std::vector<std::string> Warnings() const;
  std::vector<std::string> DrainWarnings();

  void SetSourceRoot(std::string root);
  void SetSource(std::string root, sourcewalk::Scope scope);
  void SetSourceParser(SourceParser parser);

  // One export call: the guest's output when its status is 0; a non-zero status is the
  // wasm-plugin-exited failure.
  Result<Bytes> call(const os::Context& ctx, std::string_view exportName, std::span<const uint8_t> input);
  struct rawResult {
    uint32_t status = 0;
    Bytes output;
  };
  // The same without the status check.
  Result<rawResult> callRaw(const os::Context& ctx, std::string_view exportName, std::span<const uint8_t> input);

  // Ends the instance; later calls fail. Closing twice does nothing.
  Error Close(const os::Context& ctx);

  // Runs body under the guest time cap: a watchdog cancels the context body gets once the
  // guest's own time (host-function time left out) passes callTimeout.
  Error callUnderGuestTimeCap(const os::Context& ctx, std::string_view exportName,
                              const std::function<Error(const os::Context&)>& body);

  void appendWarning(std::string text);

  // Filled by the loader.
  std::string name_;
  std::unique_ptr<wasmrt::PluginInstance> plugin_;
  std::shared_ptr<const wasmrt::CompiledPlugin> compiled_;  // only when this load owns it
  std::shared_ptr<FetchService> externalInputs_;
  std::vector<std::string> hostFunctions_;
  std::shared_ptr<os::Writer> stdout_, stderr_;
  os::Duration callTimeout_{0};
  hostTimeAccount hostTime_;

  // Set by the owner between calls, read by the source host functions.
  std::string sourceRoot_;
  std::optional<sourcewalk::Scope> sourceScope_;
  SourceParser sourceParser_;

 private:
  mutable std::mutex warningsMu_;  // guards warnings_
  std::vector<std::string> warnings_;
  // Why the instance stopped mid-call (a panic, a cancellation or the cap); it serves no more calls.
  Error stopped_;
};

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
