#pragma once

// The two progress observers the command line installs for operations: one that draws every step
// the operation begins, and one that only shows its waits on the command's own active row.

#include <memory>
#include <string_view>
#include <utility>

#include "cmd/vorlane/build_progress.h"
#include "internal/opprogress/opprogress.h"
#include "platform/cli/command.h"
#include "platform/os/context.h"

namespace vorlane::shell {

class operationObserver final : public opprogress::Observer {
 public:
  explicit operationObserver(std::shared_ptr<progressReporter> p) : p_(std::move(p)) {}
  opprogress::End Begin(std::string_view label) override;
  std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> writer) override;
  void Yield() override;

 private:
  std::shared_ptr<progressReporter> p_;
};

class stepWaitObserver final : public opprogress::WaitObserver {
 public:
  explicit stepWaitObserver(std::shared_ptr<progressReporter> p) : p_(std::move(p)) {}
  opprogress::End Begin(std::string_view label) override;
  opprogress::End Wait(std::string_view label) override;
  std::shared_ptr<os::Writer> Beside(std::shared_ptr<os::Writer> writer) override;
  void Yield() override;

 private:
  std::shared_ptr<progressReporter> p_;
};

progressSpine operationProgressSpine();

// Wraps a run function so that its operation's steps are drawn on the command's error stream.
cli::RunFunc showsOperationProgress(cli::RunFunc run);

struct ownProgressFlags {
  bool quiet = false, debug = false, progress = false, colorOff = false, plain = false;
};

// For the commands that draw their own phases; any other operation is a programming fault. The
// caller finishes the reporter.
std::pair<std::shared_ptr<progressReporter>, os::Context> newOwnProgress(const os::Context& ctx,
                                                                         std::string_view operation, os::Writer& out,
                                                                         ownProgressFlags flags, progressSpine spine);

}  // namespace vorlane::shell
