#include <map>
#include <mutex>
#include <optional>

#include "pkg/egress/egress.h"
#include "platform/base/fmt.h"
#include "platform/os/timer.h"

namespace vorlane::egress {

namespace {

struct answerWaitKey {};
struct answerRateKey {};

// One request's wait: it runs from the moment the request is fully sent until the headers
// arrive, and again during every read of the body, so it measures silence, not total time.
class answerClock : public std::enable_shared_from_this<answerClock> {
 public:
  answerClock(os::Duration wait, os::CancelFunc cancel) : wait_(wait), cancel_(std::move(cancel)) {}

  void requestSent() {
    std::lock_guard lock(mu_);
    if (!answered_) startLocked();
  }
  void startWaiting() {
    std::lock_guard lock(mu_);
    startLocked();
  }
  void stopWaiting() {
    std::lock_guard lock(mu_);
    stopLocked();
  }
  void answerBegan() {
    std::lock_guard lock(mu_);
    stopLocked();
    answered_ = true;
  }
  bool expired() const {
    std::lock_guard lock(mu_);
    return fired_;
  }
  void cancel() const { cancel_(); }
  os::Duration wait() const { return wait_; }

 private:
  void startLocked() {
    if (fired_ || started_) return;
    started_ = true;
    const uint64_t generation = ++generation_;
    std::weak_ptr<answerClock> self = weak_from_this();
    timer_ = os::Timer::AfterFunc(wait_, [self, generation] {
      if (auto c = self.lock()) c->expire(generation);
    });
  }
  void stopLocked() {
    if (timer_) {
      timer_->Stop();
      timer_.reset();
    }
    started_ = false;
  }
  void expire(uint64_t generation) {
    {
      std::lock_guard lock(mu_);
      // A wait stopped (or restarted) while this call was on its way is no longer the one running.
      if (!started_ || generation != generation_) return;
      fired_ = true;
    }
    // Aborts the exchange wherever it stands: connecting, writing, awaiting headers, reading.
    cancel_();
  }

  const os::Duration wait_;
  const os::CancelFunc cancel_;
  mutable std::mutex mu_;
  std::optional<os::Timer> timer_;  // guarded by mu_
  bool fired_ = false;              // guarded by mu_
  bool started_ = false;            // guarded by mu_
  bool answered_ = false;           // guarded by mu_
  uint64_t generation_ = 0;         // the running wait's number; guarded by mu_
};

// The request body as handed to the sender: the clock learns the request is sent once the body
// has been read to its end (or to its declared length, after which the sender reads no more).
class sentBody final : public os::Reader {
 public:
  sentBody(std::shared_ptr<os::Reader> inner, std::shared_ptr<answerClock> clock, int64_t length)
      : inner_(std::move(inner)), clock_(std::move(clock)), length_(length) {}

  Result<size_t> Read(std::span<uint8_t> buf) override {
    auto n = inner_->Read(buf);
    if (!n) return n;
    total_ += static_cast<int64_t>(*n);
    if ((*n == 0 && !buf.empty()) || (length_ > 0 && total_ >= length_)) {
      std::call_once(sent_, [this] { clock_->requestSent(); });
    }
    return n;
  }

 private:
  std::shared_ptr<os::Reader> inner_;
  std::shared_ptr<answerClock> clock_;
  int64_t length_;
  int64_t total_ = 0;
  std::once_flag sent_;
};

// The response body as handed to the caller: each read may take at most the answer wait, and
// past the grace period the bytes read so far must keep up with the least rate.
class awaitedBody final : public http::ReadCloser {
 public:
  awaitedBody(std::unique_ptr<http::ReadCloser> inner, std::shared_ptr<answerClock> clock, std::string host,
              AnswerRate rate)
      : inner_(std::move(inner)), clock_(std::move(clock)), host_(std::move(host)), rate_(rate) {}
  ~awaitedBody() override { clock_->cancel(); }

  Result<size_t> Read(std::span<uint8_t> buf) override {
    if (slow_) return std::unexpected(slow_);
    clock_->startWaiting();
    auto n = inner_->Read(buf);
    clock_->stopWaiting();
    if (!n && clock_->expired()) {
      return std::unexpected(Error::Make<noAnswerError>(host_, clock_->wait(), true));
    }
    if (n && *n > 0) {
      bytes_ += *n;
      const os::Duration took = std::chrono::duration_cast<os::Duration>(os::MonoNow() - began_);
      const double seconds = std::chrono::duration<double>(took).count();
      if (took > rate_.grace && double(bytes_) < double(rate_.bytesPerSecond) * seconds) {
        slow_ = Error::Make<slowAnswerError>(host_, bytes_, took, rate_);
        clock_->cancel();
        return std::unexpected(slow_);
      }
    }
    return n;
  }

  void Close() override {
    inner_->Close();
    clock_->cancel();
  }

