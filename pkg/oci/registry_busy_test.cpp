#include "pkg/oci/registry_busy_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/opprogress/opprogress.h"
#include "pkg/oci/oci.h"
#include "platform/base/fmt.h"
#include "platform/http/date.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"

namespace vorlane::oci {
namespace {

using namespace std::chrono_literals;

// Fast, repeatable timing for the test's gates: a short limit and pause, and a jitter of exactly
// half the spread.
class OciBusy : public ::testing::Test {
 protected:
  static constexpr os::Duration kLimit = 700ms;
  static constexpr os::Duration kWait = 60ms;
  static constexpr os::Duration kSpread = 20ms;
  const busyTiming timing{kLimit, kWait, kSpread, [](os::Duration spread) { return spread / 2; }};
};

// One answer of the fake registry.
struct Answer {
  int status = 200;
  std::string retryAfter;  // empty: no header
};

// A registry on 127.0.0.1 that answers from a script (then 200), recording what it was sent.
class FakeRegistry {
 public:
  explicit FakeRegistry(std::function<Answer(int n, const http::ServerRequest&)> script = nullptr)
      : script_(std::move(script)),
        server_([this](http::ResponseWriter& w, const http::ServerRequest& r) {
          int n = seen_.fetch_add(1);
          {
            std::lock_guard lock(mu_);
            bodies_.push_back(r.Method + " " + r.Body);
          }
          Answer a = script_ ? script_(n, r) : Answer{};
          if (!a.retryAfter.empty()) w.Headers().Set("Retry-After", a.retryAfter);
          w.WriteHeader(a.status);
          w.Write(a.status == 200 ? "ok" : std::string(100000, 'e'));  // a large error page
        }) {
    EXPECT_FALSE(server_.StartError()) << server_.StartError().Text();
  }
  std::string URL() const { return server_.URL(); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
  int Seen() const { return seen_.load(); }
  std::vector<std::string> Bodies() {
    std::lock_guard lock(mu_);
    return bodies_;
  }

 private:
  std::function<Answer(int, const http::ServerRequest&)> script_;
  std::atomic<int> seen_{0};
  std::mutex mu_;
  std::vector<std::string> bodies_;  // guarded by mu_
  httptest::LoopbackServer server_;
};

std::shared_ptr<http::Client> gateClient(const busyTiming& timing) {
  http::TransportOptions o;
  o.Proxy = [](const http::URL&) -> Result<std::optional<http::URL>> { return std::nullopt; };
  return RegistryClient(std::make_shared<http::Client>(std::make_shared<http::CurlTransport>(o)), timing);
}

// The status of a GET through the gate, or the failure.
Result<int> get(http::Client& c, const os::Context& ctx, const std::string& url) {
  auto resp = c.Get(ctx, url);
  if (!resp) return std::unexpected(resp.error());
  int status = resp->StatusCode;
  resp->Body->Close();
  return status;
}

// Records the waiting notices a context's observer is shown.
class Notices : public opprogress::WaitObserver {
 public:
  opprogress::End Begin(std::string_view) override { return nullptr; }
  std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> w) override { return w; }
  void Yield() override {}
  opprogress::End Wait(std::string_view label) override {
    std::lock_guard lock(mu);
    shown.emplace_back(label);
    return [this](const Error&) { ended.fetch_add(1); };
  }
  std::vector<std::string> Shown() {
    std::lock_guard lock(mu);
    return shown;
  }
  std::mutex mu;
  std::vector<std::string> shown;  // guarded by mu
  std::atomic<int> ended{0};
};

http::Response answer(int status, std::string retryAfter = "") {
  http::Response r;
  r.StatusCode = status;
  if (!retryAfter.empty()) r.Headers.Set("Retry-After", std::move(retryAfter));
  return r;
}

TEST(OciBusyWords, StatusWordsAndTexts) {
  EXPECT_EQ(statusWords(429), "429 Too Many Requests");
  EXPECT_EQ(statusWords(503), "503 Service Unavailable");
  EXPECT_EQ(statusWords(599), "599");
  EXPECT_EQ(busyAnswer("r.example.com", 503).Text(), "r.example.com answered 503 Service Unavailable: it asked to slow down");
  EXPECT_EQ(busyRefusal("r.example.com", 429, 5min + 200ms).Text(),
            "r.example.com kept asking to slow down: its last answer was 429 Too Many Requests, and it had answered "
            "nothing else for 5m0s: oci: the registry kept asking to slow down");
  Error refusal = Error::Make<busyRefusal>("r.example.com", 503, 90s, Error(os::DeadlineExceeded()));
  EXPECT_EQ(refusal.Text(),
            "r.example.com kept asking to slow down: its last answer was 503 Service Unavailable, and it had answered "
            "nothing else for 1m30s when the request's own time ran out: oci: the registry kept asking to slow down");
  EXPECT_TRUE(Is(refusal, ErrRegistryTooBusy()));
  EXPECT_TRUE(Is(refusal, os::DeadlineExceeded()));
}

TEST(OciBusyWords, BusyAnswers) {
  http::Response busy429 = answer(429), busy503 = answer(503, "5"), plain503 = answer(503), blank503 = answer(503, " ");
  EXPECT_TRUE(IsBusyAnswer(&busy429));
  EXPECT_TRUE(IsBusyAnswer(&busy503));
  EXPECT_FALSE(IsBusyAnswer(&plain503));
  EXPECT_TRUE(IsBusyAnswer(&blank503));  // a value, even blank, is present
  http::Response ok = answer(200, "5");
  EXPECT_FALSE(IsBusyAnswer(&ok));
  EXPECT_FALSE(IsBusyAnswer(nullptr));
}

TEST(OciBusyState, RetryAfterForms) {
  const os::Time now = os::Time{1700000000, 0, 0};
  const struct {
    std::string value;
    os::Duration want;
  } cases[] = {
      {"120", 120s},
      {" 7 ", 7s},
      {"+3", 3s},
      {"0", 0s},
      {"-5", 0s},
      {"", 0s},
      {"soon", 0s},
      {"1.5", 0s},
      // Numbers past what a duration holds are a year, not an overflow.
      {"99999999999", std::chrono::hours(24 * 365)},
      {"99999999999999999999999", std::chrono::hours(24 * 365)},
      {http::FormatHTTPDate(os::Time{1700000090, 0, 0}), 90s},  // IMF-fixdate
      {"Tuesday, 14-Nov-23 22:13:50 GMT", 30s},                       // RFC 850
      {"Tue Nov 14 22:13:50 2023", 30s},                               // asctime
      {http::FormatHTTPDate(os::Time{1699999990, 0, 0}), 0s},  // in the past
  };
  for (const auto& c : cases) {
    http::Header h;
    if (!c.value.empty()) h.Set("Retry-After", c.value);
    EXPECT_EQ(retryAfter(h, now), c.want) << "\"" << c.value << "\"";
  }
  http::Header two;
  two.Add("Retry-After", "4");
  two.Add("Retry-After", "9");
  EXPECT_EQ(retryAfter(two, now), 4s);
}

TEST_F(OciBusy, PausePlusJitter) {
  const struct {
    http::Response resp;
    os::Duration pause;
  } cases[] = {
      {answer(429), kWait + kSpread / 2},
      {answer(429, "0"), kWait + kSpread / 2},
      {answer(503, "-1"), kWait + kSpread / 2},
      {answer(429, "later"), kWait + kSpread / 2},
      {answer(429, "120"), 120s + kSpread / 2},
      {answer(503, "2"), 2s + kSpread / 2},
  };
  for (const auto& c : cases) {
    busyHost h;
    h.inFlight = 1;
    const os::MonoTime before = os::MonoNow();
    EXPECT_TRUE(answered(h, os::Background(), "h", &c.resp, Error(), timing));
    const os::MonoTime after = os::MonoNow();
    EXPECT_GE(h.resumeAt, before + c.pause) << c.resp.StatusCode;
    EXPECT_LE(h.resumeAt, after + c.pause) << c.resp.StatusCode;
    EXPECT_TRUE(h.reportDue);
    EXPECT_EQ(h.lastStatus, c.resp.StatusCode);
    EXPECT_TRUE(h.streakSince);
  }
  // Without a spread there is no extra at all.
  busyTiming even = timing;
  even.spread = 0ms;
  busyHost h;
  h.inFlight = 1;
  http::Response r = answer(429);
  const os::MonoTime before = os::MonoNow();
  answered(h, os::Background(), "h", &r, Error(), even);
  EXPECT_LE(h.resumeAt, os::MonoNow() + kWait);
  EXPECT_GE(h.resumeAt, before + kWait);
}

TEST_F(OciBusy, OrdinaryAnswersEndTheRun) {
  busyHost h;
  h.inFlight = 4;
  http::Response busy = answer(429);
  answered(h, os::Background(), "h", &busy, Error(), timing);
  ASSERT_EQ(h.limit, 2);
  // A 503 without Retry-After is an ordinary answer: it ends the run but does not raise.
  http::Response plain503 = answer(503);
  EXPECT_FALSE(answered(h, os::Background(), "h", &plain503, Error(), timing));
  EXPECT_FALSE(h.streakSince);
  EXPECT_EQ(h.successes, 0);
  // A transport failure changes neither the run nor the allowance.
  h.streakSince = os::MonoNow();
  EXPECT_FALSE(answered(h, os::Background(), "h", nullptr, New("dial tcp: refused"), timing));
  EXPECT_TRUE(h.streakSince);
  EXPECT_EQ(h.limit, 2);
  EXPECT_EQ(h.inFlight, 1);
}

TEST_F(OciBusy, HalvedOncePerPause) {
  busyHost h;
  h.inFlight = 8;
  http::Response busy = answer(429);
  answered(h, os::Background(), "h", &busy, Error(), timing);
  EXPECT_EQ(h.limit, 4);
  EXPECT_EQ(h.loweredFrom, 8);
  answered(h, os::Background(), "h", &busy, Error(), timing);  // during the same pause
  EXPECT_EQ(h.limit, 4);
  h.resumeAt = os::MonoNow();  // the pause is over
  answered(h, os::Background(), "h", &busy, Error(), timing);
  EXPECT_EQ(h.limit, 2);
  h.resumeAt = os::MonoNow();
  answered(h, os::Background(), "h", &busy, Error(), timing);
  h.resumeAt = os::MonoNow();
  answered(h, os::Background(), "h", &busy, Error(), timing);
  EXPECT_EQ(h.limit, 1);  // never below one
}

TEST_F(OciBusy, ClimbToTheCeilingThenUnlimited) {
  busyHost h;
  h.ceiling = 8;
  h.inFlight = 5;
  http::Response busy = answer(429), ok = answer(200), failed = answer(500);
  answered(h, os::Background(), "h", &busy, Error(), timing);
  ASSERT_EQ(h.limit, 2);
  std::vector<int64_t> limits;
  for (int i = 0; i < 40 && h.limit != 0; ++i) {
    ++h.inFlight;
    answered(h, os::Background(), "h", &failed, Error(), timing);  // a 500 neither raises nor lowers
    ++h.inFlight;
    answered(h, os::Background(), "h", &ok, Error(), timing);
    limits.push_back(h.limit);
  }
  // 2 good answers to 3, 3 more to 4, ..., 7 more reach the ceiling: unlimited.
  std::vector<int64_t> want;
  for (int64_t limit = 2; limit < 8; ++limit) {
    for (int64_t i = 1; i < limit; ++i) want.push_back(limit);
    want.push_back(limit + 1 < 8 ? limit + 1 : 0);
  }
  EXPECT_EQ(limits, want);
  EXPECT_EQ(h.loweredFrom, 0);

  // Without a ceiling the cap is the count the host was lowered from.
  busyHost g;
  g.inFlight = 4;
  answered(g, os::Background(), "g", &busy, Error(), timing);
  ASSERT_EQ(g.limit, 2);
  for (int i = 0; i < 2; ++i) {
    ++g.inFlight;
    answered(g, os::Background(), "g", &ok, Error(), timing);
  }
  EXPECT_EQ(g.limit, 3);
  for (int i = 0; i < 3; ++i) {
    ++g.inFlight;
    answered(g, os::Background(), "g", &ok, Error(), timing);
  }
  EXPECT_EQ(g.limit, 0);
}

TEST_F(OciBusy, GetResentInPlace) {
  FakeRegistry reg([](int n, const http::ServerRequest&) { return n < 3 ? Answer{429, ""} : Answer{}; });
  auto client = gateClient(timing);
  auto [ctx, counter] = CountAskedAgain(os::Background());
  const os::MonoTime start = os::MonoNow();
  auto status = get(*client, ctx, reg.URL() + "/v2/repo/manifests/1");
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(reg.Seen(), 4);
  EXPECT_EQ(counter->load(), 1);  // one request, however often it was resent
  EXPECT_GE(os::MonoNow() - start, 3 * (kWait + kSpread / 2));
}

TEST_F(OciBusy, FormPostResentInPlace) {
  FakeRegistry reg([](int n, const http::ServerRequest&) { return n == 0 ? Answer{503, "0"} : Answer{}; });
  auto client = gateClient(timing);
  auto req = http::NewRequest(os::Background(), "POST", reg.URL() + "/oauth2/token");
  ASSERT_TRUE(req);
  http::SetBytesBody(*req, "grant_type=refresh_token&scope=x");
  req->Headers.Set("Content-Type", "Application/X-WWW-Form-Urlencoded; charset=utf-8");
  auto resp = client->Do(*req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(reg.Bodies(), (std::vector<std::string>{"POST grant_type=refresh_token&scope=x",
                                                    "POST grant_type=refresh_token&scope=x"}));
}

TEST_F(OciBusy, BlobUploadFailsBusyAndIsResentByTheCaller) {
  FakeRegistry reg([](int n, const http::ServerRequest&) { return n == 0 ? Answer{429, ""} : Answer{201, ""}; });
  auto client = gateClient(timing);
  int calls = 0;
  auto upload = [&]() -> Result<int> {
    ++calls;
    auto req = http::NewRequest(os::Background(), "PUT", reg.URL() + "/v2/repo/blobs/uploads/1?digest=x");
    if (!req) return std::unexpected(req.error());
    http::SetBytesBody(*req, "blob bytes");
    req->Headers.Set("Content-Type", "application/octet-stream");
    auto resp = client->Do(*req);
    if (!resp) return std::unexpected(resp.error());
    return resp->StatusCode;
  };
  auto first = upload();
  ASSERT_FALSE(first);
  const auto* busy = As<busyAnswer>(first.error());
  ASSERT_NE(busy, nullptr) << first.error().Text();
  EXPECT_EQ(busy->Text(), reg.Host() + " answered 429 Too Many Requests: it asked to slow down");
  EXPECT_EQ(reg.Seen(), 1);

  // The caller resends; the gate holds the resend back until the pause is over.
  FakeRegistry reg2([](int n, const http::ServerRequest&) { return n == 0 ? Answer{429, ""} : Answer{201, ""}; });
  calls = 0;
  auto upload2 = [&]() -> Result<int> {
    ++calls;
    auto req = http::NewRequest(os::Background(), "PUT", reg2.URL() + "/v2/repo/blobs/uploads/1?digest=x");
    if (!req) return std::unexpected(req.error());
    http::SetBytesBody(*req, "blob bytes");
    auto resp = client->Do(*req);
    if (!resp) return std::unexpected(resp.error());
    return resp->StatusCode;
  };
  const os::MonoTime start = os::MonoNow();
  auto done = resendWhileBusy<int>(os::Background(), upload2);
  ASSERT_TRUE(done) << done.error().Text();
  EXPECT_EQ(*done, 201);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(reg2.Bodies(), (std::vector<std::string>{"PUT blob bytes", "PUT blob bytes"}));
  EXPECT_GE(os::MonoNow() - start, kWait);

  // The result-less shape behaves the same.
  int tags = 0;
  Error tagged = resendWhileBusy(os::Background(), [&]() -> Error {
    return ++tags < 3 ? Error::Make<busyAnswer>("h", 429) : Error();
  });
  EXPECT_FALSE(tagged);
  EXPECT_EQ(tags, 3);
  Error other = resendWhileBusy(os::Background(), [&]() -> Error { return New("denied"); });
  EXPECT_EQ(other.Text(), "denied");
}

TEST_F(OciBusy, RefusedAfterTheLimit) {
  FakeRegistry reg([](int, const http::ServerRequest&) { return Answer{429, ""}; });
  auto client = gateClient(timing);
  const os::MonoTime start = os::MonoNow();
  auto status = get(*client, os::Background(), reg.URL() + "/v2/repo/tags/list");
  ASSERT_FALSE(status);
  const os::Duration took = os::MonoNow() - start;
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + 2s);  // slack for a loaded machine
  EXPECT_TRUE(Is(status.error(), ErrRegistryTooBusy()));
  EXPECT_NE(status.error().Text().find(reg.Host() +
                                       " kept asking to slow down: its last answer was 429 Too Many Requests, and it had "
                                       "answered nothing else for 1s: oci: the registry kept asking to slow down"),
            std::string::npos)
      << status.error().Text();
  EXPECT_FALSE(IsTransientRegistryError(status.error()));

  // A fresh request while the run goes on is still sent once after the pause; only its resend
  // is refused.
  const int before = reg.Seen();
  auto fresh = get(*client, os::Background(), reg.URL() + "/v2/repo/tags/list");
  ASSERT_FALSE(fresh);
  EXPECT_TRUE(Is(fresh.error(), ErrRegistryTooBusy()));
  EXPECT_EQ(reg.Seen(), before + 1);

  // resendWhileBusy gives up after the limit too.
  int calls = 0;
  const os::MonoTime resendStart = os::MonoNow();
  Error refused = resendWhileBusy(os::Background(), [&]() -> Error {
    ++calls;
    std::this_thread::sleep_for(50ms);
    return Error::Make<busyAnswer>("h.example", 503, kLimit);
  });
  EXPECT_TRUE(Is(refused, ErrRegistryTooBusy()));
  EXPECT_GE(os::MonoNow() - resendStart, kLimit);
  EXPECT_TRUE(refused.Text().starts_with(
      "h.example kept asking to slow down: its last answer was 503 Service Unavailable, and it had answered nothing "
      "else for 1s: "))
      << refused.Text();
}

TEST_F(OciBusy, DeadlineDuringARunIsRefusedWithItsCause) {
  FakeRegistry reg([](int, const http::ServerRequest&) { return Answer{503, "30"}; });
  auto client = gateClient(timing);
  ASSERT_FALSE(get(*client, os::Background(), reg.URL() + "/v2/a/blobs/1").has_value());  // starts a 30 s pause
  auto timed = os::WithTimeout(os::Background(), 150ms);
  const os::MonoTime start = os::MonoNow();
  auto status = get(*client, timed.ctx, reg.URL() + "/v2/a/blobs/1");
  timed.cancel();
  ASSERT_FALSE(status);
  EXPECT_LT(os::MonoNow() - start, 5s);
  EXPECT_TRUE(Is(status.error(), ErrRegistryTooBusy())) << status.error().Text();
  EXPECT_TRUE(Is(status.error(), os::DeadlineExceeded())) << status.error().Text();
  EXPECT_NE(status.error().Text().find("for 1s when the request's own time ran out: oci: the registry kept asking"),
            std::string::npos)
      << status.error().Text();

  // A cancellation during the run is the context's own error.
  auto cancelled = os::WithCancel(os::Background());
  std::thread stop([&] {
    std::this_thread::sleep_for(100ms);
    cancelled.cancel();
  });
  auto c2 = get(*client, cancelled.ctx, reg.URL() + "/v2/a/blobs/1");
  stop.join();
  ASSERT_FALSE(c2);
  EXPECT_TRUE(Is(c2.error(), os::Canceled()));
  EXPECT_FALSE(Is(c2.error(), ErrRegistryTooBusy()));

  // A deadline with no run under way is the context's own error.
  busyHost calm;
  auto past = os::WithTimeout(os::Background(), 0ms);
  EXPECT_FALSE(deadlineRefusal(calm, past.ctx, "calm"));
  past.cancel();
}

TEST_F(OciBusy, OneNoticePerPauseAndOneCountPerRequest) {
  // The first eight requests are answered busy: one pause of a second, which every waiting
  // thread shares (the limit is longer, so that the resends are not refused).
  busyTiming patient = timing;
  patient.limit = 5s;
  // The busy answers wait until all eight first requests are in, so every one of them meets one.
  std::atomic<int> arrived{0};
  FakeRegistry reg([&arrived](int n, const http::ServerRequest&) {
    if (n >= 8) return Answer{};
    arrived.fetch_add(1);
    for (int i = 0; i < 5000 && arrived.load() < 8; ++i) std::this_thread::sleep_for(1ms);
    return Answer{429, "1"};
  });
  auto client = gateClient(patient);
  auto notices = std::make_shared<Notices>();
  auto [counted, counter] = CountAskedAgain(opprogress::With(os::Background(), notices));
  const os::Context ctx = WithConcurrencyCeiling(counted, 8);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  os::Event go;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      go.Wait();
      auto status = get(*client, ctx, reg.URL() + "/v2/repo/manifests/x");
      if (status && *status == 200) ok.fetch_add(1);
    });
  }
  go.Set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 8);
  const std::vector<std::string> shown = notices->Shown();
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  // 1 s and the jitter, in whole seconds rounded up from when the first waiter looked.
  EXPECT_TRUE(shown[0] == reg.Host() + " asked to slow down; waiting 2 s" ||
              shown[0] == reg.Host() + " asked to slow down; waiting 1 s")
      << shown[0];
  EXPECT_EQ(notices->ended.load(), 1);
  // Each request was answered busy once and resent once, and counts once.
  EXPECT_EQ(counter->load(), 8);
  EXPECT_EQ(reg.Seen(), 16);
}

