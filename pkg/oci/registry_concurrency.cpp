#include "pkg/oci/registry_concurrency.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "pkg/oci/registry_busy.h"

namespace vorlane::oci {

void EachAtOnce(const os::Context& ctx, int n, int k, const std::function<void(const os::Context&, int)>& item) {
  if (n < 1) return;
  const int workers = std::max(1, std::min(k, n));
  const os::Context c = WithConcurrencyCeiling(ctx, workers);
  if (workers == 1) {
    for (int i = 0; i < n; ++i) item(c, i);
    return;
  }
  std::atomic<int> next{0};
  // One slot per index, each written by the one worker that ran that item; read after the joins.
  std::vector<std::exception_ptr> faults(static_cast<size_t>(n));
  {
    std::vector<std::jthread> pool;
    pool.reserve(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
      pool.emplace_back([&] {
        for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
          try {
            item(c, i);
          } catch (...) {
            faults[static_cast<size_t>(i)] = std::current_exception();
          }
        }
      });
    }
  }
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
}

}  // namespace vorlane::oci
