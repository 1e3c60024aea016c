#pragma once

// Operation progress: deep code announces the steps it takes through its context, without
// knowing who, if anyone, watches. A front end installs an observer with With; without one every
// call does nothing, allocates nothing and starts no timer.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::opprogress {

// Ends a step with its outcome (empty on success). Every End this package returns may be called
// any number of times, from any thread; only the first call has an effect.
using End = std::function<void(const Error& outcome)>;

class Observer {
 public:
  virtual ~Observer() = default;
  // A step starts; the returned function ends it. It may return an empty End.
  virtual End Begin(std::string_view label) = 0;
  // A writer whose output appears beside the progress display without corrupting it.
  virtual std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> writer) = 0;
  // The display steps aside: the caller is about to use the terminal.
  virtual void Yield() = 0;
};

// An observer that tells waiting from working.
class WaitObserver : public Observer {
 public:
  virtual End Wait(std::string_view label) = 0;
};

// A child context carrying the observer.
os::Context With(const os::Context& ctx, std::shared_ptr<Observer> observer);
// A child context carrying no observer: work under it reports nothing.
os::Context Without(const os::Context& ctx);

End Begin(const os::Context& ctx, std::string_view label);
// As Begin, for a step that waits: the observer's Wait when it is a WaitObserver.
End Wait(const os::Context& ctx, std::string_view label);
// A step announced only if it is still running once delay has passed.
End BeginAfter(const os::Context& ctx, os::Duration delay, std::string_view label);
void Yield(const os::Context& ctx);
// The observer's Beside of writer, when there is an observer and a writer; else writer.
std::shared_ptr<os::Writer> Beside(const os::Context& ctx, std::shared_ptr<os::Writer> writer);

}  // namespace vorlane::opprogress
