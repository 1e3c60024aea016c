#include "platform/cli/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/base/strings.h"
#include "platform/cli/terminal.h"
#include "platform/os/env.h"

namespace vorlane::cli {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildEnv = "VORLANE_CLI_INTERRUPT_CHILD";

// Run as a child by the tests below: watches for stop signals as the program's entry does,
// reports the cancellation on standard output, then either finishes like a command that failed
// on the cancellation (status 7) or keeps cleaning up until a second signal ends it.
TEST(CliInterruptChild, Run) {
  auto mode = os::LookupEnv(kChildEnv);
  if (!mode) GTEST_SKIP() << "runs only as the interrupt tests' child";
  auto watched = notifyStop(os::Background(), StderrFile(), [](int status) { std::_Exit(status); }, {SIGINT, SIGTERM});
  if (!watched) std::_Exit(90);
  (void)StdoutFile()->Write("ready\n");
  if (!watched->ctx.Done().WaitFor(20s)) std::_Exit(91);
  (void)StdoutFile()->Write("cancelled: " + watched->ctx.Err().Text() + "\n");
  if (*mode == "finish") {
    watched->stop();
    std::_Exit(7);
  }
  std::this_thread::sleep_for(20s);
  std::_Exit(92);
}

struct childRun {
  int status = -1;
  std::string out, err;
};

// Reads fd until the text holds want (or the time is up).
void readUntil(int fd, std::string& into, std::string_view want) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!strings::Contains(into, want) && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

void readAll(int fd, std::string& into) {
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<size_t>(n));
}

childRun runChild(const std::string& mode, int first, int second) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(err[0]), close(out[1]), close(err[1]);
    setenv(kChildEnv, mode.c_str(), 1);
    execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=CliInterruptChild.Run", "--gtest_brief=1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]), close(err[1]);
  childRun r;
  readUntil(out[0], r.out, "ready\n");
  kill(pid, first);
  readUntil(out[0], r.out, "cancelled");
  readUntil(err[0], r.err, std::string(kStopNotice));
  if (second != 0) kill(pid, second);
  int status = 0;
  waitpid(pid, &status, 0);
  readAll(out[0], r.out);
  readAll(err[0], r.err);
  close(out[0]), close(err[0]);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

TEST(CliInterrupt, StopSignalsEndToEnd) {
  struct tc {
    const char* name;
    std::string mode;
    int first, second, status;
  } cases[] = {
      // One signal: the command sees its context cancelled and its own failure decides.
      {"one interrupt", "finish", SIGINT, 0, 7},
      // Two: the second ends the process at once, without waiting for the command.
      {"two interrupts", "linger", SIGINT, SIGINT, 130},
      {"termination then interrupt", "linger", SIGTERM, SIGINT, 130},
      {"interrupt then termination", "linger", SIGINT, SIGTERM, 143},
  };
  for (const tc& c : cases) {
    childRun r = runChild(c.mode, c.first, c.second);
    EXPECT_EQ(r.status, c.status) << c.name << "\nstdout: " << r.out << "\nstderr: " << r.err;
    EXPECT_TRUE(strings::Contains(r.out, "cancelled: context canceled")) << c.name << ": " << r.out;
    EXPECT_EQ(strings::Count(r.err, std::string(kStopNotice) + "\n"), 1) << c.name << ": " << r.err;
  }
}

TEST(CliInterrupt, StopEndsWatchingAndCancels) {
  auto watched = notifyStop(os::Background(), nullptr, [](int) { ADD_FAILURE() << "exit called"; }, {SIGUSR2});
  ASSERT_TRUE(watched) << watched.error().Text();
  EXPECT_FALSE(watched->ctx.Err());
  watched->stop();
  watched->stop();  // a second call is harmless
  EXPECT_TRUE(Is(watched->ctx.Err(), os::Canceled()));
}

}  // namespace
}  // namespace vorlane::cli
