#pragma once

// Signals delivered to a waiting thread instead of their default action. One process-wide
// watcher thread (started on first use) receives them and hands each to every subscription that
// asked for it.

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::os {

namespace detail {
struct SignalSub;
}

class SignalSubscription {
 public:
  // Starts catching the signals for this subscription. A signal no subscription asks for any
  // more gets its default action back.
  static Result<SignalSubscription> Notify(std::initializer_list<int> signals);

  SignalSubscription(SignalSubscription&&) noexcept = default;
  SignalSubscription& operator=(SignalSubscription&&) noexcept = default;
  ~SignalSubscription();

  // The next signal delivered to this subscription, waiting for it; the context's error when it
  // ends first.
  Result<int> Wait(const Context& ctx);

 private:
  explicit SignalSubscription(std::shared_ptr<detail::SignalSub> s) : sub_(std::move(s)) {}
  std::shared_ptr<detail::SignalSub> sub_;
};

// A child of parent cancelled when one of the signals arrives (with a cause naming it, as
// "signal: interrupt"). The signals stay caught until cancel is called, also after the first has
// ended the context; cancel gives them their default action back before it returns.
struct SignalContext {
  Context ctx;
  CancelFunc cancel;
};
Result<SignalContext> NotifyContext(const Context& parent, std::initializer_list<int> signals);

// Go's name of a signal: "interrupt", "terminated", "killed", "hangup", ...
std::string SignalName(int sig);

}  // namespace vorlane::os
