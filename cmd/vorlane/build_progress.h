#pragma once

// Progress of long commands on standard error through one reporter: a checklist redrawn in place
// on an escape-capable terminal, plain lines, debug lines, or nothing. It never fails a command:
// write errors are ignored.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::shell {

enum progressMode : int { kProgressNone = 0, kProgressPlain = 1, kProgressLive = 2, kProgressDebug = 3 };

struct progressSpine {
  std::vector<std::string> labels;
  int renderIdx = -1;
  bool coldProfile = false;
  bool stepBar = false;
};

struct buildBarWeights {
  double loadCatalog, lockfile, closure, validate, inheritance, compile, render;
  double pre(int i) const;
};
buildBarWeights buildBarWeightsFor(bool cold);

struct stepProgress {
  int64_t done = 0;
  int64_t total = 0;
};

progressSpine buildProgressSpine(bool cold);
progressMode resolveProgressMode(const os::Writer& out, bool quiet, bool debug, bool progress, bool noColor,
                                 bool plain);

inline constexpr char spinnerFrames[4] = {'|', '/', '-', '\\'};
inline constexpr os::Duration spinnerTickInterval = std::chrono::milliseconds(100);

// The column width of the console the writer is attached to; 0 for any other writer. Replaceable.
extern std::function<int(const os::Writer&)> terminalWidth;

std::string clampVisibleWidth(std::string_view text, int width);

class besideWriter;

class progressReporter {
 public:
  progressReporter(os::Writer& out, bool quiet, bool debug, bool progress, bool noColor, bool plain,
                   progressSpine spine);
  // For tests: a fixed mode and clock.
  progressReporter(os::Writer& out, progressMode mode, bool colorOff, progressSpine spine,
                   std::function<os::MonoTime()> clock, os::Duration tick = spinnerTickInterval);
  ~progressReporter();
  progressReporter(const progressReporter&) = delete;
  progressReporter& operator=(const progressReporter&) = delete;

  progressMode mode() const { return mode_; }
  bool draws() const { return mode_ != kProgressNone; }

  void phase(int i);
  void setSteps(std::vector<std::string> labels);
  void stepCount(int64_t done, int64_t total);
  int beginStep(std::string label);
  void endStep(int index, bool failed);
  std::function<void()> beginWait(std::string label);
  void hold();
  void note(std::string text);
  void renderNode(int64_t done, int64_t total, std::string_view node);
  void pluginCompileBegin(int64_t n);
  void pluginCompileRunning();
  void pluginCompileGuestDone(int64_t n);
  void finish();
  void finishFailed();
  std::shared_ptr<os::Writer> beside(std::shared_ptr<os::Writer> w);

 private:
  friend class besideWriter;
  static constexpr int kCompileKey = -2;

  bool zero(os::MonoTime t) const { return t == os::MonoTime{}; }
  void write(std::string_view s);
  std::string stepLabel(int key) const;
  std::string phaseLabel(int i) const;
  std::string renderLabel() const;
  bool countShort(int i) const;
  void completeStep(int key);
  void beginRenderStage();
  void startTimer(int key);
  void freezeTimer(int key);
  std::string elapsedStr(int key) const;
  std::string composeRow(std::string_view left, std::string_view right) const;
  std::string markActive() const;
  std::string phaseRow(int i) const;
  std::string renderRowBody() const;
  double globalFraction() const;
  double compileFraction() const;
  double stepFraction() const;
  std::vector<std::string> rows() const;
  void draw();
  std::string rewind() const;
  void ensureTicker();
  void debugCloseAndOpen(int i);
  void debugRenderNode(std::string_view node);
  void debugDone(std::string_view label, os::Duration d);

  std::mutex mu_;
  os::Writer* out_;
  progressMode mode_;
  progressSpine spine_;
  buildBarWeights weights_;
  bool colorOff_ = false;
  std::function<os::MonoTime()> now_;
  os::Duration tick_;
  bool tickerStarted_ = false;
  std::condition_variable_any tickCV_;
  os::MonoTime started_{}, phaseStart_{};
  std::map<int, os::MonoTime> phaseClock_;
  std::map<int, os::Duration> phaseFrozen_;
  int active_ = -1;
  bool inRenderStage_ = false;
  bool compileShown_ = false, compileActive_ = false, compileDone_ = false;
  int64_t guestsTotal_ = 0, guestsCompiled_ = 0;
  os::MonoTime compileStart_{};
  int64_t renderTotal_ = 0, renderDone_ = 0, renderNext_ = 0;
  std::map<int, stepProgress> counts_;
  bool stepEnded_ = false;
  std::set<int> stepFailed_;
  bool failed_ = false, finished_ = false, held_ = false;
  size_t rowsFrom_ = 0;
  int64_t spin_ = 0;
  int linesDrawn_ = 0;
  std::set<int> plainWritten_;
  std::string waitNote_;
  int waitsOpen_ = 0;
  std::jthread ticker_;  // last: stopped and joined before the rest goes
};

// Output written beside the frame: the frame is lifted, the output written, the frame drawn below.
class besideWriter final : public os::Writer {
 public:
  besideWriter(progressReporter* p, std::shared_ptr<os::Writer> w) : p_(p), w_(std::move(w)) {}
  Error Write(std::string_view data) override;

 private:
  progressReporter* p_;
  std::shared_ptr<os::Writer> w_;
};

}  // namespace vorlane::shell
