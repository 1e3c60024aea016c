#include "platform/os/timer.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::os {

namespace detail {

struct TimerState;
using Queue = std::multimap<MonoTime, std::shared_ptr<TimerState>>;

struct TimerState {
  std::function<void()> fn;  // set once at creation
  bool inlineCall = false;   // set once at creation
  // Guarded by the dispatcher's mutex:
  bool armed = false;
  Queue::iterator slot;
};

namespace {

void* runSpawned(void* arg) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
  (*fn)();
  return nullptr;
}

// The process-wide dispatcher: a queue ordered by firing time and the one thread that waits on
// it. Never destroyed, so that a timer armed late in the process's life stays safe.
struct Dispatcher {
  std::mutex mu;
  std::condition_variable cv;
  Queue queue;  // guarded by mu

  static Dispatcher& Get() {
    static Dispatcher* d = [] {
      auto* made = new Dispatcher();
      pthread_t tid;
      if (pthread_create(&tid, nullptr, &Dispatcher::loop, made) != 0) Fatal("os: cannot start the timer thread");
      pthread_detach(tid);
      return made;
    }();
    return *d;
  }

  static void* loop(void* arg) {
    auto* self = static_cast<Dispatcher*>(arg);
    std::unique_lock lock(self->mu);
    for (;;) {
      if (self->queue.empty()) {
        self->cv.wait(lock);
        continue;
      }
      MonoTime first = self->queue.begin()->first;
      if (MonoNow() < first) {
        self->cv.wait_until(lock, first);
        continue;
      }
      std::vector<std::shared_ptr<TimerState>> due;
      MonoTime now = MonoNow();
      while (!self->queue.empty() && self->queue.begin()->first <= now) {
        auto it = self->queue.begin();
        it->second->armed = false;
        due.push_back(std::move(it->second));
        self->queue.erase(it);
      }
      lock.unlock();
      for (auto& t : due) {
        if (t->inlineCall) {
          t->fn();
        } else {
          Spawn(t->fn);
        }
      }
      due.clear();  // drop the states (and what their functions hold) outside the lock
      lock.lock();
    }
    return nullptr;
  }

  void arm(const std::shared_ptr<TimerState>& t, Duration d) {
    {
      std::lock_guard lock(mu);
      if (t->armed) queue.erase(t->slot);
      t->slot = queue.emplace(MonoNow() + d, t);
      t->armed = true;
    }
    cv.notify_one();
  }

  bool disarm(const std::shared_ptr<TimerState>& t) {
    std::shared_ptr<TimerState> held;  // released after the lock
    std::lock_guard lock(mu);
    if (!t->armed) return false;
    held = std::move(t->slot->second);
    queue.erase(t->slot);
    t->armed = false;
    return true;
  }
};

}  // namespace

void Spawn(std::function<void()> fn) {
  auto* arg = new std::function<void()>(std::move(fn));
  pthread_t tid;
  if (pthread_create(&tid, nullptr, &runSpawned, arg) != 0) {
    runSpawned(arg);
    return;
  }
  pthread_detach(tid);
}

}  // namespace detail

namespace {
Timer makeTimer(Duration d, std::function<void()> fn, bool inlineCall, std::shared_ptr<detail::TimerState>& out) {
  out = std::make_shared<detail::TimerState>();
  out->fn = std::move(fn);
  out->inlineCall = inlineCall;
  detail::Dispatcher::Get().arm(out, d);
  return Timer();
}
}  // namespace

Timer Timer::AfterFunc(Duration d, std::function<void()> fn) {
  Timer t;
  makeTimer(d, std::move(fn), false, t.state_);
  return t;
}

Timer Timer::AfterFuncInline(Duration d, std::function<void()> fn) {
  Timer t;
  makeTimer(d, std::move(fn), true, t.state_);
  return t;
}

bool Timer::Stop() const {
  if (!state_) return false;
  return detail::Dispatcher::Get().disarm(state_);
}

bool Timer::Reset(Duration d) const {
  if (!state_) return false;
  bool was = detail::Dispatcher::Get().disarm(state_);
  detail::Dispatcher::Get().arm(state_, d);
  return was;
}

}  // namespace vorlane::os
