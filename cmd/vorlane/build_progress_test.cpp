#include "cmd/vorlane/build_progress.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/fmt.h"
#include "platform/base/utf8.h"

namespace vorlane::shell {
namespace {

using std::chrono::milliseconds;

struct fakeClock {
  os::MonoTime t = os::MonoTime{} + std::chrono::hours(1);
  void advance(int ms) { t += milliseconds(ms); }
  std::function<os::MonoTime()> fn() {
    return [this] { return t; };
  }
};

constexpr os::Duration kNoTick = std::chrono::hours(24);

// The last frame drawn: everything after the last cursor return.
std::string lastFrame(const std::string& out) {
  size_t at = out.rfind('\r');
  return at == std::string::npos ? out : out.substr(at + 1);
}

std::string row(std::string left, std::string right, bool dim) {
  int pad = std::max(30 - utf8::RuneCount(left), 1);
  std::string r = std::string(6 - right.size(), ' ') + right;
  if (dim) r = "\33[2m" + r + "\33[0m";
  return left + std::string(pad, ' ') + r;
}

TEST(BuildProgress, PlainLinesOncePerStep) {
  std::string out;
  os::StringWriter w(out);
  fakeClock clock;
  progressReporter p(w, kProgressPlain, false, buildProgressSpine(false), clock.fn(), kNoTick);
  p.phase(0);
  clock.advance(400);
  p.phase(1);
  clock.advance(100);
  p.phase(1);  // a repeated phase writes nothing more
  p.phase(2);
  clock.advance(1250);
  p.phase(3);
  p.phase(4);
  p.pluginCompileBegin(2);
  p.pluginCompileRunning();
  clock.advance(8300);
  p.pluginCompileGuestDone(2);
  for (int i = 1; i <= 4; ++i) {
    clock.advance(500);
    p.renderNode(i, 4, "n");
  }
  p.finish();
  p.finish();
  const std::vector<std::pair<std::string, std::string>> want = {
      {"loading catalog", "0.4s"},       {"resolving lockfile", "0.1s"}, {"resolving dependencies", "1.2s"},
      {"validating", "0.0s"},            {"resolving inheritance", "0.0s"}, {"compiling plugins", "8.3s"},
      {"rendering 4/4", "1.5s"}};
  std::string lines;
  for (const auto& [l, r] : want) lines += row(l, r, false) + "\n";
  EXPECT_EQ(out, lines);
  EXPECT_TRUE(out.starts_with("loading catalog" + std::string(17, ' ') + "0.4s\n"));

  std::string long29;
  os::StringWriter w2(long29);
  progressReporter q(w2, kProgressPlain, false, {}, clock.fn(), kNoTick);
  int i = q.beginStep(std::string(29, 'x'));
  q.endStep(i, false);
  EXPECT_EQ(long29, std::string(29, 'x') + "   0.0s\n");
}

TEST(BuildProgress, LiveFailedWarmBuild) {
  std::string out;
  os::StringWriter w(out);
  fakeClock clock;
  progressReporter p(w, kProgressLive, false, buildProgressSpine(false), clock.fn(), kNoTick);
  p.phase(0);
  clock.advance(400);
  p.phase(1);
  clock.advance(100);
  p.phase(2);
  clock.advance(200);
  p.finishFailed();
  const std::string k = "\033[K\n";
  EXPECT_EQ(lastFrame(out), row("[✓] loading catalog", "0.4s", true) + k +
                                row("[✓] resolving lockfile", "0.1s", true) + k +
                                row("[✗] resolving dependencies", "0.2s", true) + k + "[ ] validating" + k +
                                "[ ] resolving inheritance" + k + "[ ] rendering" + k +
                                "Progress ███░░░░░░░░░░░░░░░ 22%" + k);
  EXPECT_TRUE(out.starts_with(row("[|] loading catalog", "0.0s", true) + k)) << out;
  EXPECT_NE(out.find("\33[7A\r"), std::string::npos);
}

TEST(BuildProgress, LiveExampleFrameAndSuccess) {
  std::string out;
  os::StringWriter w(out);
  fakeClock clock;
  progressReporter p(w, kProgressLive, true, buildProgressSpine(true), clock.fn(), kNoTick);
  const int times[] = {400, 100, 200, 0, 0};
  for (int i = 0; i < 5; ++i) {
    p.phase(i);
    clock.advance(times[i]);
  }
  p.pluginCompileBegin(1);
  p.pluginCompileRunning();
  clock.advance(8300);
  p.pluginCompileGuestDone(1);
  std::string frame;
  for (int i = 1; i <= 12; ++i) {
    if (i == 12) clock.advance(2100);
    size_t before = out.size();
    p.renderNode(i, 40, "n");
    frame = out.substr(before);
  }
  const std::string k = "\033[K\n";
  EXPECT_NE(frame.find(row("[✓] compiling plugins", "8.3s", false) + k + row("[-] rendering 12/40", "2.1s", false) +
                       k + "Progress ████████████████░░ 90%" + k),
            std::string::npos)
      << frame;
  for (int i = 13; i <= 40; ++i) p.renderNode(i, 40, "n");
  p.finish();
  std::string last = lastFrame(out);
  EXPECT_NE(last.find("[✓] rendering 40/40"), std::string::npos) << last;
  EXPECT_NE(last.find("Progress ██████████████████ 100%"), std::string::npos) << last;
  EXPECT_EQ(last.find("\33[J"), std::string::npos);
}

TEST(BuildProgress, WidthCut) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"abcdef", 0, "abcdef"},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 4, "abcd\33[0m"},
      {"[✓] ab\33[2m  0.1s\33[0m", 6, "[✓] ab\33[2m\33[0m"},
      {"\33[2mxy\33[0m", 1, "\33[2mx\33[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(clampVisibleWidth(c.text, c.width), c.want) << c.text << " " << c.width;

  auto saved = terminalWidth;
  terminalWidth = [](const os::Writer&) { return 12; };
  std::string out;
  os::StringWriter w(out);
  fakeClock clock;
  progressReporter p(w, kProgressLive, true, {}, clock.fn(), kNoTick);
  p.beginStep("a rather long label");
  terminalWidth = saved;
  EXPECT_EQ(out, "[|] a rather\33[0m\033[K\n");
}