TEST_F(OciBusy, ManyThreadsAtOnce) {
  // Every seventh answer asks to slow down (Retry-After 0: the default pause).
  FakeRegistry reg([](int n, const http::ServerRequest&) { return n % 7 == 3 ? Answer{429, "0"} : Answer{}; });
  auto client = gateClient(timing);
  auto [counted, counter] = CountAskedAgain(os::Background());
  const os::Context ctx = WithConcurrencyCeiling(counted, 6);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0}, failed{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto status = get(*client, ctx, reg.URL() + "/v2/repo/blobs/" + std::to_string(i));
        (status && *status == 200 ? ok : failed).fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 60);
  EXPECT_EQ(failed.load(), 0);
  // Each busy answer cost one resend; each request that met one counts once.
  int busyAnswers = 0;
  for (int n = 0; n < reg.Seen(); ++n) busyAnswers += n % 7 == 3 ? 1 : 0;
  EXPECT_EQ(reg.Seen(), 60 + busyAnswers);
  EXPECT_GE(counter->load(), 1);
  EXPECT_LE(counter->load(), busyAnswers);
  std::shared_ptr<busyHost> h = busyHostFor(reg.Host());
  std::lock_guard lock(h->mu);
  EXPECT_EQ(h->inFlight, 0);
  EXPECT_EQ(h->ceiling, 6);
  EXPECT_FALSE(h->streakSince);
}

