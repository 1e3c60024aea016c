#include <gtest/gtest.h>

#include <thread>

#include "pkg/egress/egress.h"
#include "platform/http/errors.h"
#include "platform/http/httptest/httptest.h"
#include "platform/os/timer.h"

namespace vorlane::egress {
namespace {

using httptest::LoopbackServer;
using httptest::Misbehaviour;
using httptest::RawServer;
using namespace std::chrono_literals;

std::shared_ptr<http::Client> client() { return HTTPClient(workspaceconfig::Config{}).value(); }

// The body, or the failure of fetching it.
Result<std::string> fetch(const os::Context& ctx, const std::string& url) {
  auto resp = client()->Get(ctx, url);
  if (!resp) return std::unexpected(resp.error());
  return http::ReadAll(*resp->Body, 64 << 20);
}

// A body handed out slowly, in pieces.
class SlowBody final : public os::Reader {
 public:
  SlowBody(size_t pieces, size_t pieceBytes, os::Duration pause) : left_(pieces), size_(pieceBytes), pause_(pause) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    if (left_ == 0) return 0;
    if (offset_ == 0) std::this_thread::sleep_for(pause_);
    size_t n = std::min(buf.size(), size_ - offset_);
    std::fill_n(buf.begin(), n, uint8_t('u'));
    offset_ += n;
    if (offset_ == size_) {
      offset_ = 0;
      --left_;
    }
    return n;
  }

 private:
  size_t left_, size_;
  os::Duration pause_;
  size_t offset_ = 0;
};

TEST(EgressAnswerWaitValues, FromTheContext) {
  EXPECT_EQ(AnswerWaitFor(os::Background()), 30s);
  EXPECT_EQ(AnswerWaitFor(WithAnswerWait(os::Background(), 5min)), 5min);
  EXPECT_EQ(AnswerWaitFor(WithAnswerWait(os::Background(), 0s)), 30s);
  EXPECT_EQ(AnswerWaitFor(WithAnswerWait(os::Background(), -3s)), 30s);
  EXPECT_EQ(AnswerWaitFor(WithAnswerWait(WithAnswerWait(os::Background(), 5min), 2s)), 2s);

  EXPECT_EQ(noAnswerError("registry.example.com", 30s, false).Text(),
            "registry.example.com did not answer within 30s: egress: the server did not answer in time");
  EXPECT_EQ(noAnswerError("registry.example.com:5000", 5min, true).Text(),
            "registry.example.com:5000 stopped answering: nothing more of its answer arrived for 5m0s: egress: the "
            "server did not answer in time");
  Error err = Error::Make<noAnswerError>("h", 30s, false);
  EXPECT_TRUE(Is(err, ErrNoAnswerInTime()));
  EXPECT_TRUE(http::IsTimeout(err));
}

TEST(EgressAnswerWait, SilentServer) {
  RawServer silent(Misbehaviour::kSilent);
  const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
  const os::MonoTime start = os::MonoNow();
  auto got = fetch(WithAnswerWait(os::Background(), 300ms), silent.URL() + "/v2/");
  const os::Duration took = os::MonoNow() - start;
  ASSERT_FALSE(got);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
  const auto* e = As<noAnswerError>(got.error());
  ASSERT_NE(e, nullptr) << got.error().Text();
  EXPECT_FALSE(e->partway);
  EXPECT_EQ(e->Text(), host + " did not answer within 300ms: egress: the server did not answer in time");
  EXPECT_TRUE(Is(got.error(), ErrNoAnswerInTime()));
  EXPECT_TRUE(http::IsTimeout(got.error()));
}

TEST(EgressAnswerWait, StallMidBody) {
  RawServer stall(Misbehaviour::kStallMidBody);
  const std::string host = "127.0.0.1:" + std::to_string(stall.Port());
  // A wait a loaded machine cannot overrun before the first bytes arrive.
  auto got = fetch(WithAnswerWait(os::Background(), 2s), stall.URL() + "/blob");
  ASSERT_FALSE(got);
  const auto* e = As<noAnswerError>(got.error());
  ASSERT_NE(e, nullptr) << got.error().Text();
  EXPECT_TRUE(e->partway);
  EXPECT_EQ(e->Text(),
            host + " stopped answering: nothing more of its answer arrived for 2s: egress: the server did not answer "
                   "in time");
}

TEST(EgressAnswerWait, SlowButSteadyDownload) {
  RawServer slow(Misbehaviour::kSlowSteady);
  slow.BodyBytes = 600;  // one every 5 ms: three seconds in all
  const os::MonoTime start = os::MonoNow();
  auto got = fetch(WithAnswerWait(os::Background(), 1s), slow.URL() + "/");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->size(), slow.BodyBytes);
  EXPECT_GT(os::MonoNow() - start, 2s);  // far longer than the wait, which measures silence
}

