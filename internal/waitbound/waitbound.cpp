#include "internal/waitbound/waitbound.h"

namespace vorlane::waitbound {

Bounded Within(const os::Context& ctx, os::Duration bound) {
  auto [child, cancel] = os::WithTimeout(ctx, bound);
  os::Context parent = ctx;
  os::Context bounded = child;
  auto expired = [parent, bounded] {
    // The child first: a parent's end reaches the child only after the parent's own error is
    // set, so a child ended by its parent is never taken for one ended by the bound.
    Error err = bounded.Err();
    if (!err || !Is(err, os::DeadlineExceeded())) return false;
    return !parent.Err();
  };
  return Bounded{std::move(child), std::move(cancel), std::move(expired)};
}

}  // namespace vorlane::waitbound
