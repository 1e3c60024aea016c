#include "platform/os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/os/env.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/os/random.h"
#include "platform/os/signal.h"

namespace vorlane::os {
namespace {

using namespace std::chrono_literals;

TEST(ProcessTest, CapturesOutputWithDirEnvAndInput) {
  Command cmd{"sh", {"-c", "pwd; echo \"$GREETING\"; cat; echo oops >&2"}, "/usr", std::vector<std::string>{"GREETING=hi"}, "piped in\n"};
  auto r = os::Run(Background(), cmd);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Stdout, "/usr\nhi\npiped in\n");
  EXPECT_EQ(r->Stderr, "oops\n");
  EXPECT_EQ(r->ExitCode, 0);
}

TEST(ProcessTest, FailuresNameWhatFailed) {
  auto exit3 = os::Run(Background(), Command{"sh", {"-c", "echo partial; exit 3"}});
  ASSERT_FALSE(exit3);
  EXPECT_EQ(exit3.error().Text(), "exit status 3");
  ASSERT_NE(As<ExitError>(exit3.error()), nullptr);
  EXPECT_EQ(As<ExitError>(exit3.error())->Result.Stdout, "partial\n");

  auto missing = os::Run(Background(), Command{"vorlane-no-such-program"});
  EXPECT_EQ(missing.error().Text(), "exec: \"vorlane-no-such-program\": executable file not found in $PATH");
  EXPECT_TRUE(Is(missing.error(), ErrNotExist()));
  auto badDir = os::Run(Background(), Command{"true", {}, "/nonexistent-dir"});
  EXPECT_EQ(badDir.error().Text(), "chdir /nonexistent-dir: no such file or directory");

  auto killed = os::Run(Background(), Command{"sh", {"-c", "kill -TERM $$"}});
  EXPECT_EQ(killed.error().Text(), "signal: terminated");
  // A child that never reads its input does not take us down with SIGPIPE.
  auto ignoring = os::Run(Background(), Command{"true", {}, "", std::nullopt, std::string(1 << 20, 'x')});
  EXPECT_TRUE(ignoring) << ignoring.error().Text();
}

TEST(ProcessTest, ProgramsFoundThroughARelativePathEntryAreRefused) {
  auto dir = MkdirTemp("", "lookpath-*");
  ASSERT_TRUE(dir);
  std::string probe = *dir + "/vorlane-dot-probe";
  ASSERT_FALSE(WriteFile(probe, "#!/bin/sh\necho ran\n", 0755));
  auto wd = Getwd();
  ASSERT_TRUE(wd);
  auto rel = filepath::Rel(*wd, *dir);
  ASSERT_TRUE(rel);
  std::string oldPath = Getenv("PATH");
  ASSERT_FALSE(Setenv("PATH", *rel + ":" + oldPath));
  auto found = LookPath("vorlane-dot-probe");
  auto ran = os::Run(Background(), Command{"vorlane-dot-probe"});
  ASSERT_FALSE(Setenv("PATH", *dir + ":" + oldPath));
  auto absolute = LookPath("vorlane-dot-probe");
  ASSERT_FALSE(Setenv("PATH", oldPath));
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().Text(),
            "exec: \"vorlane-dot-probe\": cannot run executable found relative to current directory");
  EXPECT_TRUE(Is(found.error(), ErrDot()));
  EXPECT_FALSE(ran);
  ASSERT_TRUE(absolute);
  EXPECT_EQ(*absolute, probe);
  EXPECT_FALSE(RemoveAll(*dir));
}

TEST(ProcessTest, ContextEndKillsTheChild) {
  auto [ctx, cancel] = WithTimeout(Background(), 50ms);
  MonoTime start = MonoNow();
  auto r = os::Run(ctx, Command{"sleep", {"30"}});
  EXPECT_LT(MonoNow() - start, 10s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), DeadlineExceeded()));
  cancel();
}

TEST(SignalTest, DeliveredToTheWaitingThread) {
  auto sub = SignalSubscription::Notify({SIGUSR1, SIGUSR2});
  ASSERT_TRUE(sub);
  raise(SIGUSR2);
  auto got = sub->Wait(Background());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, SIGUSR2);
  auto [ctx, cancel] = WithTimeout(Background(), 10ms);
  EXPECT_TRUE(Is(sub->Wait(ctx).error(), DeadlineExceeded()));
  cancel();

  auto sctx = NotifyContext(Background(), {SIGUSR1});
  ASSERT_TRUE(sctx);
  raise(SIGUSR1);
  EXPECT_TRUE(sctx->ctx.Done().WaitFor(5s));
  EXPECT_EQ(Cause(sctx->ctx).Text(), "signal: user defined signal 1");
  sctx->cancel();
}

TEST(SignalTest, NotifyContextKeepsCatchingUntilStopped) {
  auto handler = [] {
    struct sigaction sa {};
    sigaction(SIGUSR2, nullptr, &sa);
    return sa.sa_handler;
  };
  auto sctx = NotifyContext(Background(), {SIGUSR2});
  ASSERT_TRUE(sctx);
  raise(SIGUSR2);
  ASSERT_TRUE(sctx->ctx.Done().WaitFor(5s));
  std::this_thread::sleep_for(50ms);  // the watching thread is done with the first signal
  // A second signal while the caller winds down is still caught (its default would end us).
  ASSERT_NE(handler(), SIG_DFL);
  raise(SIGUSR2);
  sctx->cancel();
  EXPECT_EQ(handler(), SIG_DFL);
}

TEST(EnvTest, EnvironmentTerminalAndRandom) {
  ASSERT_FALSE(Setenv("VORLANE_OS_TEST", "v=1"));
  EXPECT_EQ(Getenv("VORLANE_OS_TEST"), "v=1");
  bool listed = false;
  for (const auto& e : Environ()) listed = listed || e == "VORLANE_OS_TEST=v=1";
  EXPECT_TRUE(listed);
  ASSERT_FALSE(Unsetenv("VORLANE_OS_TEST"));
  EXPECT_FALSE(LookupEnv("VORLANE_OS_TEST"));
  EXPECT_TRUE(Setenv("A=B", "x"));

  auto r1 = RandomBytes(32), r2 = RandomBytes(32);
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->size(), 32u);
  EXPECT_NE(*r1, *r2);

  int fd = open("/dev/null", O_RDONLY);
  EXPECT_FALSE(IsTerminal(fd));
  EXPECT_FALSE(TerminalWidth(fd));
  close(fd);
}

}  // namespace
}  // namespace vorlane::os
