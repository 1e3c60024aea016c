#include "cmd/vorlane/build_progress.h"

#include <algorithm>
#include <cmath>

#include "platform/base/fmt.h"
#include "platform/base/utf8.h"
#include "platform/cli/terminal.h"
#include "platform/os/env.h"

namespace vorlane::shell {

namespace {

constexpr std::string_view kDone = "[✓] ";
constexpr std::string_view kPending = "[ ] ";
constexpr std::string_view kFailed = "[✗] ";
constexpr std::string_view kCompileLabel = "compiling plugins";

std::string formatPhaseElapsed(os::Duration d) {
  if (d < os::Duration::zero()) d = os::Duration::zero();
  return Sprintf("%.1fs", std::chrono::duration<double>(d).count());
}

// Debug durations to the microsecond, in the compact unit form.
std::string debugDuration(os::Duration d) {
  return os::FormatDuration(std::chrono::round<std::chrono::microseconds>(d));
}

std::string progressBar(double x) {
  x = std::clamp(x, 0.0, 1.0);
  int filled = std::min(static_cast<int>(18 * x), 18);
  std::string bar;
  for (int i = 0; i < 18; ++i) bar += i < filled ? "█" : "░";
  return Sprintf("%s%s %d%%", bar, "", static_cast<int>(100 * x));
}

int defaultTerminalWidth(const os::Writer& w) {
  auto* f = dynamic_cast<const cli::FileWriter*>(&w);
  if (f == nullptr || !cli::fileTerminal(w)) return 0;
  Result<int> width = os::TerminalWidth(f->Fd());
  return width ? *width : 0;
}

}  // namespace

std::function<int(const os::Writer&)> terminalWidth = defaultTerminalWidth;

double buildBarWeights::pre(int i) const {
  switch (i) {
    case 0: return loadCatalog;
    case 1: return lockfile;
    case 2: return closure;
    case 3: return validate;
    case 4: return inheritance;
    default: return 0;
  }
}

buildBarWeights buildBarWeightsFor(bool cold) {
  if (cold) return {0.01, 0.03, 0.005, 0.003, 0.002, 0.85, 0.03};
  return {0.02, 0.2, 0.01, 0.005, 0.005, 0.3, 0.4};
}

progressSpine buildProgressSpine(bool cold) {
  return {{"loading catalog", "resolving lockfile", "resolving dependencies", "validating", "resolving inheritance",
           "rendering"},
          5, cold, false};
}

progressMode resolveProgressMode(const os::Writer& out, bool quiet, bool debug, bool progress, bool, bool plain) {
  if (debug) return kProgressDebug;
  if (quiet) return kProgressNone;
  switch (cli::outputTerminal(out)) {
    case cli::kPlainConsole: return kProgressPlain;
    case cli::kEscapeTerminal: return plain ? kProgressPlain : kProgressLive;
    default: return progress ? kProgressPlain : kProgressNone;
  }
}

std::string clampVisibleWidth(std::string_view text, int width) {
  if (width < 1) return std::string(text);
  std::string out;
  int visible = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        size_t j = i + 2;
        while (j < text.size() && !((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z'))) ++j;
        if (j < text.size()) ++j;
        out.append(text.substr(i, j - i));
        i = j;
      } else {
        out += text[i++];
      }
      continue;
    }
    if (visible == width) {
      out += "\33[0m";
      return out;
    }
    size_t n = std::max<size_t>(1, utf8::DecodeRune(text.substr(i)).size);
    out.append(text.substr(i, n));
    i += n;
    ++visible;
  }
  return out;
}

progressReporter::progressReporter(os::Writer& out, bool quiet, bool debug, bool progress, bool noColor, bool plain,
                                   progressSpine spine)
    : progressReporter(out, resolveProgressMode(out, quiet, debug, progress, noColor, plain), false,
                       std::move(spine), os::MonoNow) {
  colorOff_ = noColor || plain || mode_ == kProgressPlain;
}

progressReporter::progressReporter(os::Writer& out, progressMode mode, bool colorOff, progressSpine spine,
                                   std::function<os::MonoTime()> clock, os::Duration tick)
    : out_(&out),
      mode_(mode),
      spine_(std::move(spine)),
      weights_(buildBarWeightsFor(spine_.coldProfile)),
      colorOff_(colorOff || mode == kProgressPlain),
      now_(std::move(clock)),
      tick_(tick) {}

progressReporter::~progressReporter() {
  if (ticker_.joinable()) {
    ticker_.request_stop();
    ticker_.join();
  }
}

void progressReporter::write(std::string_view s) { (void)out_->Write(s); }

std::string progressReporter::phaseLabel(int i) const {
  const std::string& label = spine_.labels[i];
  auto it = counts_.find(i);
  if (it != counts_.end() && it->second.total > 0) return Sprintf("%s %d/%d", label, it->second.done, it->second.total);
  return label;
}

std::string progressReporter::renderLabel() const {
  const std::string& label = spine_.labels[spine_.renderIdx];
  if (renderTotal_ > 0) return Sprintf("%s %d/%d", label, renderDone_, renderTotal_);
  return label;
}

std::string progressReporter::stepLabel(int key) const {
  if (key == kCompileKey) return std::string(kCompileLabel);
  if (spine_.renderIdx >= 0 && key == spine_.renderIdx) return renderLabel();
  if (key >= 0 && key < static_cast<int>(spine_.labels.size())) return phaseLabel(key);
  return "";
}

bool progressReporter::countShort(int i) const {
  auto it = counts_.find(i);
  return it != counts_.end() && it->second.total > 0 && it->second.done < it->second.total;
}

void progressReporter::startTimer(int key) {
  if (!phaseClock_.contains(key)) phaseClock_[key] = now_();
}

void progressReporter::freezeTimer(int key) {
  auto it = phaseClock_.find(key);
  if (it != phaseClock_.end() && !phaseFrozen_.contains(key)) phaseFrozen_[key] = now_() - it->second;
}

std::string progressReporter::elapsedStr(int key) const {
  if (auto f = phaseFrozen_.find(key); f != phaseFrozen_.end()) return formatPhaseElapsed(f->second);
  if (auto s = phaseClock_.find(key); s != phaseClock_.end()) return formatPhaseElapsed(now_() - s->second);
  return "";
}

void progressReporter::completeStep(int key) {
  freezeTimer(key);
  if (mode_ != kProgressPlain) return;
  std::string label = stepLabel(key);
  if (label.empty() || plainWritten_.contains(key)) return;
  plainWritten_.insert(key);
  write(composeRow(label, elapsedStr(key)) + "\n");
}

void progressReporter::beginRenderStage() {
  if (zero(started_)) started_ = now_();
  completeStep(active_);
  inRenderStage_ = true;
}

std::string progressReporter::composeRow(std::string_view left, std::string_view right) const {
  if (right.empty()) return std::string(left);
  int pad = std::max(30 - utf8::RuneCount(left), 1);
  std::string r(right.size() < 6 ? 6 - right.size() : 0, ' ');
  r += right;
  if (!colorOff_) r = "\33[2m" + r + "\33[0m";
  return std::string(left) + std::string(pad, ' ') + r;
}

std::string progressReporter::markActive() const { return Sprintf("[%c] ", spinnerFrames[spin_ % 4]); }

std::string progressReporter::phaseRow(int i) const {
  if (stepFailed_.contains(i)) return std::string(kPending);
  if (finished_ && failed_ && i == active_ && !stepEnded_ && !inRenderStage_) return std::string(kFailed);
  if (finished_) {
    if (i > active_ && !inRenderStage_) return std::string(kPending);
    return std::string(countShort(i) ? kPending : kDone);
  }
  if (inRenderStage_) return std::string(kDone);
  if (i < active_) return std::string(countShort(i) ? kPending : kDone);
  if (i > active_) return std::string(kPending);
  return stepEnded_ ? std::string(kDone) : markActive();
}

std::string progressReporter::renderRowBody() const {
  bool begun = renderDone_ > 0 || inRenderStage_;
  std::string glyph;
  if (finished_ && failed_ && begun) {
    glyph = compileActive_ && !compileDone_ ? kPending : kFailed;
  } else if (finished_) {
    glyph = begun ? kDone : kPending;
  } else {
    glyph = begun && !compileActive_ ? markActive() : std::string(kPending);
  }
  return composeRow(glyph + renderLabel(), elapsedStr(spine_.renderIdx));
}

double progressReporter::compileFraction() const {
  if (guestsTotal_ <= 0) return 0;
  double creep = 0;
  if (!zero(compileStart_)) {
    creep = std::min(std::chrono::duration<double>(now_() - compileStart_).count() / 20, 0.95);
  }
  double share = 1.0 / static_cast<double>(guestsTotal_);
  return std::min(static_cast<double>(guestsCompiled_) * share + share * creep, 0.999);
}

double progressReporter::globalFraction() const {
  if (finished_ && !failed_) return 1;
  double sum = 0;
  int limit = inRenderStage_ ? spine_.renderIdx : active_;
  for (int i = 0; i < limit && i < spine_.renderIdx; ++i) sum += weights_.pre(i);
  if (compileDone_) {
    sum += weights_.compile;
  } else if (compileActive_) {
    sum += weights_.compile * compileFraction();
  } else if (!compileShown_ && renderTotal_ > 0) {
    sum += weights_.compile;  // no module needed compiling
  }
  if (renderTotal_ > 0) sum += weights_.render * static_cast<double>(renderDone_) / static_cast<double>(renderTotal_);
  return std::clamp(sum, 0.0, 1.0);
}

double progressReporter::stepFraction() const {
  if (spine_.labels.empty() || active_ < 0) return 0;
  double part = 0;
  if (auto it = counts_.find(active_); it != counts_.end()) {
    part = it->second.total > 0 ? static_cast<double>(it->second.done) / static_cast<double>(it->second.total) : 1;
  }
  return std::min((active_ + part) / static_cast<double>(spine_.labels.size()), 1.0);
}

std::vector<std::string> progressReporter::rows() const {
  std::vector<std::string> out;
  size_t end = spine_.renderIdx >= 0 ? static_cast<size_t>(spine_.renderIdx) : spine_.labels.size();
  for (size_t i = rowsFrom_; i < end; ++i) {
    int idx = static_cast<int>(i);
    std::string left = phaseRow(idx) + phaseLabel(idx);
    if (idx == active_ && !waitNote_.empty() && !stepEnded_) left += " — " + waitNote_;
    out.push_back(composeRow(left, elapsedStr(idx)));
  }
  if (spine_.renderIdx < 0) {
    if (spine_.stepBar) out.push_back("Progress " + progressBar(stepFraction()));
    return out;
  }
  if (compileShown_) {
    std::string glyph(kDone);
    if (compileActive_ && !compileDone_) glyph = finished_ && failed_ ? std::string(kFailed) : markActive();
    out.push_back(composeRow(glyph + std::string(kCompileLabel), elapsedStr(kCompileKey)));
  }
  out.push_back(renderRowBody());
  out.push_back("Progress " + progressBar(globalFraction()));
  return out;
}

std::string progressReporter::rewind() const {
  if (linesDrawn_ <= 0) return "";
  return Sprintf("\33[%dA", linesDrawn_) + "\r";
}

void progressReporter::draw() {
  if (mode_ != kProgressLive) return;
  ensureTicker();
  std::vector<std::string> frame = rows();
  int width = terminalWidth(*out_);
  std::string text = rewind();
  for (const auto& row : frame) text += clampVisibleWidth(row, width) + "\033[K\n";
  write(text);
  linesDrawn_ = static_cast<int>(frame.size());
  held_ = false;
  ++spin_;
}

void progressReporter::ensureTicker() {
  if (mode_ != kProgressLive || tickerStarted_) return;
  tickerStarted_ = true;
  ticker_ = std::jthread([this](std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      tickCV_.wait_for(lock, stop, tick_, [] { return false; });
      if (stop.stop_requested()) break;
      // A held or committed frame is not brought back by the ticker.
      if (!finished_ && linesDrawn_ > 0) draw();
    }
  });
}

