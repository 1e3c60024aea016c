#pragma once

// A time bound on work that tells afterwards whether the bound, rather than the caller, ended it,
// so that the failure can be worded as "did not deliver it within" the bound.

#include <functional>

#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::waitbound {

struct Bounded {
  os::Context ctx;       // ends at the bound, or with its parent
  os::CancelFunc release;  // must be called when the work is over
  // True exactly when the parent has not ended and the bounded context ended at its deadline.
  std::function<bool()> expired;
};

Bounded Within(const os::Context& ctx, os::Duration bound);

}  // namespace vorlane::waitbound
