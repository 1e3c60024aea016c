#include "cmd/vorlane/operation_progress.h"

#include "internal/clisurface/clisurface.h"
#include "platform/base/fmt.h"
#include "platform/cli/display.h"

namespace vorlane::shell {

opprogress::End operationObserver::Begin(std::string_view label) {
  int index = p_->beginStep(std::string(label));
  return [p = p_, index](const Error& outcome) { p->endStep(index, static_cast<bool>(outcome)); };
}

std::shared_ptr<os::Writer> operationObserver::Beside(std::shared_ptr<os::Writer> writer) {
  return p_->beside(std::move(writer));
}

void operationObserver::Yield() { p_->hold(); }

// The command moves its own phases: the operation's steps are not rows of its checklist.
opprogress::End stepWaitObserver::Begin(std::string_view) {
  return [](const Error&) {};
}

opprogress::End stepWaitObserver::Wait(std::string_view label) {
  std::function<void()> end = p_->beginWait(std::string(label));
  return [end = std::move(end)](const Error&) { end(); };
}

std::shared_ptr<os::Writer> stepWaitObserver::Beside(std::shared_ptr<os::Writer> writer) {
  return p_->beside(std::move(writer));
}

void stepWaitObserver::Yield() { p_->hold(); }

progressSpine operationProgressSpine() { return {{}, -1, false, false}; }

cli::RunFunc showsOperationProgress(cli::RunFunc run) {
  return [run = std::move(run)](cli::Command& cmd, const std::vector<std::string>& args) -> Error {
    cli::Display display = cli::globalDisplay();
    auto p = std::make_shared<progressReporter>(cmd.ErrOrStderr(), false, false, false, display.ColorOff,
                                                display.Plain, operationProgressSpine());
    // Finished on every way out; never marked failed, so no row shows the failed glyph.
    struct finisher {
      progressReporter& p;
      ~finisher() { p.finish(); }
    } guard{*p};
    cmd.SetContext(opprogress::With(cmd.Context(), std::make_shared<operationObserver>(p)));
    return run(cmd, args);
  };
}

std::pair<std::shared_ptr<progressReporter>, os::Context> newOwnProgress(const os::Context& ctx,
                                                                         std::string_view operation, os::Writer& out,
                                                                         ownProgressFlags flags, progressSpine spine) {
  if (clisurface::OperationWaitDisplay(operation) != "own") {
    Fatal(Sprintf("internal: %q is not an operation whose command draws its own progress", operation));
  }
  auto p = std::make_shared<progressReporter>(out, flags.quiet, flags.debug, flags.progress, flags.colorOff,
                                              flags.plain, std::move(spine));
  if (!p->draws()) return {p, ctx};
  return {p, opprogress::With(ctx, std::make_shared<stepWaitObserver>(p))};
}

}  // namespace vorlane::shell
