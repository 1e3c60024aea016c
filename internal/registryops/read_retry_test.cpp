#include "internal/registryops/read_retry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "internal/retry/retry.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/registry_busy.h"
#include "pkg/oci/remote.h"
#include "platform/ocidist/content.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/base/fmt.h"
#include "platform/os/io.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::registryops {
namespace {

using namespace std::chrono_literals;

// A body that serves its bytes, then fails with cut (or ends when cut is empty); it notes closing.
class scriptedBody final : public http::ReadCloser {
 public:
  scriptedBody(std::string data, Error cut, std::shared_ptr<std::atomic<int>> closed)
      : data_(std::move(data)), cut_(std::move(cut)), closed_(std::move(closed)) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    if (pos_ == data_.size()) {
      if (cut_) return std::unexpected(cut_);
      return size_t{0};
    }
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    reads_++;
    return n;
  }
  void Close() override { closed_->fetch_add(1); }

 private:
  std::string data_;
  size_t pos_ = 0;
  int reads_ = 0;
  Error cut_;
  std::shared_ptr<std::atomic<int>> closed_;
};

struct Step {
  int status = 200;
  std::string body;
  Error cut;            // the body fails after its bytes
  Error transport;      // no answer at all
  std::string retryAfter;
};

// The transport underneath: answers from a script, counting what it was sent and what was closed.
class scriptedBase final : public http::RoundTripper {
 public:
  explicit scriptedBase(std::vector<Step> steps) : steps_(std::move(steps)) {}
  Result<http::Response> RoundTrip(const http::Request& req) override {
    int n = sent.fetch_add(1);
    const Step& s = steps_.at(std::min<size_t>(n, steps_.size() - 1));
    (void)req;
    if (s.transport) return std::unexpected(s.transport);
    http::Response r;
    r.StatusCode = s.status;
    if (!s.retryAfter.empty()) r.Headers.Set("Retry-After", s.retryAfter);
    r.Body = std::make_unique<scriptedBody>(s.body, s.cut, closed);
    return r;
  }
  std::atomic<int> sent{0};
  std::shared_ptr<std::atomic<int>> closed = std::make_shared<std::atomic<int>>(0);

 private:
  std::vector<Step> steps_;
};

// The transports of these tests pause kPause before asking again.
class RegistryReadRetry : public ::testing::Test {
 protected:
  static constexpr os::Duration kPause = 20ms;
};

http::Request get(const os::Context& ctx, std::string method = "GET") {
  return *http::NewRequest(ctx, std::move(method), "http://127.0.0.1:1/v2/a/tags/list");
}

std::string readAll(http::Response& r) {
  auto got = http::ReadAll(*r.Body, 64 << 20);
  EXPECT_TRUE(got) << got.error().Text();
  return got ? *got : "";
}

TEST_F(RegistryReadRetry, AnswersByStatus) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    int sent;
    int status;  // 0: an error is expected
  };
  std::vector<Case> cases = {
      {"502 502 200", {{502}, {502}, {200, "ok"}}, 3, 200},
      {"500 three times is an answer", {{500}, {500}, {500}}, 3, 500},
      {"404 at once", {{404}, {200}}, 1, 404},
      {"429 at once", {{429, "", {}, {}, "1"}, {200}}, 1, 429},
      {"503 with Retry-After at once", {{503, "", {}, {}, "2"}, {200}}, 1, 503},
      {"503 without Retry-After retried", {{503}, {200, "ok"}}, 2, 200},
      {"408 retried", {{408}, {200, "ok"}}, 2, 200},
      {"cut body retried", {{200, "par", os::ErrUnexpectedEOF()}, {200, "whole"}}, 2, 200},
      {"401 at once", {{401}, {200}}, 1, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = std::make_shared<scriptedBase>(c.steps);
    readRetryingTransport t(base, kPause);
    auto got = t.RoundTrip(get(os::Background()));
    EXPECT_EQ(base->sent.load(), c.sent);
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->StatusCode, c.status);
    got->Body->Close();
  }
}

TEST_F(RegistryReadRetry, WaitsGrowAndTransportFailuresEndTheRetries) {
  auto base = std::make_shared<scriptedBase>(std::vector<Step>{{500}, {500}, {500}});
  readRetryingTransport t(base, 100ms);
  auto start = std::chrono::steady_clock::now();
  auto got = t.RoundTrip(get(os::Background()));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(got);
  EXPECT_EQ(got->StatusCode, 500);
  EXPECT_GE(took, 300ms);  // 100 ms, then 200 ms
  got->Body->Close();
  // Every refused answer but the one handed back was closed.
  EXPECT_EQ(base->closed->load(), 3);

  // A reset is transient; three of them come back as the failure.
  Error reset = Errorf("read: %w", os::ErrUnexpectedEOF());
  auto failing = std::make_shared<scriptedBase>(std::vector<Step>{{0, "", {}, reset}});
  readRetryingTransport t2(failing, 1ms);
  auto failed = t2.RoundTrip(get(os::Background()));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failing->sent.load(), 3);
}