void progressReporter::debugDone(std::string_view label, os::Duration d) {
  write(Sprintf("  [debug] %-22s done in %s\n", label, debugDuration(d)));
}

void progressReporter::debugCloseAndOpen(int i) {
  int n = static_cast<int>(spine_.labels.size());
  if (!zero(phaseStart_) && active_ >= 0 && active_ < n) debugDone(spine_.labels[active_], now_() - phaseStart_);
  phaseStart_ = now_();
  active_ = i;
  if (i >= 0 && i < n) write(Sprintf("  [debug] %-22s start\n", spine_.labels[i]));
}

void progressReporter::debugRenderNode(std::string_view node) {
  if (renderDone_ < renderNext_ && renderDone_ < renderTotal_) return;
  int64_t step = std::max<int64_t>(renderTotal_ / 10, 1);
  while (renderNext_ <= renderDone_) renderNext_ += step;
  // The bare label: the counted label would print the counts twice.
  write(Sprintf("  [debug]   %s %d/%d (%s)\n", spine_.labels[spine_.renderIdx], renderDone_, renderTotal_, node));
}

void progressReporter::phase(int i) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_) return;
  if (zero(started_)) started_ = now_();
  if (mode_ == kProgressDebug) {
    debugCloseAndOpen(i);
    return;
  }
  if (i < 0 || i >= static_cast<int>(spine_.labels.size())) return;
  if (spine_.renderIdx < 0 || i != spine_.renderIdx) {
    completeStep(active_);
    active_ = i;
    startTimer(i);
  } else {
    beginRenderStage();
  }
  draw();
}

