#include "internal/waitbound/waitbound.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorlane::waitbound {
namespace {

using namespace std::chrono_literals;

TEST(WaitboundTest, TellsTheBoundFromTheCaller) {
  // The bound ran out.
  {
    Bounded b = Within(os::Background(), 10ms);
    EXPECT_TRUE(b.ctx.Done().WaitFor(2s));
    EXPECT_TRUE(b.expired());
    b.release();
    EXPECT_TRUE(b.expired());  // releasing afterwards changes nothing
  }
  // The parent was cancelled.
  {
    auto [parent, cancel] = os::WithCancel(os::Background());
    Bounded b = Within(parent, 10ms);
    cancel();
    EXPECT_TRUE(b.ctx.Done().IsSet());
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(b.expired());
    b.release();
  }
  // The parent's own deadline passed first.
  {
    auto [parent, cancel] = os::WithTimeout(os::Background(), 5ms);
    Bounded b = Within(parent, 1h);
    EXPECT_TRUE(b.ctx.Done().WaitFor(2s));
    EXPECT_TRUE(Is(b.ctx.Err(), os::DeadlineExceeded()));
    EXPECT_FALSE(b.expired());
    b.release();
    cancel();
  }
  // Work that finished in time and released the bound.
  {
    Bounded b = Within(os::Background(), 1h);
    EXPECT_FALSE(b.expired());
    b.release();
    EXPECT_FALSE(b.expired());
    EXPECT_TRUE(Is(b.ctx.Err(), os::Canceled()));
  }
}

}  // namespace
}  // namespace vorlane::waitbound
