#include "pkg/oci/registry_busy.h"

#include <cmath>
#include <map>
#include <random>
#include <shared_mutex>
#include <span>

#include "internal/opprogress/opprogress.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/registry_busy_internal.h"
#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/http/date.h"
#include "platform/http/mime.h"
#include "platform/http/status.h"
#include "platform/http/transport.h"

namespace vorlane::oci {

namespace {

// At most this much of a busy answer's body is read, so the connection can be reused without
// downloading a large error page.
constexpr size_t kBusyBodyDrain = 65536;

struct ceilingKey {};
struct askedAgainCountKey {};
struct askedAgainOnceKey {};
using askedAgainMark = std::shared_ptr<std::atomic<bool>>;

os::Duration processJitter(os::Duration spread) {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(mu);
  std::uniform_int_distribution<int64_t> dist(0, spread.count() - 1);
  return os::Duration(dist(rng));
}

os::Duration jitter(const busyTiming& timing) {
  if (timing.spread <= os::Duration::zero()) return os::Duration::zero();
  return timing.jitter ? timing.jitter(timing.spread) : processJitter(timing.spread);
}

struct hostMap {
  std::shared_mutex mu;
  std::map<std::string, std::shared_ptr<busyHost>, std::less<>> hosts;  // guarded by mu; never shrinks
};
hostMap& hosts() {
  static hostMap* m = new hostMap();  // lives for the process, as every host's state does
  return *m;
}

// Wakes every waiter of the host; under h.mu.
void broadcast(busyHost& h) {
  h.changed.Set();
  h.changed = os::Event();
}

class busyTransport final : public http::RoundTripper {
 public:
  busyTransport(std::shared_ptr<http::RoundTripper> next, busyTiming timing)
      : next_(std::move(next)), timing_(std::move(timing)) {}
  Result<http::Response> RoundTrip(const http::Request& req) override;

 private:
  std::shared_ptr<http::RoundTripper> next_;
  const busyTiming timing_;
};

bool sentAgainInPlace(const http::Request& req) {
  if (!req.HasBody()) return true;
  if (req.Method != "POST" || !req.GetBody) return false;
  http::MediaTypeResult mt = http::ParseMediaType(req.Headers.Get("Content-Type"));
  return !mt.err && mt.value.Type == "application/x-www-form-urlencoded";
}

void drainAndClose(http::Response& resp) {
  if (resp.Body == nullptr) return;
  std::string buf(8192, '\0');
  size_t total = 0;
  while (total < kBusyBodyDrain) {
    size_t want = std::min(buf.size(), kBusyBodyDrain - total);
    auto n = resp.Body->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), want));
    if (!n || *n == 0) break;
    total += *n;
  }
  resp.Body->Close();
}

Result<http::Response> busyTransport::RoundTrip(const http::Request& req) {
  const std::string name = registryhost::Normalize(req.Url.Host);
  std::shared_ptr<busyHost> h = busyHostFor(name);
  http::Request r = req;
  if (r.Ctx.Value<askedAgainCountKey, askedAgainCounter>() != nullptr) {
    r.Ctx = os::WithValue<askedAgainOnceKey>(r.Ctx, std::make_shared<std::atomic<bool>>(false));
  }
  const bool inPlace = sentAgainInPlace(r);
  const int64_t ceiling = std::max(0, ceilingFrom(r.Ctx));
  int lastStatus = 0;
  for (int i = 0;; ++i) {
    if (Error err = enter(*h, r.Ctx, name, i > 0, ceiling, timing_.limit)) return std::unexpected(err);
    http::Request send = r;
    if (i > 0) {
      NoteAskedAgain(r.Ctx);
      if (r.HasBody()) {
        auto body = r.GetBody();
        if (!body) {
          answered(*h, r.Ctx, name, nullptr, body.error(), timing_);
          return std::unexpected(body.error());
        }
        send.Body = *body;
      }
    }
    Result<http::Response> res = next_->RoundTrip(send);
    const bool busy = answered(*h, r.Ctx, name, res ? &*res : nullptr, res ? Error() : res.error(), timing_);
    if (!busy) {
      if (!res) {
        if (Error refusal = deadlineRefusal(*h, r.Ctx, name)) return std::unexpected(refusal);
      }
      return res;
    }
    lastStatus = res->StatusCode;
    drainAndClose(*res);
    if (!inPlace) break;
  }
  return std::unexpected(Error::Make<busyAnswer>(name, lastStatus, timing_.limit));
}