TEST(BuildProgress, DebugLines) {
  for (int nodes : {9, 40, 45}) {
    std::string out;
    os::StringWriter w(out);
    fakeClock clock;
    progressReporter p(w, kProgressDebug, true, buildProgressSpine(false), clock.fn(), kNoTick);
    p.phase(0);
    clock.advance(35);
    p.phase(5);
    for (int i = 1; i <= nodes; ++i) p.renderNode(i, nodes, Sprintf("node%d", i));
    clock.advance(1);
    p.finish();
    std::string want = "  [debug] loading catalog        start\n"
                       "  [debug] loading catalog        done in 35ms\n"
                       "  [debug] rendering              start\n";
    std::vector<int> printed;
    if (nodes == 9) printed = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    if (nodes == 40) printed = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40};
    if (nodes == 45) printed = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 45};
    for (int n : printed) want += Sprintf("  [debug]   rendering %d/%d (node%d)\n", n, nodes, n);
    want += "  [debug] rendering              done in 1ms\n  [debug] run total              36ms\n";
    EXPECT_EQ(out, want) << nodes;
  }
}

TEST(BuildProgress, StepsByNameAndWaits) {
  std::string out;
  os::StringWriter w(out);
  fakeClock clock;
  progressReporter p(w, kProgressLive, true, {}, clock.fn(), kNoTick);
  p.setSteps({"ignored?"});
  int a = p.beginStep("fetch");
  p.setSteps({"late"});  // after the first step: ignored
  p.stepCount(1, -1);     // negative total: ignored
  auto end1 = p.beginWait("rate limited");
  auto end2 = p.beginWait("second wait");
  EXPECT_NE(lastFrame(out).find("[-] fetch — second wait"), std::string::npos) << out;
  end2();
  EXPECT_NE(lastFrame(out).find("fetch — second wait"), std::string::npos) << "one wait still open";
  end1();
  end1();
  EXPECT_EQ(lastFrame(out).find(" — "), std::string::npos);
  int b = p.beginStep("verify");  // takes over: fetch completed now
  p.endStep(a, true);             // no longer active: nothing
  p.endStep(b, true);
  p.endStep(b, false);
  p.finish();
  EXPECT_NE(out.find("[✓] ignored?"), std::string::npos) << "the first labels stood";
  EXPECT_NE(out.find("[✓] fetch"), std::string::npos);
  EXPECT_NE(out.find("[ ] verify"), std::string::npos) << "ended with an error: never ticked";
  EXPECT_EQ(out.find("[✓] verify"), std::string::npos);
}

TEST(BuildProgress, BesideWriter) {
  std::string out;
  auto w = std::make_shared<os::StringWriter>(out);
  fakeClock clock;
  progressReporter p(*w, kProgressLive, true, {}, clock.fn(), kNoTick);
  auto side = p.beside(w);
  p.beginStep("work");
  ASSERT_FALSE(side->Write("hello\n"));
  EXPECT_EQ(out, row("[|] work", "0.0s", false) + "\033[K\n\33[1A\r\033[Jhello\n" + row("[/] work", "0.0s", false) +
                     "\033[K\n");
  p.hold();
  out.clear();
  ASSERT_FALSE(side->Write("held\n"));
  EXPECT_EQ(out, "held\n") << "no redraw while held";
  EXPECT_EQ(p.beside(nullptr), nullptr);
}

TEST(BuildProgress, NoneDrawsNothing) {
  std::string out;
  os::StringWriter w(out);
  progressReporter p(w, false, false, false, false, false, buildProgressSpine(false));
  EXPECT_EQ(p.mode(), kProgressNone);
  p.phase(0);
  EXPECT_EQ(p.beginStep("x"), -1);
  p.beginWait("w")();
  p.finish();
  EXPECT_EQ(out, "");
  progressReporter forced(w, false, false, true, false, false, {});
  EXPECT_EQ(forced.mode(), kProgressPlain);
  progressReporter debug(w, true, true, false, false, false, {});
  EXPECT_EQ(debug.mode(), kProgressDebug);
}

TEST(BuildProgressConcurrency, TickerAndBesideWriters) {
  std::string out;
  auto w = std::make_shared<os::StringWriter>(out);
  progressReporter p(*w, kProgressLive, true, {}, os::MonoNow, milliseconds(1));
  auto side = p.beside(w);
  p.beginStep("work");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        (void)side->Write(Sprintf("line %d %d\n", t, i));
        auto end = p.beginWait("w");
        end();
      }
    });
  }
  std::this_thread::sleep_for(milliseconds(20));
  for (auto& th : threads) th.join();
  p.finish();
  for (int t = 0; t < 4; ++t) EXPECT_NE(out.find(Sprintf("line %d 49\n", t)), std::string::npos);
}

}  // namespace
}  // namespace vorlane::shell
