#include "platform/cli/terminal.h"

#include <unistd.h>

#include "platform/os/env.h"

namespace vorlane::cli {

std::shared_ptr<FileWriter> StdoutFile() {
  static const auto w = std::make_shared<FileWriter>(STDOUT_FILENO, "/dev/stdout");
  return w;
}

std::shared_ptr<FileWriter> StderrFile() {
  static const auto w = std::make_shared<FileWriter>(STDERR_FILENO, "/dev/stderr");
  return w;
}

const consoleControl* platformConsole = nullptr;

std::function<bool(const os::Writer&)> fileTerminal = [](const os::Writer& w) {
  const auto* f = dynamic_cast<const FileWriter*>(&w);
  return f != nullptr && os::IsTerminal(f->Fd());
};

consoleControl::Enabled consoleControl::enableEscapes(ConsoleHandle handle) const {
  auto mode = getMode(handle);
  if (!mode) return {};
  if ((*mode & escapes) != 0) return {true, nullptr};
  if (setMode(handle, *mode | escapes)) return {};
  uint32_t before = *mode;
  auto set = setMode;
  return {true, [set, handle, before] { (void)set(handle, before); }};
}

void consoleRegistry::record(ConsoleHandle handle, bool interprets) {
  std::lock_guard lock(mu_);
  interprets_[handle] = interprets;
}

bool consoleRegistry::interpretsEscapes(ConsoleHandle handle) const {
  if (platformConsole == nullptr) return true;
  std::lock_guard lock(mu_);
  auto it = interprets_.find(handle);
  return it != interprets_.end() && it->second;
}

consoleRegistry& preparedConsoles() {
  static consoleRegistry* r = new consoleRegistry();  // lives for the whole process
  return *r;
}

std::function<void()> prepareTerminals(const std::vector<std::shared_ptr<FileWriter>>& files) {
  const consoleControl* control = platformConsole;
  if (control == nullptr) return [] {};
  std::vector<std::function<void()>> restores;
  for (const auto& f : files) {
    if (!f || !fileTerminal(*f)) continue;
    auto enabled = control->enableEscapes(f->Fd());
    preparedConsoles().record(f->Fd(), enabled.interprets);
    if (enabled.restore) restores.push_back(std::move(enabled.restore));
  }
  return [restores = std::move(restores)] {
    for (auto it = restores.rbegin(); it != restores.rend(); ++it) (*it)();
  };
}

TerminalClass outputTerminal(const os::Writer& w) {
  if (!fileTerminal(w)) return kNotTerminal;
  const auto* f = dynamic_cast<const FileWriter*>(&w);
  if (f == nullptr) return kEscapeTerminal;
  return preparedConsoles().interpretsEscapes(f->Fd()) ? kEscapeTerminal : kPlainConsole;
}

}  // namespace vorlane::cli