TEST_F(RegistryReadRetry, BodiesAreHeldUpToTheLimit) {
  // A body that breaks off with another failure is retried as one cut short, and the retried
  // answer comes from memory.
  auto base = std::make_shared<scriptedBase>(
      std::vector<Step>{{200, "abc", New("connection reset by peer")}, {200, "abcdef"}});
  readRetryingTransport t(base, kPause);
  auto got = t.RoundTrip(get(os::Background()));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(base->sent.load(), 2);
  int closedBefore = base->closed->load();
  EXPECT_EQ(readAll(*got), "abcdef");
  got->Body->Close();
  EXPECT_EQ(base->closed->load(), closedBefore);  // the received body was already closed

  for (size_t size : {kReadThroughBytes, kReadThroughBytes + 10}) {
    SCOPED_TRACE(size);
    std::string body(size, 'x');
    body.back() = 'y';
    auto b = std::make_shared<scriptedBase>(std::vector<Step>{{200, body}});
    readRetryingTransport tt(b, kPause);
    auto r = tt.RoundTrip(get(os::Background()));
    ASSERT_TRUE(r);
    bool whole = size == kReadThroughBytes;
    EXPECT_EQ(b->closed->load(), whole ? 1 : 0);  // a long body stays open for streaming
    EXPECT_EQ(readAll(*r), body);
    r->Body->Close();
    EXPECT_EQ(b->closed->load(), 1);
  }
}

TEST_F(RegistryReadRetry, WritesAndBodiesGoThroughOnce) {
  for (std::string method : {"PUT", "POST", "GET"}) {
    SCOPED_TRACE(method);
    auto base = std::make_shared<scriptedBase>(std::vector<Step>{{502}, {200}});
    readRetryingTransport t(base, kPause);
    http::Request req = get(os::Background(), method);
    http::SetBytesBody(req, "payload");
    auto got = t.RoundTrip(req);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->StatusCode, 502);
    EXPECT_EQ(base->sent.load(), 1);
    got->Body->Close();
  }
}

TEST_F(RegistryReadRetry, CancellationDuringAWaitEndsTheRead) {
  auto base = std::make_shared<scriptedBase>(std::vector<Step>{{500}});
  readRetryingTransport t(base, 5s);
  auto c = os::WithCancel(os::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    c.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto got = t.RoundTrip(get(c.ctx));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), os::Canceled())) << got.error().Text();
  EXPECT_EQ(base->sent.load(), 1);
  EXPECT_EQ(base->closed->load(), 1);
}

TEST_F(RegistryReadRetry, UnderTheBusyGateARetriedReadCountsOnce) {
  auto base = std::make_shared<scriptedBase>(std::vector<Step>{{502}, {502}, {200, "ok"}});
  auto client = std::make_shared<http::Client>(std::make_shared<readRetryingTransport>(base, kPause));
  auto gated = oci::RegistryClient(client);
  auto [ctx, counter] = oci::CountAskedAgain(os::Background());
  auto got = gated->Do(get(ctx));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->StatusCode, 200);
  EXPECT_EQ(counter->load(), 1);
  EXPECT_EQ(base->sent.load(), 3);
  got->Body->Close();
}

TEST_F(RegistryReadRetry, OfflineBuildsNoClient) {
  workspaceconfig::Config config;
  config.Offline = true;
  auto got = retryingReadClient(config);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Error(egress::ErrOfflineEgress()));
  config.Offline = false;
  // The transport pauses as the caller says, or the usual half second.
  for (auto [pause, want] : {std::pair{std::optional<os::Duration>(), retry::BaseDelay}, {7ms, 7ms}}) {
    auto online = pause ? retryingReadClient(config, *pause) : retryingReadClient(config);
    ASSERT_TRUE(online) << online.error().Text();
    const auto* transport = dynamic_cast<readRetryingTransport*>((*online)->Transport.get());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->pause, want);
  }
}

// Through a real connection to the registry behind the fault proxy: a body cut short on the wire
// is read again and served whole, at the held limit and past it, and a write is sent once.
TEST_F(RegistryReadRetry, AgainstTheRegistry) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  registrytest::FaultProxy proxy(registry.Host());
  ASSERT_FALSE(proxy.StartError());
  auto client = retryingReadClient(workspaceconfig::Config{}, kPause);
  ASSERT_TRUE(client) << client.error().Text();
  auto repo = oci::NewRemoteRepository(registry.Host() + "/big/blobs", *egress::HTTPClient(workspaceconfig::Config{}));
  ASSERT_TRUE(repo);
  for (size_t size : {kReadThroughBytes, kReadThroughBytes + 10}) {
    SCOPED_TRACE(size);
    std::string content(size, 'b');
    content.back() = 'e';
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    const ocidist::Descriptor desc = ocidist::DescriptorOf("application/octet-stream", bytes);
    ASSERT_FALSE((*repo)->Push(os::Background(), desc, bytes));
    const std::string path = "/v2/big/blobs/blobs/" + desc.Digest;
    proxy.Add({"GET", path, registrytest::Fault::kCutOnce, 0, 1});
    auto [ctx, counter] = oci::CountAskedAgain(os::Background());
    auto resp = (*client)->Do(*http::NewRequest(ctx, "GET", "http://" + proxy.Host() + path));
    ASSERT_TRUE(resp) << resp.error().Text();
    EXPECT_EQ(resp->StatusCode, 200);
    EXPECT_EQ(readAll(*resp), content);
    resp->Body->Close();
    EXPECT_EQ(counter->load(), 1);
    // Once redirected to the peer that cuts, once sent back.
    EXPECT_EQ(proxy.Count("GET " + path), 2);
  }

  proxy.Add({"PUT", "/manifests/once", registrytest::Fault::kStatus, 502, 1});
  auto put = *http::NewRequest(os::Background(), "PUT", "http://" + proxy.Host() + "/v2/big/blobs/manifests/once");
  http::SetBytesBody(put, "{}");
  auto answered = (*client)->Do(std::move(put));
  ASSERT_TRUE(answered) << answered.error().Text();
  EXPECT_EQ(answered->StatusCode, 502);
  answered->Body->Close();
  EXPECT_EQ(proxy.Count("PUT /v2/big/blobs/manifests/once"), 1);
}

}  // namespace
}  // namespace vorlane::registryops
