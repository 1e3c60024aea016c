#pragma once

// One-shot timers that can be stopped and re-armed, served by one process-wide dispatcher
// thread (started on first use and kept for the life of the process).

#include <functional>
#include <memory>

#include "platform/os/time.h"

namespace vorlane::os {

namespace detail {
struct TimerState;
// Runs fn on a new detached thread of its own (on this thread if none can be started).
void Spawn(std::function<void()> fn);
}  // namespace detail

class Timer {
 public:
  // A timer that is not armed; Stop and Reset on it do nothing.
  Timer() = default;

  // Calls fn on a thread of its own once d has passed (at once for d <= 0), unless stopped
  // first. The timer stays armed even when every handle to it is dropped.
  static Timer AfterFunc(Duration d, std::function<void()> fn);

  // Disarms the timer; true when this stopped fn from being called.
  bool Stop() const;
  // Arms the timer again to fire d from now, whether or not it has fired; true when it was
  // still armed.
  bool Reset(Duration d) const;

  // For the layer's own short callbacks: fn runs on the dispatcher thread itself and must not
  // block.
  static Timer AfterFuncInline(Duration d, std::function<void()> fn);

 private:
  std::shared_ptr<detail::TimerState> state_;
};

}  // namespace vorlane::os
