#include "pkg/oci/registry_concurrency.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pkg/oci/registry_busy_internal.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/os/event.h"

namespace vorlane::oci {
namespace {

using namespace std::chrono_literals;

TEST(OciEachAtOnce, NothingToRun) {
  std::atomic<int> ran{0};
  EachAtOnce(os::Context(), 0, 8, [&](const os::Context&, int) { ++ran; });
  EachAtOnce(os::Context(), -1, 8, [&](const os::Context&, int) { ++ran; });
  EXPECT_EQ(ran.load(), 0);
}

TEST(OciEachAtOnce, OneWorkerRunsInOrderOnTheCallersThread) {
  for (int k : {1, 0, -3}) {
    std::vector<int> order;
    std::vector<int> ceilings;
    bool sameThread = true;
    const auto caller = std::this_thread::get_id();
    EachAtOnce(os::Context(), 5, k, [&](const os::Context& ctx, int i) {
      order.push_back(i);
      ceilings.push_back(ceilingFrom(ctx));
      sameThread = sameThread && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4})) << k;
    EXPECT_EQ(ceilings, std::vector<int>(5, 1)) << k;
    EXPECT_TRUE(sameThread) << k;
  }
  // A fault propagates at once: the later items never run.
  std::vector<int> order;
  EXPECT_THROW(EachAtOnce(os::Context(), 5, 1,
                          [&](const os::Context&, int i) {
                            order.push_back(i);
                            if (i == 2) throw std::runtime_error("item 2");
                          }),
               std::runtime_error);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(OciEachAtOnce, WorkersAreBoundedAndTheCeilingIsTheirCount) {
  // k = 8, n = 3: three workers, all three items at once, each seeing the ceiling 3.
  std::atomic<int> entered{0};
  os::Event allIn;
  std::mutex mu;
  std::vector<int> ceilings;  // guarded by mu
  EachAtOnce(os::Context(), 3, 8, [&](const os::Context& ctx, int) {
    if (++entered == 3) allIn.Set();
    EXPECT_TRUE(allIn.WaitFor(10s)) << "three items were not running at once";
    std::lock_guard lock(mu);
    ceilings.push_back(ceilingFrom(ctx));
  });
  EXPECT_EQ(ceilings, std::vector<int>(3, 3));

  // k = 3, n = 40: never more than three at once, every index exactly once.
  std::atomic<int> active{0}, peak{0};
  std::vector<std::atomic<int>> runs(40);
  EachAtOnce(os::Context(), 40, 3, [&](const os::Context& ctx, int i) {
    int now = ++active;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    EXPECT_EQ(ceilingFrom(ctx), 3);
    std::this_thread::sleep_for(1ms);
    ++runs[static_cast<size_t>(i)];
    --active;
  });
  EXPECT_LE(peak.load(), 3);
  EXPECT_GE(peak.load(), 2);
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(OciEachAtOnce, TheLowestFaultReachesTheCallerAfterEveryItemRan) {
  std::atomic<int> ran{0};
  try {
    EachAtOnce(os::Context(), 10, 4, [&](const os::Context&, int i) {
      ++ran;
      // The later fault is thrown first.
      if (i == 5) throw 5;
      if (i == 2) {
        std::this_thread::sleep_for(20ms);
        throw std::runtime_error("item 2");
      }
    });
    ADD_FAILURE() << "no fault reached the caller";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "item 2");
  } catch (...) {
    ADD_FAILURE() << "the caller saw another fault than item 2's";
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(OciEachAtOnce, TheCeilingReachesTheRegistryGate) {
  httptest::LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest&) { w.Write("ok"); });
  ASSERT_FALSE(server.StartError());
  http::TransportOptions o;
  o.Proxy = [](const http::URL&) -> Result<std::optional<http::URL>> { return std::nullopt; };
  auto client = RegistryClient(std::make_shared<http::Client>(std::make_shared<http::CurlTransport>(o)));
  std::atomic<int> ok{0};
  EachAtOnce(os::Context(), 3, 8, [&](const os::Context& ctx, int i) {
    auto resp = client->Get(ctx, server.URL() + "/v2/repo/blobs/" + std::to_string(i));
    if (resp) {
      if (resp->StatusCode == 200) ++ok;
      resp->Body->Close();
    }
  });
  EXPECT_EQ(ok.load(), 3);
  std::shared_ptr<busyHost> h = busyHostFor("127.0.0.1:" + std::to_string(server.Port()));
  std::lock_guard lock(h->mu);
  EXPECT_EQ(h->ceiling, 3);
  EXPECT_EQ(h->inFlight, 0);
}

}  // namespace
}  // namespace vorlane::oci