 private:
  std::unique_ptr<http::ReadCloser> inner_;
  std::shared_ptr<answerClock> clock_;
  std::string host_;
  const AnswerRate rate_;
  const os::MonoTime began_ = os::MonoNow();
  uint64_t bytes_ = 0;
  Error slow_;  // once too slow, every later read says so
};

struct standardCopyMap {
  std::mutex mu;
  // Keyed by the plain transport, which the entry keeps alive for the process.
  std::map<const http::CurlTransport*, std::pair<std::shared_ptr<http::CurlTransport>, std::shared_ptr<http::CurlTransport>>>
      copies;  // guarded by mu
};
standardCopyMap& standardCopies() {
  static standardCopyMap* m = new standardCopyMap();
  return *m;
}

}  // namespace

std::string noAnswerError::Text() const {
  const std::string cond = ErrNoAnswerInTime().Text();
  if (partway) {
    return Sprintf("%s stopped answering: nothing more of its answer arrived for %s: %s", host, os::FormatDuration(wait),
                   cond);
  }
  return Sprintf("%s did not answer within %s: %s", host, os::FormatDuration(wait), cond);
}

Unwrapped noAnswerError::Unwrap() const { return Unwrapped::One(ErrNoAnswerInTime()); }

std::string slowAnswerError::Text() const {
  return Sprintf("%s answers too slowly: %d bytes in %s, below the least rate of %d bytes a second an answer must keep "
                 "after its first %s: %s",
                 host, bytes, os::FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(took)),
                 rate.bytesPerSecond, os::FormatDuration(rate.grace), ErrNoAnswerInTime().Text());
}

Unwrapped slowAnswerError::Unwrap() const { return Unwrapped::One(ErrNoAnswerInTime()); }

os::Context WithAnswerRate(const os::Context& ctx, AnswerRate rate) { return os::WithValue<answerRateKey>(ctx, rate); }

AnswerRate AnswerRateFor(const os::Context& ctx) {
  const AnswerRate* r = ctx.Value<answerRateKey, AnswerRate>();
  if (r != nullptr && r->grace > os::Duration::zero() && r->bytesPerSecond > 0) return *r;
  return kDefaultAnswerRate;
}

os::Context WithAnswerWait(const os::Context& ctx, os::Duration wait) {
  return os::WithValue<answerWaitKey>(ctx, wait);
}

os::Duration AnswerWaitFor(const os::Context& ctx) {
  const os::Duration* d = ctx.Value<answerWaitKey, os::Duration>();
  if (d != nullptr && *d > os::Duration::zero()) return *d;
  return kDefaultAnswerWait;
}

std::shared_ptr<http::RoundTripper> RoundTripper() {
  return std::make_shared<answerWaitTransport>(http::CurlTransport::Default());
}

Result<http::Response> answerWaitTransport::RoundTrip(const http::Request& req) {
  const os::Context& ctx = req.Ctx;
  const os::Duration wait = AnswerWaitFor(ctx);
  os::CancelableContext child = os::WithCancel(ctx);
  auto clock = std::make_shared<answerClock>(wait, child.cancel);
  http::Request clone = req;
  clone.Ctx = child.ctx;
  if (req.HasBody()) {
    clone.Body = std::make_shared<sentBody>(req.Body, clock, req.ContentLength);
    if (req.GetBody) {
      clone.GetBody = [getBody = req.GetBody, clock, length = req.ContentLength]() -> Result<std::shared_ptr<os::Reader>> {
        auto body = getBody();
        if (!body) return body;
        return std::shared_ptr<os::Reader>(std::make_shared<sentBody>(*body, clock, length));
      };
    }
  } else {
    clock->requestSent();
  }
  Result<http::Response> res = next->RoundTrip(clone);
  clock->answerBegan();
  if (!res) {
    child.cancel();
    if (clock->expired()) return std::unexpected(Error::Make<noAnswerError>(req.Url.Host, wait, false));
    return res;
  }
  res->Body = std::make_unique<awaitedBody>(std::move(res->Body), clock, req.Url.Host, AnswerRateFor(ctx));
  return res;
}

std::pair<std::shared_ptr<http::CurlTransport>, bool> StandardTransport(const std::shared_ptr<http::Client>& client) {
  if (client == nullptr || client->Transport == nullptr) return {nullptr, false};
  if (auto plain = std::dynamic_pointer_cast<http::CurlTransport>(client->Transport)) return {plain, true};
  const auto* waiting = dynamic_cast<const answerWaitTransport*>(client->Transport.get());
  if (waiting == nullptr) return {nullptr, false};
  auto plain = std::dynamic_pointer_cast<http::CurlTransport>(waiting->next);
  if (plain == nullptr) return {nullptr, false};
  standardCopyMap& m = standardCopies();
  std::lock_guard lock(m.mu);
  auto it = m.copies.find(plain.get());
  if (it == m.copies.end()) {
    http::TransportOptions options = plain->Options();
    options.ResponseHeaderTimeout = kDefaultAnswerWait;
    it = m.copies.emplace(plain.get(), std::make_pair(plain, plain->With(std::move(options)))).first;
  }
  return {it->second.second, true};
}

}  // namespace vorlane::egress
