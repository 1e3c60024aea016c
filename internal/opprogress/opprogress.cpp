#include "internal/opprogress/opprogress.h"

#include <mutex>
#include <string>

#include "platform/os/sync.h"
#include "platform/os/timer.h"

namespace vorlane::opprogress {

namespace {

// The context entry's key: private, so only this package reads or writes it.
struct observerKey {};

using Stored = std::shared_ptr<Observer>;

Observer* from(const os::Context& ctx) {
  const Stored* stored = ctx.Value<observerKey, Stored>();
  return stored == nullptr ? nullptr : stored->get();
}

const End& noop() {
  static const End* fn = new End([](const Error&) {});
  return *fn;
}

// The observer's end function behind a once-guard: a call made while the first still runs waits
// for it.
End guarded(End end) {
  if (!end) return noop();
  struct Step {
    os::Once once;
    End end;
  };
  auto step = std::make_shared<Step>();
  step->end = std::move(end);
  return [step](const Error& outcome) { step->once.Do([&] { step->end(outcome); }); };
}

}  // namespace

os::Context With(const os::Context& ctx, std::shared_ptr<Observer> observer) {
  return os::WithValue<observerKey, Stored>(ctx, std::move(observer));
}

os::Context Without(const os::Context& ctx) { return os::WithValue<observerKey, Stored>(ctx, Stored()); }

End Begin(const os::Context& ctx, std::string_view label) {
  Observer* o = from(ctx);
  if (o == nullptr) return noop();
  return guarded(o->Begin(label));
}

End Wait(const os::Context& ctx, std::string_view label) {
  Observer* o = from(ctx);
  if (o == nullptr) return noop();
  if (auto* w = dynamic_cast<WaitObserver*>(o)) return guarded(w->Wait(label));
  return guarded(o->Begin(label));
}

End BeginAfter(const os::Context& ctx, os::Duration delay, std::string_view label) {
  const Stored* stored = ctx.Value<observerKey, Stored>();
  if (stored == nullptr || *stored == nullptr) return noop();
  struct Step {
    std::mutex mu;
    bool done = false;  // guarded by mu
    End end;            // guarded by mu
  };
  auto step = std::make_shared<Step>();
  Stored observer = *stored;
  std::string text(label);
  os::Timer timer = os::Timer::AfterFunc(delay, [step, observer, text] {
    std::lock_guard lock(step->mu);
    if (!step->done) step->end = observer->Begin(text);
  });
  return [step, timer](const Error& outcome) {
    timer.Stop();  // when it has not fired, Begin is never called
    std::lock_guard lock(step->mu);
    if (step->done) return;
    step->done = true;
    if (step->end) step->end(outcome);
  };
}

void Yield(const os::Context& ctx) {
  if (Observer* o = from(ctx)) o->Yield();
}

std::shared_ptr<os::Writer> Beside(const os::Context& ctx, std::shared_ptr<os::Writer> writer) {
  Observer* o = from(ctx);
  if (o == nullptr || writer == nullptr) return writer;
  return o->Beside(std::move(writer));
}

}  // namespace vorlane::opprogress
