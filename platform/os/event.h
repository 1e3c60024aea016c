#pragma once

// A one-shot signal that threads can wait on, alone, with a time-out, or several at once. A
// context's Done() is one.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/os/time.h"

namespace vorlane::os {

namespace detail {
struct EventState {
  std::mutex mu;
  std::condition_variable cv;
  bool set = false;      // guarded by mu
  uint64_t nextId = 1;   // guarded by mu
  std::map<uint64_t, std::function<void()>> subscribers;  // guarded by mu
};
}  // namespace detail

class Event {
 public:
  // A new event, not yet set.
  Event();
  // An event that is never set (what a context that cannot end gives).
  static Event Never();

  // Sets the event: wakes every waiter and runs every subscriber once, on this thread. Later
  // calls do nothing. Returns whether this call set it.
  bool Set() const;
  bool IsSet() const;

  // Waits until the event is set.
  void Wait() const;
  // Waits until the event is set or the time is spent; whether it was set.
  bool WaitFor(Duration timeout) const;
  bool WaitUntil(MonoTime deadline) const;

  // Runs fn once when the event is set: at once, on this thread, when it already is (returning
  // 0), else on the thread that sets it (returning an id for Unsubscribe). fn must not block.
  uint64_t Subscribe(std::function<void()> fn) const;
  // Removes a subscription; whether it was still waiting.
  bool Unsubscribe(uint64_t id) const;

  // Whether two handles are the same event.
  friend bool operator==(const Event& a, const Event& b) { return a.state_ == b.state_; }

 private:
  explicit Event(std::shared_ptr<detail::EventState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::EventState> state_;
};

// Waits until one of the events is set, or until the deadline when one is given. The index of
// the first event found set, or nothing when the deadline passed first.
std::optional<size_t> WaitAny(std::span<const Event> events, std::optional<MonoTime> deadline = std::nullopt);

}  // namespace vorlane::os
