#pragma once

// Once-guards and the bounded worker group.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::os {

// Runs a function once. A call made while the first is still running waits until it has
// finished; later calls return at once.
class Once {
 public:
  template <class F>
  void Do(F&& fn) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mu_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<F>(fn)();
    done_.store(true, std::memory_order_release);
  }
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  std::mutex mu_;
  std::atomic<bool> done_{false};
};

// Runs work items on at most `limit` threads at once. The first failure cancels the group's
// context (which every item receives) and is what Wait returns; later failures are dropped.
class Group {
 public:
  Group(const Context& parent, size_t limit);
  ~Group();  // waits for every item
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // The context the items run under: cancelled at the first failure, when the parent ends, and
  // once Wait has returned.
  const Context& Ctx() const { return ctx_; }

  // Queues an item, blocking while `limit` items are already queued or running.
  void Go(std::function<Error(const Context&)> item);

  // Waits for every item; the first failure, or empty.
  Error Wait();

 private:
  void work();

  Context ctx_;
  CancelFunc cancel_;
  size_t limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<Error(const Context&)>> queue_;  // guarded by mu_
  size_t inFlight_ = 0;   // guarded by mu_: queued or running
  size_t idle_ = 0;       // guarded by mu_
  bool closing_ = false;  // guarded by mu_
  Error first_;           // guarded by mu_
  std::vector<std::thread> workers_;  // touched only by the owner's thread
};

}  // namespace vorlane::os
