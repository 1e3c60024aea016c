#pragma once

// Bounded parallelism for the registry work of one operation: n numbered items, at most k running
// at once, with the intended parallelism handed to the registry gate as its concurrency ceiling.

#include <functional>

#include "platform/os/context.h"

namespace vorlane::oci {

// Runs item(ctx', i) for every i from 0 to n - 1 with at most k at once, items starting in index
// order; ctx' carries the worker count as the concurrency ceiling. Items report their own results
// (into slots of a caller-owned array, say) and look at the context themselves: every item runs.
// With one worker the items run one after another on the calling thread. Otherwise an exception
// escaping an item is caught on its worker, and once every item has run the one of the lowest
// index is thrown again on the calling thread.
void EachAtOnce(const os::Context& ctx, int n, int k, const std::function<void(const os::Context&, int)>& item);

}  // namespace vorlane::oci