// Whole seconds from now to then, rounded up.
int64_t secondsUntil(os::MonoTime now, os::MonoTime then) {
  auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(then - now).count();
  return (d + 999999999) / 1000000000;
}

}  // namespace

std::string busyAnswer::Text() const { return Sprintf("%s answered %s: it asked to slow down", host, statusWords(status)); }

std::string busyRefusal::Text() const {
  std::string text = Sprintf("%s kept asking to slow down: its last answer was %s, and it had answered nothing else for %s",
                             host, statusWords(status),
                             os::FormatDuration(std::chrono::round<std::chrono::seconds>(waited)));
  if (cause) text += " when the request's own time ran out";
  return text + ": " + errRegistryTooBusy.Get().Text();
}

Unwrapped busyRefusal::Unwrap() const {
  if (cause) return Unwrapped::Many({Error(errRegistryTooBusy.Get()), cause});
  return Unwrapped::One(errRegistryTooBusy.Get());
}

std::string statusWords(int status) {
  std::string text = http::StatusText(status);
  if (text.empty()) return std::to_string(status);
  return std::to_string(status) + " " + text;
}

std::shared_ptr<http::Client> RegistryClient(const std::shared_ptr<http::Client>& client, busyTiming timing) {
  if (client == nullptr) return nullptr;
  if (IsRegistryClient(client)) return client;
  auto copy = std::make_shared<http::Client>(*client);
  std::shared_ptr<http::RoundTripper> next = client->Transport;
  if (next == nullptr) next = http::CurlTransport::Default();
  copy->Transport = std::make_shared<busyTransport>(std::move(next), std::move(timing));
  return copy;
}

bool IsRegistryClient(const std::shared_ptr<http::Client>& client) {
  return client != nullptr && dynamic_cast<const busyTransport*>(client->Transport.get()) != nullptr;
}

bool IsBusyAnswer(const http::Response* resp) {
  if (resp == nullptr) return false;
  if (resp->StatusCode == 429) return true;
  return resp->StatusCode == 503 && !resp->Headers.Get("Retry-After").empty();
}

os::Context WithConcurrencyCeiling(const os::Context& ctx, int ceiling) { return os::WithValue<ceilingKey>(ctx, ceiling); }

int ceilingFrom(const os::Context& ctx) {
  const int* v = ctx.Value<ceilingKey, int>();
  return v != nullptr ? *v : 0;
}

std::pair<os::Context, askedAgainCounter> CountAskedAgain(const os::Context& ctx) {
  auto counter = std::make_shared<std::atomic<int64_t>>(0);
  return {os::WithValue<askedAgainCountKey>(ctx, counter), counter};
}

void NoteAskedAgain(const os::Context& ctx) {
  const askedAgainCounter* counter = ctx.Value<askedAgainCountKey, askedAgainCounter>();
  if (counter == nullptr) return;
  if (const askedAgainMark* mark = ctx.Value<askedAgainOnceKey, askedAgainMark>(); mark != nullptr) {
    if ((*mark)->exchange(true)) return;
  }
  (*counter)->fetch_add(1);
}

std::shared_ptr<busyHost> busyHostFor(const std::string& host) {
  hostMap& m = hosts();
  {
    std::shared_lock lock(m.mu);
    if (auto it = m.hosts.find(host); it != m.hosts.end()) return it->second;
  }
  std::unique_lock lock(m.mu);
  auto [it, inserted] = m.hosts.try_emplace(host, nullptr);
  if (inserted) it->second = std::make_shared<busyHost>();
  return it->second;
}

Error enter(busyHost& h, const os::Context& ctx, const std::string& host, bool again, int64_t ceiling,
            os::Duration limit) {
  opprogress::End endStep;
  auto finish = [&](const Error& err) {
    if (endStep) endStep(err);
    return err;
  };
  while (true) {
    std::optional<os::MonoTime> wake;
    std::string notice;
    os::Event changed;
    {
      std::unique_lock lock(h.mu);
      if (ceiling > h.ceiling) h.ceiling = ceiling;
      const os::MonoTime now = os::MonoNow();
      if (again && h.streakSince && now - *h.streakSince >= limit) {
        Error refusal = Error::Make<busyRefusal>(host, h.lastStatus, now - *h.streakSince);
        lock.unlock();
        return finish(refusal);
      }
      if (now < h.resumeAt) {
        wake = h.resumeAt;
        // A request sent again must reach the refusal above on time.
        if (again && h.streakSince) wake = std::min(h.resumeAt, *h.streakSince + limit);
        if (h.reportDue) {
          h.reportDue = false;
          notice = Sprintf("%s asked to slow down; waiting %d s", host, secondsUntil(now, h.resumeAt));
        }
      } else if (h.limit <= 0 || h.inFlight < h.limit) {
        ++h.inFlight;
        lock.unlock();
        return finish(Error());
      }
      changed = h.changed;
    }
    if (!notice.empty() && !endStep) endStep = opprogress::Wait(ctx, notice);
    const os::Event events[] = {changed, ctx.Done()};
    os::WaitAny(events, wake);
    if (Error err = ctx.Err()) {
      if (Error refusal = deadlineRefusal(h, ctx, host)) return finish(refusal);
      return finish(err);
    }
  }
}

