#include "platform/cli/interrupt.h"

#include <mutex>
#include <optional>
#include <thread>

#include "platform/os/signal.h"

namespace vorlane::cli {

namespace {

struct watchState {
  std::optional<os::SignalSubscription> sub;
  os::CancelFunc endWatch;  // ends the watcher's wait
  std::thread watcher;
  std::once_flag once;

  void shutdown() {
    std::call_once(once, [this] {
      endWatch();
      if (watcher.joinable() && watcher.get_id() != std::this_thread::get_id()) watcher.join();
      if (watcher.joinable()) watcher.detach();
      sub.reset();  // the signals get their default action back
    });
  }
  ~watchState() { shutdown(); }
};

}  // namespace

Result<StopContext> notifyStop(const os::Context& parent, std::shared_ptr<os::Writer> out,
                               std::function<void(int)> exit, std::initializer_list<int> signals) {
  auto sub = os::SignalSubscription::Notify(signals);
  if (!sub) return std::unexpected(sub.error());
  auto [ctx, cancel] = os::WithCancel(parent);
  // The signal watcher lives until endWatch, however the parent ends.
  auto [watchCtx, endWatch] = os::WithCancel(os::Background());

  auto state = std::make_shared<watchState>();
  state->sub.emplace(std::move(*sub));
  state->endWatch = endWatch;
  os::SignalSubscription* subscription = &*state->sub;
  state->watcher = std::thread([subscription, watchCtx = watchCtx, cancel = cancel, out = std::move(out),
                                exit = std::move(exit)] {
    auto first = subscription->Wait(watchCtx);
    if (!first) return;
    cancel();
    if (out) (void)out->Write(std::string(kStopNotice) + "\n");
    auto second = subscription->Wait(watchCtx);
    if (!second) return;
    exit(*second > 0 ? 128 + *second : 1);
  });

  auto stop = [state, cancel = cancel] {
    state->shutdown();
    cancel();
  };
  return StopContext{ctx, stop};
}

}  // namespace vorlane::cli
