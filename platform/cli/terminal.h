#pragma once

// Terminals: switching consoles that need it into interpreting escape sequences (and back at the
// end of the run), remembering per console whether that worked, and telling output code which
// class of terminal a writer is. On POSIX terminals always interpret escape sequences, so there
// is no console control and every terminal is class 2.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/io.h"

namespace vorlane::cli {

// A writer over an open file; the standard streams are two of them.
class FileWriter final : public os::Writer {
 public:
  FileWriter(int fd, std::string name) : fd_(fd), w_(fd, std::move(name)) {}
  Error Write(std::string_view data) override { return w_.Write(data); }
  int Fd() const { return fd_; }

 private:
  int fd_;
  os::FdWriter w_;
};

std::shared_ptr<FileWriter> StdoutFile();
std::shared_ptr<FileWriter> StderrFile();

using ConsoleHandle = intptr_t;

// The platform's console-mode access.
struct consoleControl {
  std::function<Result<uint32_t>(ConsoleHandle)> getMode;
  std::function<Error(ConsoleHandle, uint32_t)> setMode;
  uint32_t escapes = 0;  // the mode bit that makes the console interpret escape sequences

  struct Enabled {
    bool interprets = false;
    std::function<void()> restore;  // empty when there is nothing to undo
  };
  Enabled enableEscapes(ConsoleHandle handle) const;
};

// Whether each prepared console interprets escape sequences.
class consoleRegistry {
 public:
  void record(ConsoleHandle handle, bool interprets);
  // True without a platform console; else the recorded outcome, false for a console never
  // prepared.
  bool interpretsEscapes(ConsoleHandle handle) const;

 private:
  mutable std::mutex mu_;
  std::map<ConsoleHandle, bool> interprets_;  // guarded by mu_
};

// The process's registry.
consoleRegistry& preparedConsoles();

// The process's console control, or none (POSIX). Replaceable so that tests can stand in a
// console; set before any terminal is prepared.
extern const consoleControl* platformConsole;

// Whether the writer is an open file whose handle is a console. Replaceable, as above.
extern std::function<bool(const os::Writer&)> fileTerminal;

// Switches every console among the files into interpreting escape sequences; the action puts
// them back as they were, in reverse order.
std::function<void()> prepareTerminals(const std::vector<std::shared_ptr<FileWriter>>& files);

// 0: not a terminal; 1: a console that does not interpret escape sequences; 2: one that does.
enum TerminalClass : int { kNotTerminal = 0, kPlainConsole = 1, kEscapeTerminal = 2 };
TerminalClass outputTerminal(const os::Writer& w);

}  // namespace vorlane::cli
