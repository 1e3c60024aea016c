#include "platform/os/event.h"

#include <vector>

namespace vorlane::os {

Event::Event() : state_(std::make_shared<detail::EventState>()) {}

Event Event::Never() {
  // One shared state for every context that cannot end; it is never set, so waiters on it only
  // ever leave by a time-out. Kept for the life of the process.
  static auto* never = new std::shared_ptr<detail::EventState>(std::make_shared<detail::EventState>());
  return Event(*never);
}

bool Event::Set() const {
  // Held here so that a waiter that wakes and drops the last other handle cannot free the state
  // while we still notify.
  std::shared_ptr<detail::EventState> s = state_;
  std::map<uint64_t, std::function<void()>> subs;
  {
    std::lock_guard lock(s->mu);
    if (s->set) return false;
    s->set = true;
    subs.swap(s->subscribers);
  }
  s->cv.notify_all();
  for (auto& [id, fn] : subs) fn();
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lock(state_->mu);
  return state_->set;
}

void Event::Wait() const {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->set; });
}

bool Event::WaitFor(Duration timeout) const { return WaitUntil(MonoNow() + timeout); }

bool Event::WaitUntil(MonoTime deadline) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_until(lock, deadline, [&] { return state_->set; });
}

uint64_t Event::Subscribe(std::function<void()> fn) const {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->set) {
      uint64_t id = state_->nextId++;
      state_->subscribers.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

bool Event::Unsubscribe(uint64_t id) const {
  if (id == 0) return false;
  std::lock_guard lock(state_->mu);
  return state_->subscribers.erase(id) > 0;
}

std::optional<size_t> WaitAny(std::span<const Event> events, std::optional<MonoTime> deadline) {
  // One shared wake-up that every event pokes when it is set.
  auto wake = std::make_shared<detail::EventState>();
  std::vector<uint64_t> ids;
  ids.reserve(events.size());
  for (const Event& e : events) {
    ids.push_back(e.Subscribe([wake] {
      {
        std::lock_guard lock(wake->mu);
        wake->set = true;
      }
      wake->cv.notify_all();
    }));
  }
  {
    std::unique_lock lock(wake->mu);
    if (deadline) {
      wake->cv.wait_until(lock, *deadline, [&] { return wake->set; });
    } else {
      wake->cv.wait(lock, [&] { return wake->set; });
    }
  }
  for (size_t i = 0; i < events.size(); i++) events[i].Unsubscribe(ids[i]);
  for (size_t i = 0; i < events.size(); i++) {
    if (events[i].IsSet()) return i;
  }
  return std::nullopt;
}

}  // namespace vorlane::os
