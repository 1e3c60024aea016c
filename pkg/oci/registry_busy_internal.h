#pragma once

// Inside the registry back-pressure gate: the per-host state, admission and outcome reports, the
// busy answer and refusal, and the resending of operations the registry answered busy.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "pkg/oci/registry_busy.h"
#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/os/event.h"
#include "platform/os/time.h"

namespace vorlane::oci {

// The ceiling WithConcurrencyCeiling put under ctx; 0 for none.
int ceilingFrom(const os::Context& ctx);

// "429 Too Many Requests", or the bare number for a status without a standard text.
std::string statusWords(int status);

// A busy answer to a request the gate cannot send again in place, carrying the answering gate's
// limit for the caller that resends it.
class busyAnswer final : public ErrorNode {
 public:
  busyAnswer(std::string host, int status, os::Duration limit = busyTiming{}.limit)
      : host(std::move(host)), status(status), limit(limit) {}
  std::string Text() const override;
  std::string host;
  int status;
  os::Duration limit;
};

// The refusal once the registry kept answering busy past the limit, or past the request's own
// deadline (cause).
class busyRefusal final : public ErrorNode {
 public:
  busyRefusal(std::string host, int status, os::Duration waited, Error cause = Error())
      : host(std::move(host)), status(status), waited(waited), cause(std::move(cause)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  std::string host;
  int status;
  os::Duration waited;
  Error cause;
};

// One registry host's shared state.
struct busyHost {
  std::mutex mu;
  os::Event changed;                       // set and replaced on every change; guarded by mu
  int64_t inFlight = 0;                    // guarded by mu
  int64_t limit = 0;                       // 0: no limit; guarded by mu
  int64_t ceiling = 0;                     // guarded by mu
  int64_t loweredFrom = 0;                 // guarded by mu
  int64_t successes = 0;                   // guarded by mu
  std::optional<os::MonoTime> streakSince;  // the run of busy answers; guarded by mu
  os::MonoTime resumeAt{};                  // guarded by mu
  int lastStatus = 0;                       // guarded by mu
  bool reportDue = false;                   // guarded by mu
};

// The state of a host (normalized), created on first use and kept for the process.
std::shared_ptr<busyHost> busyHostFor(const std::string& host);

// Admission; a refusal (once a run has lasted limit) or the context's error.
Error enter(busyHost& h, const os::Context& ctx, const std::string& host, bool again, int64_t ceiling,
            os::Duration limit);
// Reports an outcome, pausing a busy host as timing says; whether it was a busy answer.
bool answered(busyHost& h, const os::Context& ctx, const std::string& host, const http::Response* resp,
              const Error& err, const busyTiming& timing);
// Under h.mu.
void lower(busyHost& h, int64_t inFlight);
void raise(busyHost& h);
// The pause a busy answer asks for; zero when it names none usable.
os::Duration retryAfter(const http::Header& headers, const os::Time& now);
// The refusal for a request whose deadline ran out during a busy run; empty otherwise.
Error deadlineRefusal(busyHost& h, const os::Context& ctx, const std::string& host);

// Repeats op while it fails with a busy answer, until the answering gate's limit is spent; the
// gate holds each repetition back until the pause ends.
template <class T>
Result<T> resendWhileBusy(const os::Context& ctx, const std::function<Result<T>()>& op) {
  std::optional<os::MonoTime> start;
  while (true) {
    Result<T> r = op();
    if (r) return r;
    const busyAnswer* busy = As<busyAnswer>(r.error());
    if (busy == nullptr) return r;
    const os::MonoTime now = os::MonoNow();
    if (!start) start = now;
    if (now - *start >= busy->limit) {
      return std::unexpected(Error::Make<busyRefusal>(busy->host, busy->status, now - *start));
    }
    if (Error err = ctx.Err()) return std::unexpected(err);
  }
}

// The same for an operation without a result.
Error resendWhileBusy(const os::Context& ctx, const std::function<Error()>& op);

}  // namespace vorlane::oci