void progressReporter::setSteps(std::vector<std::string> labels) {
  std::lock_guard lock(mu_);
  if (active_ < 0) spine_.labels = std::move(labels);
}

void progressReporter::stepCount(int64_t done, int64_t total) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || mode_ == kProgressDebug || finished_ || active_ < 0 || total < 0) return;
  counts_[active_] = {done, total};
  draw();
}

int progressReporter::beginStep(std::string label) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_) return -1;
  spine_.labels.push_back(std::move(label));
  int idx = static_cast<int>(spine_.labels.size()) - 1;
  if (zero(started_)) started_ = now_();
  if (mode_ == kProgressDebug) {
    debugCloseAndOpen(idx);
    stepEnded_ = false;
    return idx;
  }
  if (!stepEnded_) completeStep(active_);
  active_ = idx;
  stepEnded_ = false;
  startTimer(idx);
  draw();
  return idx;
}

void progressReporter::endStep(int index, bool failed) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_ || index < 0 || index != active_ || stepEnded_) return;
  stepEnded_ = true;
  if (failed) stepFailed_.insert(index);
  if (mode_ == kProgressDebug) {
    if (!zero(phaseStart_)) debugDone(spine_.labels[index], now_() - phaseStart_);
    phaseStart_ = {};
    return;
  }
  completeStep(index);
  if (mode_ == kProgressLive) {
    if (linesDrawn_ > 0 || held_) draw();
    // The finished row stays as ordinary output; later frames start below it.
    linesDrawn_ = 0;
    rowsFrom_ = spine_.labels.size();
  }
}