// Two gates of their own timings at once in one process: each pauses and gives up as its own
// timing says.
TEST_F(OciBusy, TwoGatesKeepTheirOwnTiming) {
  const busyTiming slow{.limit = 5s, .wait = 600ms, .spread = 0ms};
  const busyTiming brief{.limit = 300ms, .wait = 20ms, .spread = 0ms};
  FakeRegistry once([](int n, const http::ServerRequest&) { return n == 0 ? Answer{429, ""} : Answer{}; });
  FakeRegistry always([](int, const http::ServerRequest&) { return Answer{429, ""}; });
  auto slowClient = gateClient(slow), briefClient = gateClient(brief);
  struct Outcome {
    Result<int> got = 0;
    os::Duration took{};
  } slowRun, briefRun;
  auto timed = [](Outcome& out, http::Client& c, const std::string& url) {
    const os::MonoTime start = os::MonoNow();
    out.got = get(c, os::Background(), url);
    out.took = os::MonoNow() - start;
  };
  std::thread a([&] { timed(slowRun, *slowClient, once.URL() + "/v2/a/manifests/1"); });
  std::thread b([&] { timed(briefRun, *briefClient, always.URL() + "/v2/b/tags/list"); });
  a.join();
  b.join();
  // The slow gate waited its own pause, not the brief one's, and was then answered.
  ASSERT_TRUE(slowRun.got) << slowRun.got.error().Text();
  EXPECT_EQ(*slowRun.got, 200);
  EXPECT_GE(slowRun.took, slow.wait);
  // The brief gate gave up at its own limit, not the slow one's.
  ASSERT_FALSE(briefRun.got);
  EXPECT_TRUE(Is(briefRun.got.error(), ErrRegistryTooBusy())) << briefRun.got.error().Text();
  EXPECT_GE(briefRun.took, brief.limit);
  EXPECT_LT(briefRun.took, brief.limit + 2s);  // slack for a loaded machine
}

