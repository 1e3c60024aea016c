#include "internal/wasm/plugin.h"
#include "internal/wasm/plugin_internal.h"

#include <atomic>
#include <exception>

#include "internal/wasm/host.h"
#include "platform/base/fmt.h"
#include "platform/os/timer.h"

namespace vorlane::wasm {

// ---- host-time account ----

void hostTimeAccount::enter() {
  std::lock_guard lock(mu_);
  if (!clock_) return;
  if (depth_ == 0) since_ = clock_->now();
  ++depth_;
}

void hostTimeAccount::leave() {
  std::lock_guard lock(mu_);
  if (!clock_) return;
  if (depth_ == 1) total_ += clock_->now() - since_;
  if (depth_ > 0) --depth_;
}

os::Duration hostTimeAccount::elapsed() const {
  std::lock_guard lock(mu_);
  os::Duration d = total_;
  if (depth_ > 0 && clock_) d += clock_->now() - since_;
  return d;
}

void hostTimeAccount::reset(std::shared_ptr<const executionClock> clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
  total_ = os::Duration{0};
  depth_ = 0;
}

// ---- the handle's small operations ----

Plugin::Plugin() : state_(std::make_unique<pluginState>()) {}
Plugin::~Plugin() = default;

pluginState& stateOf(Plugin& p) { return *p.state_; }
const pluginState& stateOf(const Plugin& p) { return *p.state_; }

const std::string& Plugin::Name() const { return state_->name; }
std::vector<std::string> Plugin::HostFunctions() const { return state_->hostFunctions; }

std::vector<std::string> Plugin::Warnings() const {
  std::lock_guard lock(state_->warningsMu);
  return state_->warnings;
}

std::vector<std::string> Plugin::DrainWarnings() {
  std::lock_guard lock(state_->warningsMu);
  std::vector<std::string> out;
  out.swap(state_->warnings);
  return out;
}

void appendWarning(Plugin& p, std::string text) {
  pluginState& s = stateOf(p);
  std::lock_guard lock(s.warningsMu);
  s.warnings.push_back(std::move(text));
}

void Plugin::SetSourceRoot(std::string root) {
  state_->sourceRoot = std::move(root);
  state_->sourceScope.reset();
}

void Plugin::SetSource(std::string root, sourcewalk::Scope scope) {
  state_->sourceRoot = std::move(root);
  state_->sourceScope = std::move(scope);
}

void Plugin::SetSourceParser(SourceParser parser) { state_->sourceParser = std::move(parser); }

// ---- context values ----

namespace {
struct callingPluginKey {};
struct producerDepthKey {};
}  // namespace

os::Context contextWithCallingPlugin(const os::Context& ctx, Plugin* plugin) {
  return os::WithValue<callingPluginKey>(ctx, plugin);
}

Plugin* callingPluginFromContext(const os::Context& ctx) {
  Plugin* const* p = ctx.Value<callingPluginKey, Plugin*>();
  return p ? *p : nullptr;
}

int producerConsumptionDepthFromContext(const os::Context& ctx) {
  const int* d = ctx.Value<producerDepthKey, int>();
  return d ? *d : 0;
}

os::Context contextWithProducerConsumptionDepth(const os::Context& ctx, int depth) {
  return os::WithValue<producerDepthKey>(ctx, depth);
}

// ---- the guest time cap ----

namespace {

// What the watchdog and the call share. done is set under mu when the call ends; from then on
// the watchdog touches nothing of the plug-in.
struct watchdogState {
  std::mutex mu;
  bool done = false;
  os::Timer timer;
};

}  // namespace

Error callUnderGuestTimeCap(Plugin& p, const os::Context& ctx, std::string_view exportName,
                            const std::function<Error(const os::Context&)>& body) {
  pluginState& s = stateOf(p);
  if (s.callTimeout <= os::Duration{0}) return body(ctx);
  auto clock = std::make_shared<wallClock>();
  s.hostTime.reset(clock);
  os::CancelableContext derived = os::WithCancel(ctx);
  auto fired = std::make_shared<std::atomic<bool>>(false);
  const os::Duration start = clock->now();
  const os::Duration cap = s.callTimeout;
  auto st = std::make_shared<watchdogState>();
  hostTimeAccount* account = &s.hostTime;
  // The timer wakes only at the cap, and again for whatever budget host-function time left over.
  auto onTimer = [st, clock, start, cap, account, fired, cancel = derived.cancel]() {
    std::lock_guard lock(st->mu);
    if (st->done) return;
    const os::Duration guest = clock->now() - start - account->elapsed();
    if (guest < cap) {
      st->timer.Reset(cap - guest);
      return;
    }
    fired->store(true);
    cancel();
  };
  {
    std::lock_guard lock(st->mu);
    st->timer = os::Timer::AfterFunc(cap, onTimer);
  }
  Error err = body(derived.ctx);
  if (err && fired->load()) {
    err = Errorf(
        "wasm: plugin %q call to %s ran past its %s execution ceiling and was cancelled; a plugin that legitimately "
        "runs longer raises spec.runtime.timeoutMs: %w",
        s.name, exportName, os::FormatDuration(cap), err);
  }
  {
    std::lock_guard lock(st->mu);
    st->done = true;
    st->timer.Stop();
    st->timer = os::Timer();  // the timer's callback holds st: drop the cycle
  }
  derived.cancel();
  return err;
}

// ---- calls ----

Error callWithPanicRecovery(std::string_view name, std::string_view exportName, const std::function<Error()>& action,
                            bool* panicked) {
  auto panic = [&](std::string_view what) {
    if (panicked) *panicked = true;
    return Errorf("wasm: guest plugin %q panicked in %s: %v: %w", name, exportName, what, Error(ErrWasmGuestPanic()));
  };
  try {
    return action();
  } catch (const std::exception& e) {
    return panic(e.what());
  } catch (...) {
    return panic("unknown exception");
  }
}

Result<rawResult> callExportRaw(Plugin& p, const os::Context& ctx, std::string_view exportName,
                                std::span<const uint8_t> input) {
  pluginState& s = stateOf(p);
  if (s.stopped) {
    return std::unexpected(Errorf("wasm: plugin %q call to %s: the instance was closed after an earlier call stopped: %w",
                                  s.name, exportName, s.stopped));
  }
  if (!s.instance) return std::unexpected(Errorf("wasm: plugin %q call to %s: the plugin is closed", s.name, exportName));
  const os::Context callCtx = contextWithCallingPlugin(ctx, &p);
  rawResult out;
  bool panicked = false;
  bool interrupted = false;
  Error err = callUnderGuestTimeCap(p, callCtx, exportName, [&](const os::Context& c) -> Error {
    return callWithPanicRecovery(
        s.name, exportName,
        [&]() -> Error {
          auto r = s.instance->Call(c, exportName, input);
          if (!r) {
            interrupted = static_cast<bool>(c.Err());
            return Errorf("wasm: plugin %q call to %s: %w", s.name, exportName, r.error());
          }
          out.status = r->status;
          out.output = std::move(r->output);
          return nullptr;
        },
        &panicked);
  });
  if (err) {
    if (panicked || interrupted) {
      // The guest stopped mid-call: its memory and state are whatever they were then.
      s.stopped = err;
      s.instance.reset();
    }
    return std::unexpected(err);
  }
  return out;
}

Result<Bytes> callExport(Plugin& p, const os::Context& ctx, std::string_view exportName,
                         std::span<const uint8_t> input) {
  auto r = callExportRaw(p, ctx, exportName, input);
  if (!r) return std::unexpected(r.error());
  if (r->status != 0) {
    return std::unexpected(Errorf("wasm: plugin %q call to %s invoked proc_exit(%d): %w", p.Name(), exportName, r->status,
                                  Error(ErrWasmPluginExited())));
  }
  return std::move(r->output);
}

Error Plugin::Close(const os::Context& ctx) {
  (void)ctx;  // closing an instance of this engine neither blocks nor fails
  state_->instance.reset();
  state_->compiled.reset();
  return nullptr;
}

}  // namespace vorlane::wasm
