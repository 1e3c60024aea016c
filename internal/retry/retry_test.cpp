#include "internal/retry/retry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vorlane::retry {
namespace {

using namespace std::chrono_literals;

// Measures the pauses between attempts.
struct Attempts {
  std::vector<os::MonoTime> at;
  void mark() { at.push_back(os::MonoNow()); }
  os::Duration gap(size_t i) const { return at[i + 1] - at[i]; }
};

TEST(RetryTest, ThreeTransientFailuresRunThreeTimesWithDoublingPauses) {
  Attempts a;
  int n = 0;
  auto r = Transient(
      os::Background(), BaseDelay,
      [&]() -> Result<int> {
        a.mark();
        return std::unexpected(New("503 attempt " + std::to_string(++n)));
      },
      [](const Error&) { return true; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "503 attempt 3");
  ASSERT_EQ(a.at.size(), 3u);
  // The upper bounds keep slack for a loaded machine; the lower ones show the doubling.
  EXPECT_GE(a.gap(0), 500ms);
  EXPECT_LT(a.gap(0), 500ms + 2s);
  EXPECT_GE(a.gap(1), 1000ms);
  EXPECT_LT(a.gap(1), 1000ms + 2s);
}

TEST(RetryTest, NonTransientFailsAtOnceAndSuccessStops) {
  Error denied = New("unauthorized");
  int runs = 0;
  // A pause this long would show past any slack a loaded machine needs.
  os::MonoTime start = os::MonoNow();
  auto r = Transient(
      os::Background(), 5s,
      [&]() -> Result<void> {
        runs++;
        return std::unexpected(denied);
      },
      [&](const Error& e) { return e != denied; });
  EXPECT_EQ(r.error(), denied);
  EXPECT_EQ(runs, 1);
  EXPECT_LT(os::MonoNow() - start, 2s);

  // Success on the second attempt returns that value.
  int calls = 0;
  auto ok = Transient(
      os::Background(), 1ms,
      [&]() -> Result<std::string> {
        if (++calls == 1) return std::unexpected(New("reset"));
        return std::string("descriptor");
      },
      [](const Error&) { return true; });
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "descriptor");
  EXPECT_EQ(calls, 2);
}

TEST(RetryTest, ContextEndingDuringThePauseStopsTheRetries) {
  auto [ctx, cancel] = os::WithCancel(os::Background());
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(50ms);
    c();
  });
  int runs = 0;
  os::MonoTime start = os::MonoNow();
  auto r = Transient(
      ctx, 5s,
      [&]() -> Result<int> {
        runs++;
        return std::unexpected(New("timeout"));
      },
      [](const Error&) { return true; });
  canceller.join();
  EXPECT_TRUE(Is(r.error(), os::Canceled()));
  EXPECT_EQ(runs, 1);
  EXPECT_LT(os::MonoNow() - start, 50ms + 2s);
  // A context that has already ended still gets the first attempt.
  int again = 0;
  auto r2 = Transient(
      ctx, BaseDelay, [&]() -> Result<int> { return ++again; }, [](const Error&) { return true; });
  EXPECT_EQ(*r2, 1);
}

}  // namespace
}  // namespace vorlane::retry
