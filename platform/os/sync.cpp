#include "platform/os/sync.h"

namespace vorlane::os {

Group::Group(const Context& parent, size_t limit) : limit_(limit == 0 ? 1 : limit) {
  auto [ctx, cancel] = WithCancel(parent);
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
}

// The first failure was for whoever called Wait; the destructor only waits for the workers.
Group::~Group() { (void)Wait(); }

void Group::Go(std::function<Error(const Context&)> item) {
  bool start = false;
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return inFlight_ < limit_; });
    inFlight_++;
    closing_ = false;
    queue_.push_back(std::move(item));
    // Every queued item needs a worker of its own, up to the limit: an idle worker that has not
    // woken yet takes only one of them.
    if (queue_.size() > idle_ && workers_.size() < limit_) start = true;
  }
  cv_.notify_all();
  if (start) workers_.emplace_back([this] { work(); });
}

void Group::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    idle_++;
    cv_.wait(lock, [&] { return !queue_.empty() || closing_; });
    idle_--;
    if (queue_.empty()) return;
    auto item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Error err = item(ctx_);
    item = nullptr;
    lock.lock();
    inFlight_--;
    if (err && !first_) {
      first_ = err;
      lock.unlock();
      cancel_();
      lock.lock();
    }
    cv_.notify_all();
  }
}

Error Group::Wait() {
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return inFlight_ == 0; });
    closing_ = true;
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
  cancel_();
  std::lock_guard lock(mu_);
  return first_;
}

}  // namespace vorlane::os