TEST(OciBusyClient, RegistryClient) {
  EXPECT_EQ(RegistryClient(nullptr), nullptr);
  EXPECT_FALSE(IsRegistryClient(nullptr));
  auto bare = std::make_shared<http::Client>(std::shared_ptr<http::RoundTripper>());
  bare->Timeout = 7s;
  auto gated = RegistryClient(bare);
  ASSERT_NE(gated, nullptr);
  EXPECT_NE(gated, bare);
  EXPECT_TRUE(IsRegistryClient(gated));
  EXPECT_FALSE(IsRegistryClient(bare));
  EXPECT_EQ(bare->Transport, nullptr);  // the caller's client is not changed
  EXPECT_EQ(gated->Timeout, 7s);
  EXPECT_EQ(RegistryClient(gated), gated);
  // Without a transport of its own the gate sends through the platform's default transport.
  FakeRegistry reg;
  auto status = get(*gated, os::Background(), reg.URL() + "/v2/");
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_EQ(*status, 200);
}

TEST(OciBusyClient, ContextValues) {
  EXPECT_EQ(ceilingFrom(os::Background()), 0);
  EXPECT_EQ(ceilingFrom(WithConcurrencyCeiling(os::Background(), 16)), 16);
  NoteAskedAgain(os::Background());  // no counter: nothing happens
  auto [ctx, counter] = CountAskedAgain(os::Background());
  NoteAskedAgain(ctx);
  NoteAskedAgain(ctx);
  EXPECT_EQ(counter->load(), 2);  // without a per-request mark every call counts
}

}  // namespace
}  // namespace vorlane::oci