bool answered(busyHost& h, const os::Context& ctx, const std::string& host, const http::Response* resp,
              const Error& err, const busyTiming& timing) {
  (void)ctx;
  (void)host;
  const os::MonoTime now = os::MonoNow();
  const os::Time wallNow = os::WallNow();
  std::lock_guard lock(h.mu);
  const int64_t inFlight = h.inFlight;
  --h.inFlight;
  bool busy = false;
  if (!err && resp != nullptr) {
    if (IsBusyAnswer(resp)) {
      busy = true;
      h.lastStatus = resp->StatusCode;
      if (!h.streakSince) h.streakSince = now;
      // Busy answers that arrive while a pause runs change neither the pause nor the allowance.
      if (!(now < h.resumeAt)) {
        os::Duration delay = retryAfter(resp->Headers, wallNow);
        if (delay <= os::Duration::zero()) delay = timing.wait;
        delay += jitter(timing);
        h.resumeAt = now + delay;
        h.reportDue = true;
        lower(h, inFlight);
      }
    } else {
      h.streakSince.reset();
      if (resp->StatusCode < 500) raise(h);
    }
  }
  broadcast(h);
  return busy;
}

void lower(busyHost& h, int64_t inFlight) {
  int64_t base = h.limit;
  if (h.limit == 0) {
    base = std::max<int64_t>(inFlight, 1);
    h.loweredFrom = base;
  }
  h.limit = std::max<int64_t>(base / 2, 1);
  h.successes = 0;
}

void raise(busyHost& h) {
  if (h.limit == 0) return;
  if (++h.successes < h.limit) return;
  h.successes = 0;
  ++h.limit;
  const int64_t cap = h.ceiling != 0 ? h.ceiling : h.loweredFrom;
  if (h.limit < cap) return;
  h.limit = 0;
  h.loweredFrom = 0;
}

os::Duration retryAfter(const http::Header& headers, const os::Time& now) {
  const std::vector<std::string>* values = headers.Values("Retry-After");
  if (values == nullptr || values->empty()) return os::Duration::zero();
  const std::string_view v = strings::TrimSpace((*values)[0]);
  if (v.empty()) return os::Duration::zero();
  size_t digits = (v[0] == '+' || v[0] == '-') ? 1 : 0;
  bool integer = digits < v.size();
  for (size_t i = digits; i < v.size(); ++i) integer = integer && v[i] >= '0' && v[i] <= '9';
  if (integer) {
    if (v[0] == '-') return os::Duration::zero();
    auto n = strconv::ParseInt(v, 10, 64);
    // A number too large to hold is still a long pause; the busy limit caps what it costs.
    if (!n) return std::chrono::hours(24 * 365);
    if (*n <= 0) return os::Duration::zero();
    if (*n > 365LL * 24 * 3600) return std::chrono::hours(24 * 365);
    return std::chrono::seconds(*n);
  }
  auto when = http::ParseHTTPDate(v);
  if (!when) return os::Duration::zero();
  os::Duration d = os::Sub(*when, now);
  return d > os::Duration::zero() ? d : os::Duration::zero();
}

Error deadlineRefusal(busyHost& h, const os::Context& ctx, const std::string& host) {
  Error err = ctx.Err();
  if (!err || !Is(err, os::DeadlineExceeded())) return nullptr;
  std::lock_guard lock(h.mu);
  if (!h.streakSince) return nullptr;
  return Error::Make<busyRefusal>(host, h.lastStatus, os::MonoNow() - *h.streakSince, err);
}

Error resendWhileBusy(const os::Context& ctx, const std::function<Error()>& op) {
  auto r = resendWhileBusy<bool>(ctx, std::function<Result<bool>()>([&]() -> Result<bool> {
                                   if (Error err = op()) return std::unexpected(err);
                                   return true;
                                 }));
  return r ? Error() : r.error();
}

}  // namespace vorlane::oci