TEST(EgressAnswerWaitValues, RateFromTheContext) {
  EXPECT_EQ(AnswerRateFor(os::Background()).grace, 60s);
  EXPECT_EQ(AnswerRateFor(os::Background()).bytesPerSecond, 8192u);
  EXPECT_EQ(AnswerRateFor(WithAnswerRate(os::Background(), {2s, 10})).bytesPerSecond, 10u);
  EXPECT_EQ(AnswerRateFor(WithAnswerRate(os::Background(), {0s, 10})).grace, 60s);
  EXPECT_EQ(AnswerRateFor(WithAnswerRate(os::Background(), {2s, 0})).bytesPerSecond, 8192u);
}

// Never silent for the answer wait, yet far below the least rate: refused once the grace is over,
// long before the whole answer has trickled in.
TEST(EgressAnswerWait, TricklingAnswer) {
  RawServer trickle(Misbehaviour::kSlowSteady);
  trickle.BodyBytes = 4000;  // one every 5 ms: twenty seconds in all
  const std::string host = "127.0.0.1:" + std::to_string(trickle.Port());
  auto got = fetch(WithAnswerRate(WithAnswerWait(os::Background(), 5s), {300ms, 1024}), trickle.URL() + "/manifest");
  ASSERT_FALSE(got);
  const auto* e = As<slowAnswerError>(got.error());
  ASSERT_NE(e, nullptr) << got.error().Text();
  EXPECT_TRUE(Is(got.error(), ErrNoAnswerInTime()));
  EXPECT_LT(e->bytes, trickle.BodyBytes);
  EXPECT_TRUE(e->Text().starts_with(host + " answers too slowly: ")) << e->Text();
  EXPECT_NE(e->Text().find("below the least rate of 1024 bytes a second an answer must keep after its first 300ms: "
                           "egress: the server did not answer in time"),
            std::string::npos)
      << e->Text();
}

TEST(EgressAnswerWait, SlowLargeUpload) {
  LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest& r) { w.Write(std::to_string(r.Body.size())); });
  ASSERT_FALSE(server.StartError());
  for (bool knownLength : {true, false}) {
    const size_t pieces = 30, pieceBytes = 64 << 10;  // 1.8 s of sending, longer than the wait
    auto req = http::NewRequest(WithAnswerWait(os::Background(), 1s), "PUT", server.URL() + "/upload",
                                std::make_shared<SlowBody>(pieces, pieceBytes, 60ms));
    ASSERT_TRUE(req);
    req->ContentLength = knownLength ? static_cast<int64_t>(pieces * pieceBytes) : -1;
    const os::MonoTime start = os::MonoNow();
    auto resp = client()->Do(*req);
    ASSERT_TRUE(resp) << resp.error().Text();
    EXPECT_GT(os::MonoNow() - start, 1500ms);
    auto body = http::ReadAll(*resp->Body, 1 << 10);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, std::to_string(pieces * pieceBytes)) << knownLength;
  }
}

TEST(EgressAnswerWait, CallersOwnCancellationPassesThrough) {
  RawServer silent(Misbehaviour::kSilent);
  auto cancelled = os::WithCancel(WithAnswerWait(os::Background(), 5s));
  os::Timer::AfterFunc(100ms, cancelled.cancel);
  auto got = fetch(cancelled.ctx, silent.URL() + "/");
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), os::Canceled())) << got.error().Text();
  EXPECT_EQ(As<noAnswerError>(got.error()), nullptr);
  EXPECT_FALSE(Is(got.error(), ErrNoAnswerInTime()));

  auto deadline = os::WithTimeout(WithAnswerWait(os::Background(), 5s), 100ms);
  auto late = fetch(deadline.ctx, silent.URL() + "/");
  deadline.cancel();
  ASSERT_FALSE(late);
  EXPECT_TRUE(Is(late.error(), os::DeadlineExceeded())) << late.error().Text();
  EXPECT_EQ(As<noAnswerError>(late.error()), nullptr);

  // Mid-body too: the caller's cancellation is its own.
  RawServer stall(Misbehaviour::kStallMidBody);
  auto midBody = os::WithCancel(WithAnswerWait(os::Background(), 5s));
  auto resp = client()->Get(midBody.ctx, stall.URL() + "/");
  ASSERT_TRUE(resp) << resp.error().Text();
  os::Timer::AfterFunc(100ms, midBody.cancel);
  auto body = http::ReadAll(*resp->Body, 1 << 20);
  ASSERT_FALSE(body);
  EXPECT_EQ(As<noAnswerError>(body.error()), nullptr) << body.error().Text();
}

TEST(EgressAnswerWait, AnswersPassThroughUnchanged) {
  LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest&) {
    w.Headers().Set("X-Kept", "yes");
    w.WriteHeader(503);
    w.Write("down");
  });
  ASSERT_FALSE(server.StartError());
  auto resp = client()->Get(os::Background(), server.URL() + "/");
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 503);
  EXPECT_EQ(resp->Headers.Get("X-Kept"), "yes");
  auto body = http::ReadAll(*resp->Body, 1 << 10);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "down");
  resp->Body->Close();
  resp->Body->Close();  // closing twice is harmless
}

}  // namespace
}  // namespace vorlane::egress
