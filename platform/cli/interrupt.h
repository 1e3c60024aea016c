#pragma once

// Interrupts: the first stop signal cancels the run's context and says so; the second ends the
// process at once with 128 plus the signal's number.

#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"

namespace vorlane::cli {

inline constexpr std::string_view kStopNotice = "stopping; interrupt again to stop immediately";

struct StopContext {
  os::Context ctx;
  // Stops watching (once, whoever calls it) and cancels the context.
  std::function<void()> stop;
};

// Derives a cancellable context from parent and watches the signals for it: the first one
// cancels the context, then writes the notice and a line feed to out; the second calls exit with
// 128 plus its number. Fails only when the platform cannot deliver the signals.
Result<StopContext> notifyStop(const os::Context& parent, std::shared_ptr<os::Writer> out,
                               std::function<void(int)> exit, std::initializer_list<int> signals);

}  // namespace vorlane::cli
