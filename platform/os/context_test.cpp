#include "platform/os/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/event.h"
#include "platform/os/sync.h"
#include "platform/os/timer.h"

namespace vorlane::os {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReachesChildrenNotParents) {
  Context bg = Background();
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Deadline());
  auto [parent, cancelParent] = WithCancel(bg);
  auto [child, cancelChild] = WithCancel(parent);
  auto [grandchild, cancelGrandchild] = WithCancel(child);
  auto [sibling, cancelSibling] = WithCancel(parent);

  cancelChild();
  cancelChild();  // a second call does nothing
  EXPECT_TRUE(Is(child.Err(), Canceled()));
  EXPECT_TRUE(grandchild.Done().IsSet());
  EXPECT_EQ(grandchild.Err().Text(), "context canceled");
  EXPECT_FALSE(parent.Err());
  EXPECT_FALSE(sibling.Err());

  cancelParent();
  EXPECT_TRUE(sibling.Done().WaitFor(2s));
  EXPECT_FALSE(bg.Err());
  // A child made after its parent ended is born ended.
  auto [late, cancelLate] = WithCancel(parent);
  EXPECT_TRUE(Is(late.Err(), Canceled()));
  cancelGrandchild();
  cancelSibling();
  cancelLate();
}

TEST(ContextTest, DeadlinesAndTimeouts) {
  auto [ctx, cancel] = WithTimeout(Background(), 20ms);
  ASSERT_TRUE(ctx.Deadline());
  EXPECT_TRUE(ctx.Done().WaitFor(2s));
  EXPECT_TRUE(Is(ctx.Err(), DeadlineExceeded()));
  EXPECT_FALSE(Is(ctx.Err(), Canceled()));
  EXPECT_EQ(ctx.Err().Text(), "context deadline exceeded");
  cancel();  // after the deadline, cancel changes nothing
  EXPECT_TRUE(Is(ctx.Err(), DeadlineExceeded()));

  // An earlier parent deadline wins; a later one is kept by the child.
  auto [outer, cancelOuter] = WithTimeout(Background(), 1h);
  auto [inner, cancelInner] = WithTimeout(outer, 2h);
  EXPECT_EQ(inner.Deadline(), outer.Deadline());
  auto [past, cancelPast] = WithDeadline(Background(), MonoNow() - 1s);
  EXPECT_TRUE(Is(past.Err(), DeadlineExceeded()));
  // The parent's deadline reaches the child as a deadline.
  auto [shortParent, cancelShort] = WithTimeout(Background(), 10ms);
  auto [longChild, cancelLong] = WithTimeout(shortParent, 1h);
  EXPECT_TRUE(longChild.Done().WaitFor(2s));
  EXPECT_TRUE(Is(longChild.Err(), DeadlineExceeded()));
  cancelOuter();
  EXPECT_TRUE(Is(inner.Err(), Canceled()));
  cancelInner();
  cancelPast();
  cancelShort();
  cancelLong();
}

TEST(ContextTest, ValuesByKeyTypeNearestFirst) {
  struct keyA {};
  struct keyB {};
  Context a = WithValue<keyA>(Background(), std::string("outer"));
  Context b = WithValue<keyB>(a, 7);
  auto [c, cancel] = WithCancel(b);
  Context d = WithValue<keyA>(c, std::string("inner"));
  ASSERT_NE((d.Value<keyA, std::string>()), nullptr);
  EXPECT_EQ((*d.Value<keyA, std::string>()), "inner");
  EXPECT_EQ((*c.Value<keyA, std::string>()), "outer");
  EXPECT_EQ((*d.Value<keyB, int>()), 7);
  EXPECT_EQ((d.Value<keyB, long>()), nullptr);  // stored as another type
  EXPECT_EQ((Background().Value<keyA, std::string>()), nullptr);
  EXPECT_TRUE(d.HasValue<keyB>());
  // A value child shares its parent's cancellation.
  cancel();
  EXPECT_TRUE(Is(d.Err(), Canceled()));
}

TEST(ContextTest, CauseAndAfterFunc) {
  auto [ctx, cancel] = WithCancelCause(Background());
  auto [child, cancelChild] = WithCancel(ctx);
  EXPECT_FALSE(Cause(ctx));
  Error why = New("the server went away");
  std::atomic<int> ran{0};
  Event ranEvent;
  auto stop = AfterFunc(child, [&ran, ranEvent] {
    ran++;
    ranEvent.Set();
  });
  auto stopped = AfterFunc(child, [&] { ran += 100; });
  EXPECT_TRUE(stopped());
  cancel(why);
  EXPECT_TRUE(Is(ctx.Err(), Canceled()));
  EXPECT_EQ(Cause(ctx), why);
  EXPECT_EQ(Cause(child), why);  // the cause travels to children
  EXPECT_TRUE(ranEvent.WaitFor(2s));
  EXPECT_FALSE(stop());
  EXPECT_EQ(ran.load(), 1);
  cancelChild();
  // Without a cause, the cause is the error.
  auto [plain, cancelPlain] = WithCancel(Background());
  cancelPlain();
  EXPECT_EQ(Cause(plain), Canceled());
}