std::function<void()> progressReporter::beginWait(std::string label) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_) return [] {};
  if (mode_ == kProgressDebug) {
    write(Sprintf("  [debug]   %s\n", label));
    return [] {};
  }
  if (mode_ == kProgressPlain) {
    write(label + "\n");
    return [] {};
  }
  waitNote_ = std::move(label);
  ++waitsOpen_;
  draw();
  auto once = std::make_shared<std::once_flag>();
  return [this, once] {
    std::call_once(*once, [this] {
      std::lock_guard l(mu_);
      if (--waitsOpen_ <= 0) {
        waitsOpen_ = 0;
        waitNote_.clear();
      }
      if (!finished_ && linesDrawn_ > 0) draw();
    });
  };
}

void progressReporter::hold() {
  std::lock_guard lock(mu_);
  if (mode_ != kProgressLive || finished_ || linesDrawn_ <= 0) return;
  write(rewind() + "\033[J");
  linesDrawn_ = 0;
  held_ = true;
}

void progressReporter::note(std::string text) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressDebug && !finished_) write(Sprintf("  [debug]   %s\n", text));
}

void progressReporter::renderNode(int64_t done, int64_t total, std::string_view node) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_ || total <= 0 || spine_.renderIdx < 0) return;
  if (renderTotal_ == 0) {
    renderTotal_ = total;
    renderNext_ = std::max<int64_t>(total / 10, 1);
    startTimer(spine_.renderIdx);
  }
  beginRenderStage();
  compileActive_ = false;
  if (compileShown_ && !compileDone_) {
    compileDone_ = true;
    completeStep(kCompileKey);
  }
  renderDone_ = done;
  if (mode_ == kProgressDebug) debugRenderNode(node);
  draw();
}

