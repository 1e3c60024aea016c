#include "internal/opprogress/opprogress.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlane::opprogress {
namespace {

using namespace std::chrono_literals;

// Records what the package asks of it, in order.
class Recorder : public Observer {
 public:
  End Begin(std::string_view label) override {
    add("begin " + std::string(label));
    return [this, l = std::string(label)](const Error& outcome) {
      add("end " + l + (outcome ? ": " + outcome.Text() : ""));
    };
  }
  std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> w) override {
    add("beside");
    besideWriter = std::make_shared<os::FdWriter>(2, "beside");
    (void)w;
    return besideWriter;
  }
  void Yield() override { add("yield"); }

  std::vector<std::string> Events() {
    std::lock_guard lock(mu);
    return events;
  }
  std::shared_ptr<os::Writer> besideWriter;

 protected:
  void add(std::string e) {
    std::lock_guard lock(mu);
    events.push_back(std::move(e));
  }
  std::mutex mu;
  std::vector<std::string> events;
};

class WaitRecorder : public Recorder, public WaitObserver {
 public:
  End Begin(std::string_view label) override { return Recorder::Begin(label); }
  std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> w) override { return Recorder::Beside(w); }
  void Yield() override { Recorder::Yield(); }
  End Wait(std::string_view label) override {
    add("wait " + std::string(label));
    return [this](const Error&) { add("end wait"); };
  }
};

// An observer whose Begin gives no end function.
class Silent : public Observer {
 public:
  End Begin(std::string_view) override { return nullptr; }
  std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> w) override { return w; }
  void Yield() override {}
};

TEST(OpprogressTest, WithoutAnObserverNothingHappens) {
  os::Context ctx = os::Background();
  End end = Begin(ctx, "fetching");
  end(New("x"));
  end(Error());  // twice is fine
  Wait(ctx, "waiting")(Error());
  BeginAfter(ctx, 1ms, "slow")(Error());
  Yield(ctx);
  auto w = std::make_shared<os::FdWriter>(2, "w");
  EXPECT_EQ(Beside(ctx, w), w);
  // The same shared function every time: nothing is built per call.
  EXPECT_EQ(Begin(ctx, "a").target<void (*)(const Error&)>(), Begin(ctx, "b").target<void (*)(const Error&)>());
}

TEST(OpprogressTest, EndsOnlyOnceWithTheFirstOutcome) {
  auto rec = std::make_shared<Recorder>();
  os::Context ctx = With(os::Background(), rec);
  End end = Begin(ctx, "verifying signatures");
  end(New("bad signature"));
  end(Error());
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) threads.emplace_back([end] { end(New("again")); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(rec->Events(), (std::vector<std::string>{"begin verifying signatures", "end verifying signatures: bad signature"}));
  // An observer that returns no end function gets a harmless one.
  os::Context silent = With(os::Background(), std::make_shared<Silent>());
  Begin(silent, "x")(Error());
}

TEST(OpprogressTest, WaitUsesWaitOnlyWhenTheObserverHasIt) {
  auto plain = std::make_shared<Recorder>();
  Wait(With(os::Background(), plain), "reading trust policy")(Error());
  EXPECT_EQ(plain->Events(), (std::vector<std::string>{"begin reading trust policy", "end reading trust policy"}));
  auto waiting = std::make_shared<WaitRecorder>();
  Wait(With(os::Background(), std::static_pointer_cast<Recorder>(waiting)), "queued")(Error());
  EXPECT_EQ(waiting->Events(), (std::vector<std::string>{"wait queued", "end wait"}));
}

TEST(OpprogressTest, BesideYieldAndWithout) {
  auto rec = std::make_shared<Recorder>();
  os::Context ctx = With(os::Background(), rec);
  EXPECT_EQ(Beside(ctx, nullptr), nullptr);  // an absent writer stays absent
  auto w = std::make_shared<os::FdWriter>(2, "w");
  EXPECT_EQ(Beside(ctx, w), rec->besideWriter);
  Yield(ctx);
  os::Context quiet = Without(ctx);
  Begin(quiet, "signing 3 references, 8 at a time")(Error());
  BeginAfter(quiet, 0ms, "late")(Error());
  Yield(quiet);
  EXPECT_EQ(Beside(quiet, w), w);
  EXPECT_EQ(rec->Events(), (std::vector<std::string>{"beside", "yield"}));
}

TEST(OpprogressTest, BeginAfterShowsOnlyStepsThatOutliveTheDelay) {
  auto fast = std::make_shared<Recorder>();
  auto slow = std::make_shared<Recorder>();
  // Both at once, so that the test takes about one second, not two.
  std::thread fastStep([&] {
    End end = BeginAfter(With(os::Background(), fast), 750ms, "compiling plugins");
    std::this_thread::sleep_for(100ms);
    end(Error());
  });
  std::thread slowStep([&] {
    End end = BeginAfter(With(os::Background(), slow), 750ms, "compiling plugin policy");
    std::this_thread::sleep_for(1s);
    end(New("compile failed"));
    end(Error());
  });
  fastStep.join();
  slowStep.join();
  std::this_thread::sleep_for(800ms - 100ms);  // past the fast step's delay: its timer was stopped
  EXPECT_TRUE(fast->Events().empty());
  EXPECT_EQ(slow->Events(), (std::vector<std::string>{"begin compiling plugin policy",
                                                      "end compiling plugin policy: compile failed"}));
}

}  // namespace
}  // namespace vorlane::opprogress
