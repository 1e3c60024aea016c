#pragma once

// The registry back-pressure gate: every HTTP request of the registry layer passes through it, so
// that a registry asking to slow down (429, or 503 with Retry-After) slows the whole process for
// that host. Per host: a pause until the time the registry asked for, an allowance of requests in
// flight halved on a busy answer and grown back after runs of good answers, and a refusal once a
// run of busy answers has lasted longer than a request waits on it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::oci {

// A uniformly random duration in [0, spread).
using jitterSource = std::function<os::Duration(os::Duration spread)>;

// How long a run of busy answers may last, the pause when the registry names none, the bound of
// the random extra added to every pause, and the extra's source (none: the process's own; called
// on many threads at once).
struct busyTiming {
  os::Duration limit = std::chrono::minutes(5);
  os::Duration wait = std::chrono::seconds(10);
  os::Duration spread = std::chrono::seconds(1);
  jitterSource jitter;
};

// The client the registry layer sends through: client itself when its transport already is the
// gate (which keeps its own timing), else a copy whose transport is the gate over client's transport (the platform default
// when it has none), pacing with timing. Null for null.
std::shared_ptr<http::Client> RegistryClient(const std::shared_ptr<http::Client>& client, busyTiming timing = {});
bool IsRegistryClient(const std::shared_ptr<http::Client>& client);

// 429, or 503 with a non-empty Retry-After.
bool IsBusyAnswer(const http::Response* resp);

// The concurrency the caller intends toward a host (the gate's allowance never climbs past it).
os::Context WithConcurrencyCeiling(const os::Context& ctx, int ceiling);

// A counter of requests the registry asked to be sent again, shared by everything under ctx.
using askedAgainCounter = std::shared_ptr<std::atomic<int64_t>>;
std::pair<os::Context, askedAgainCounter> CountAskedAgain(const os::Context& ctx);
// Counts one request once however often it is resent.
void NoteAskedAgain(const os::Context& ctx);

}  // namespace vorlane::oci