void progressReporter::pluginCompileBegin(int64_t n) {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_ || spine_.renderIdx < 0 || n <= 0) return;
  guestsTotal_ = n;
  compileStart_ = now_();
  startTimer(kCompileKey);
}

void progressReporter::pluginCompileRunning() {
  std::lock_guard lock(mu_);
  if (mode_ == kProgressNone || finished_ || spine_.renderIdx < 0 || guestsTotal_ <= 0) return;
  if (compileShown_ || compileDone_) return;
  beginRenderStage();
  compileShown_ = compileActive_ = true;
  if (zero(compileStart_)) compileStart_ = now_();
  startTimer(kCompileKey);
  if (mode_ == kProgressDebug) write(Sprintf("  [debug] %-22s start\n", kCompileLabel));
  draw();
}

void progressReporter::pluginCompileGuestDone(int64_t n) {
  std::lock_guard lock(mu_);
  if (finished_ || !compileShown_ || compileDone_) return;
  guestsCompiled_ = n;
  if (guestsTotal_ == 0 || n < guestsTotal_) {
    compileStart_ = now_();
  } else {
    compileActive_ = false;
    compileDone_ = true;
    completeStep(kCompileKey);
    if (mode_ == kProgressDebug) {
      write(Sprintf("  [debug] %-22s done in %s\n", kCompileLabel, elapsedStr(kCompileKey)));
    }
  }
  draw();
}

void progressReporter::finish() {
  bool ticking = false;
  {
    std::lock_guard lock(mu_);
    if (mode_ == kProgressNone || finished_) return;
    finished_ = true;
    ticking = tickerStarted_;
  }
  // The ticker takes the lock on every tick: it is stopped with the lock released.
  if (ticking) {
    ticker_.request_stop();
    ticker_.join();
  }
  std::lock_guard lock(mu_);
  int n = static_cast<int>(spine_.labels.size());
  if (mode_ == kProgressDebug) {
    if (!zero(phaseStart_) && active_ >= 0 && active_ < n) debugDone(spine_.labels[active_], now_() - phaseStart_);
    if (!zero(started_)) write(Sprintf("  [debug] %-22s %s\n", "run total", debugDuration(now_() - started_)));
  } else if (mode_ == kProgressLive) {
    if (linesDrawn_ > 0) {
      freezeTimer(active_);
      if (spine_.renderIdx >= 0) freezeTimer(spine_.renderIdx);
      freezeTimer(kCompileKey);
      draw();
    }
  } else if (mode_ == kProgressPlain) {
    completeStep(active_);
    if (compileShown_) completeStep(kCompileKey);
    if (spine_.renderIdx >= 0 && (renderDone_ > 0 || inRenderStage_)) completeStep(spine_.renderIdx);
  }
}

void progressReporter::finishFailed() {
  {
    std::lock_guard lock(mu_);
    if (!finished_) failed_ = true;
  }
  finish();
}

std::shared_ptr<os::Writer> progressReporter::beside(std::shared_ptr<os::Writer> w) {
  if (!w) return nullptr;
  return std::make_shared<besideWriter>(this, std::move(w));
}

Error besideWriter::Write(std::string_view data) {
  if (data.empty() || p_ == nullptr) return w_->Write(data);
  std::lock_guard lock(p_->mu_);
  if (p_->mode_ == kProgressLive && !p_->finished_ && p_->linesDrawn_ > 0) {
    p_->write(p_->rewind() + "\033[J");
    p_->linesDrawn_ = 0;
    Error err = w_->Write(data);
    p_->draw();
    return err;
  }
  return w_->Write(data);
}

}  // namespace vorlane::shell