TEST(ContextTest, WaitingAloneWithTimeOutAndTogether) {
  auto [a, cancelA] = WithCancel(Background());
  auto [b, cancelB] = WithCancel(Background());
  EXPECT_FALSE(a.Done().WaitFor(5ms));
  Event both[] = {a.Done(), b.Done(), Background().Done()};
  EXPECT_FALSE(WaitAny(both, MonoNow() + 5ms));
  std::thread later([&] {
    std::this_thread::sleep_for(10ms);
    cancelB();
  });
  EXPECT_EQ(WaitAny(both), std::optional<size_t>(1));
  later.join();
  EXPECT_TRUE(Is(Sleep(b, 1h), Canceled()));
  EXPECT_FALSE(Sleep(a, 1ms));
  cancelA();
}

// Cancellation and deadlines racing from many threads: every context ends exactly once, with
// one of the two errors, and every waiter wakes.
TEST(ContextTest, RacingCancelsAndDeadlines) {
  for (int round = 0; round < 20; round++) {
    auto [root, cancelRoot] = WithCancel(Background());
    std::vector<CancelableContext> kids;
    for (int i = 0; i < 8; i++) kids.push_back(WithTimeout(root, std::chrono::microseconds(50 * i)));
    std::vector<std::thread> threads;
    std::atomic<int> woke{0};
    for (auto& k : kids) {
      Context c = k.ctx;
      threads.emplace_back([c, &woke] {
        c.Done().Wait();
        Error err = c.Err();
        if (Is(err, Canceled()) || Is(err, DeadlineExceeded())) woke++;
      });
      CancelFunc cancel = k.cancel;
      threads.emplace_back([cancel] { cancel(); });
    }
    threads.emplace_back([cancelRoot] { cancelRoot(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(woke.load(), 8);
  }
}

TEST(TimerTest, FiresStopsAndResets) {
  Event fired;
  Timer t = Timer::AfterFunc(10ms, [fired] { fired.Set(); });
  EXPECT_TRUE(fired.WaitFor(2s));
  EXPECT_FALSE(t.Stop());  // already fired

  std::atomic<int> count{0};
  Timer s = Timer::AfterFunc(1h, [&] { count++; });
  EXPECT_TRUE(s.Stop());
  EXPECT_FALSE(s.Stop());

  Event again;
  Timer r = Timer::AfterFunc(1h, [again] { again.Set(); });
  EXPECT_TRUE(r.Reset(5ms));
  EXPECT_TRUE(again.WaitFor(2s));
  EXPECT_EQ(count.load(), 0);
}

TEST(OnceTest, RunsOnceAndLaterCallersWaitForTheFirst) {
  Once once;
  std::atomic<int> runs{0};
  std::atomic<int> sawDone{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&] {
      once.Do([&] {
        std::this_thread::sleep_for(20ms);
        runs++;
      });
      if (runs.load() == 1) sawDone++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(sawDone.load(), 8);
  EXPECT_TRUE(once.Done());
}

TEST(GroupTest, RunsAtMostNAtOnce) {
  Group g(Background(), 3);
  std::atomic<int> running{0}, peak{0}, done{0};
  for (int i = 0; i < 20; i++) {
    g.Go([&](const Context&) -> Error {
      int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(2ms);
      running--;
      done++;
      return Error();
    });
  }
  EXPECT_FALSE(g.Wait());
  EXPECT_EQ(done.load(), 20);
  EXPECT_LE(peak.load(), 3);
  EXPECT_GE(peak.load(), 2);
}

TEST(GroupTest, FirstFailureCancelsTheRestAndIsReturned) {
  Error first = New("worker 3 failed");
  Group g(Background(), 8);
  std::atomic<int> cancelled{0};
  for (int i = 0; i < 8; i++) {
    g.Go([&, i](const Context& ctx) -> Error {
      if (i == 3) return first;
      if (ctx.Done().WaitFor(5s)) {
        cancelled++;
        return ctx.Err();  // later failures are dropped
      }
      return Error();
    });
  }
  EXPECT_EQ(g.Wait(), first);
  EXPECT_EQ(cancelled.load(), 7);
  EXPECT_TRUE(Is(g.Ctx().Err(), Canceled()));
}

TEST(GroupTest, ParentCancellationReachesItems) {
  auto [parent, cancel] = WithCancel(Background());
  Group g(parent, 2);
  g.Go([](const Context& ctx) -> Error {
    ctx.Done().Wait();
    return ctx.Err();
  });
  cancel();
  EXPECT_TRUE(Is(g.Wait(), Canceled()));
}

TEST(GroupTest, ItemsQueuedFasterThanAnIdleWorkerWakesStillRunSideBySide) {
  // After a first item, one worker sits idle; the items queued next must not all wait for that
  // one worker: four items that wait for each other finish only when they run at once.
  for (int round = 0; round < 50; round++) {
    Group g(Background(), 4);
    Event warm;
    g.Go([&](const Context&) -> Error {
      warm.Set();
      return Error();
    });
    warm.Wait();
    std::this_thread::sleep_for(1ms);  // let the worker go idle
    std::atomic<int> arrived{0};
    Event all;
    for (int i = 0; i < 4; i++) {
      g.Go([&](const Context&) -> Error {
        if (++arrived == 4) all.Set();
        return all.WaitFor(1s) ? Error() : New("items did not run side by side");
      });
    }
    ASSERT_FALSE(g.Wait()) << "round " << round;
  }
}

}  // namespace
}  // namespace vorlane::os
