#include "cmd/vorlane/operation_progress.h"

#include <gtest/gtest.h>

#include "cmd/vorlane/root.h"
#include "platform/base/fmt.h"

namespace vorlane::shell {
namespace {

struct ran {
  Error err;
  std::string out, errOut;
  bool sawObserver = false;
};

// A command attached under key whose operation begins steps, waits and writes beside.
ran attachAndRun(std::string_view key, int steps, bool contributed = false) {
  ran r;
  cli::Command parent;
  parent.Use = "vorlane";
  auto cmd = std::make_unique<cli::Command>();
  cmd->Use = contributed ? "mytool" : std::string(key);
  cmd->Run = [&r, steps](cli::Command& c, const std::vector<std::string>&) -> Error {
    // An installed observer wraps the writer; without one it comes back as given.
    auto sink = std::make_shared<os::StringWriter>(r.out);
    r.sawObserver = opprogress::Beside(c.Context(), sink) != sink;
    for (int i = 0; i < steps; ++i) {
      opprogress::End end = opprogress::Begin(c.Context(), Sprintf("step %d", i));
      opprogress::Wait(c.Context(), "waiting")(nullptr);
      end(i == 1 ? New("failed") : Error());
    }
    return c.OutOrStdout().Write("result\n");
  };
  if (contributed) {
    mustAttachContributed(parent, std::move(cmd));
  } else {
    mustAttach(parent, std::move(cmd), key);
  }
  parent.SetOut(std::make_shared<os::StringWriter>(r.out));
  parent.SetErr(std::make_shared<os::StringWriter>(r.errOut));
  parent.SetArgs({contributed ? "mytool" : std::string(key)});
  r.err = parent.ExecuteC().Err;
  return r;
}

TEST(OperationProgress, RedirectedStepsCommandPrintsNothing) {
  for (int steps : {0, 3}) {
    ran r = attachAndRun("validate", steps);
    ASSERT_FALSE(r.err) << r.err.Text();
    EXPECT_EQ(r.out, "result\n");
    EXPECT_EQ(r.errOut, "") << "standard error is no terminal";
    EXPECT_TRUE(r.sawObserver);
  }
  ran none = attachAndRun("version", 2);
  ASSERT_FALSE(none.err) << none.err.Text();
  EXPECT_FALSE(none.sawObserver) << "a \"none\" command runs unwrapped";
  ran c = attachAndRun("", 2, true);
  ASSERT_FALSE(c.err) << c.err.Text();
  EXPECT_EQ(c.errOut, "");
  EXPECT_EQ(c.out, "result\n");
  EXPECT_TRUE(c.sawObserver);
}

TEST(OperationProgress, PlainObserverDrawsEachStepOnce) {
  std::string out;
  os::StringWriter w(out);
  auto p = std::make_shared<progressReporter>(w, kProgressPlain, true, operationProgressSpine(),
                                              [] { return os::MonoTime{} + std::chrono::hours(1); });
  auto ctx = opprogress::With(os::Background(), std::make_shared<operationObserver>(p));
  opprogress::End a = opprogress::Begin(ctx, "fetch");
  opprogress::End b = opprogress::Begin(ctx, "verify");  // takes over
  a(nullptr);
  b(New("bad"));
  p->finish();
  EXPECT_EQ(out, "fetch                           0.0s\nverify                          0.0s\n");
}

TEST(OperationProgress, WaitObserverShowsWaitsOnTheActiveRow) {
  std::string out;
  os::StringWriter w(out);
  auto p = std::make_shared<progressReporter>(w, kProgressLive, true, buildProgressSpine(false),
                                              [] { return os::MonoTime{} + std::chrono::hours(1); },
                                              std::chrono::hours(24));
  auto ctx = opprogress::With(os::Background(), std::make_shared<stepWaitObserver>(p));
  p->phase(1);
  size_t before = out.size();
  opprogress::End step = opprogress::Begin(ctx, "ignored");
  step(nullptr);
  EXPECT_EQ(out.size(), before) << "a Begin draws nothing";
  opprogress::End wait = opprogress::Wait(ctx, "registry asked to slow down");
  EXPECT_NE(out.substr(before).find("[/] resolving lockfile — registry asked to slow down"), std::string::npos)
      << out.substr(before);
  wait(nullptr);
  p->finish();
}

TEST(OperationProgress, OwnProgress) {
  std::string out;
  os::StringWriter w(out);
  for (std::string_view op : {"build", "pull", "registry-update"}) {
    auto [p, ctx] = newOwnProgress(os::Background(), op, w, {}, buildProgressSpine(false));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->draws());
    // Mode none: no observer, the writer comes back unwrapped.
    auto sink = std::make_shared<os::StringWriter>(out);
    EXPECT_EQ(opprogress::Beside(ctx, sink), sink);
    p->finish();
  }
  auto [p, ctx] = newOwnProgress(os::Background(), "build", w, {.progress = true}, buildProgressSpine(false));
  EXPECT_EQ(p->mode(), kProgressPlain);
  auto sink = std::make_shared<os::StringWriter>(out);
  EXPECT_NE(opprogress::Beside(ctx, sink), sink);
  p->finish();
}

TEST(OperationProgressDeathTest, OwnProgressRefusesOtherOperations) {
  std::string out;
  os::StringWriter w(out);
  EXPECT_DEATH(newOwnProgress(os::Background(), "validate", w, {}, {}),
               "internal: \"validate\" is not an operation whose command draws its own progress");
  EXPECT_DEATH(newOwnProgress(os::Background(), "nope", w, {}, {}), "is not an operation");
}

}  // namespace
}  // namespace vorlane::shell
