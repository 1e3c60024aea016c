// The reporter on a real terminal: the test driver plays scripted sequences inside tmux (a
// server of its own on its own socket, a fixed pane size), and the final screen is read back.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"
#include "platform/os/process.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::shell {
namespace {

const std::string kDriver = VORLANE_BINARY_DIR "/cmd/vorlane_progress_driver";

Result<os::ProcessResult> run(const std::string& program, std::vector<std::string> args) {
  os::Command cmd{program, std::move(args)};
  auto r = os::Run(os::Background(), cmd);
  if (!r) {
    if (const auto* exit = As<os::ExitError>(r.error())) return exit->Result;
  }
  return r;
}

size_t progressTerminalCountOf(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class tmuxPane {
 public:
  explicit tmuxPane(int width) : socket_(Sprintf("vorlane-progress-%d-%d", getpid(), width)), width_(width) {}
  ~tmuxPane() {
    if (serverPid_ > 0) kill(serverPid_, SIGTERM);
  }

  // The pane's text once the driver has ended.
  std::string play(const std::string& args) {
    std::string shell = kDriver + " " + args + "; printf 'DRIVER-EXIT\\n'; sleep 30";
    auto started = run(tmux_, {"-L", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(width_), "-y",
                               "30", shell});
    if (!started) return "tmux: " + started.error().Text();
    auto pid = run(tmux_, {"-L", socket_, "display-message", "-p", "#{pid}"});
    if (pid) serverPid_ = std::atoi(std::string(strings::TrimSpace(pid->Stdout)).c_str());
    for (int i = 0; i < 200; ++i) {
      auto cap = run(tmux_, {"-L", socket_, "capture-pane", "-p"});
      if (cap && cap->Stdout.find("DRIVER-EXIT") != std::string::npos) return cap->Stdout;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "timed out";
  }

  bool available() {
    auto path = os::LookPath("tmux");
    if (!path) return false;
    tmux_ = *path;
    return true;
  }

 private:
  std::string socket_;
  int width_;
  std::string tmux_;
  int serverPid_ = 0;
};

TEST(ProgressTerminal, LiveFrameInPlace) {
  for (int width : {80, 40}) {
    tmuxPane pane(width);
    VORLANE_REQUIRE_PEER(pane.available(), "tmux", testsupport::FromDebian("tmux"));
    std::string screen = pane.play("build");
    for (std::string_view label : {"[✓] loading catalog", "[✓] resolving lockfile", "[✓] resolving dependencies",
                                   "[✓] validating", "[✓] resolving inheritance", "[✓] rendering 20/20"}) {
      EXPECT_EQ(progressTerminalCountOf(screen, label), 1u) << width << ": " << label << "\n" << screen;
    }
    EXPECT_EQ(progressTerminalCountOf(screen, "Progress ██████████████████ 100%"), 1u) << screen;
    for (const auto& line : strings::Split(screen, "\n")) EXPECT_LE(utf8::RuneCount(line), width) << line;

    std::string failed = pane.play("fail");
    EXPECT_NE(failed.find("[✗] resolving dependencies"), std::string::npos) << failed;
    EXPECT_NE(failed.find("22%"), std::string::npos) << failed;
  }
}

TEST(ProgressTerminal, BesideOutputAboveTheFrame) {
  tmuxPane pane(80);
  VORLANE_REQUIRE_PEER(pane.available(), "tmux", testsupport::FromDebian("tmux"));
  std::string screen = pane.play("beside");
  size_t side = screen.find("side output line");
  size_t fetch = screen.find("[✓] fetching index");
  size_t verify = screen.find("[✓] verifying signatures");
  ASSERT_NE(side, std::string::npos) << screen;
  ASSERT_NE(fetch, std::string::npos) << screen;
  ASSERT_NE(verify, std::string::npos) << screen;
  EXPECT_LT(side, fetch);
  EXPECT_LT(fetch, verify);
  EXPECT_EQ(progressTerminalCountOf(screen, "fetching index"), 1u) << screen;
}

TEST(ProgressTerminal, PlainOnTheTerminal) {
  tmuxPane pane(80);
  VORLANE_REQUIRE_PEER(pane.available(), "tmux", testsupport::FromDebian("tmux"));
  std::string screen = pane.play("build --plain");
  EXPECT_NE(screen.find("loading catalog" + std::string(15, ' ')), std::string::npos) << screen;
  EXPECT_EQ(screen.find("[✓]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Progress"), std::string::npos) << screen;
}

TEST(ProgressTerminal, PipedIsSilentUnlessForced) {
  auto quiet = run(kDriver, {"build"});
  ASSERT_TRUE(quiet) << quiet.error().Text();
  EXPECT_EQ(quiet->Stderr, "");
  auto forced = run(kDriver, {"build", "--progress"});
  ASSERT_TRUE(forced);
  EXPECT_TRUE(forced->Stderr.starts_with("loading catalog" + std::string(15, ' '))) << forced->Stderr;
  EXPECT_NE(forced->Stderr.find("rendering 20/20"), std::string::npos);
  EXPECT_EQ(forced->Stderr.find('\x1b'), std::string::npos) << "plain lines carry no escapes";
}

}  // namespace
}  // namespace vorlane::shell
