#pragma once

// Bounded retry: an operation runs up to three times, pausing the caller's first pause and then
// twice that, while the caller's predicate calls its failure transient and the caller's context is
// live.

#include <chrono>
#include <type_traits>
#include <utility>

#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::retry {

// The usual pause after the first failed attempt; each later pause doubles it.
inline constexpr os::Duration BaseDelay = std::chrono::milliseconds(500);

inline constexpr int kAttempts = 3;

// op() returns a Result<T> (Result<void> for none); pause is the wait after the first failure.
// Transient returns the first success, the first failure the predicate does not call transient,
// the context's error when the context ends during a pause, or else the last failure. The context is not consulted before the first attempt
// or between an attempt and the predicate.
template <class Op, class Pred>
auto Transient(const os::Context& ctx, os::Duration pause, Op&& op, Pred&& transient) -> std::invoke_result_t<Op&> {
  using R = std::invoke_result_t<Op&>;
  Error last;
  for (int attempt = 0; attempt < kAttempts; attempt++) {
    R got = op();
    if (got) return got;
    last = std::move(got.error());
    if (!transient(last)) return std::unexpected(last);
    if (attempt == kAttempts - 1) break;
    // Waits on the pause and the context at once.
    if (ctx.Done().WaitFor(pause * (int64_t{1} << attempt))) return std::unexpected(ctx.Err());
  }
  return std::unexpected(last);
}

}  // namespace vorlane::retry
