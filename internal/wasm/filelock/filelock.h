#pragma once

// Advisory whole-file locks between processes. Every call opens the named file for reading and
// writing (creating it with permission 0600 when absent) and locks it whole. A lock that cannot
// be had for a reason other than another holder is reported as not taken: callers go on without
// it. Lock files are never deleted.

#include <functional>
#include <string>

#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::wasm::filelock {

// The release of a lock: unlocks and closes the file; does nothing for a lock not taken.
using Release = std::function<void()>;

struct Acquired {
  Release release;  // always callable
  bool ok = false;  // whether the lock is held
};

// Exclusive; waits until granted or the context ends (then not taken: the caller asks the context
// whether to go on).
Acquired Lock(const os::Context& ctx, const std::string& path);
// Shared; waits as Lock does.
Acquired LockShared(const os::Context& ctx, const std::string& path);
// Exclusive; not taken at once when another holder has it.
Acquired TryLock(const std::string& path);

// A Windows system error number, as the file calls there report it.
class WindowsErrno final : public ErrorNode {
 public:
  explicit WindowsErrno(unsigned code) : code_(code) {}
  unsigned Code() const { return code_; }
  std::string Text() const override;

 private:
  unsigned code_;
};

// Whether err is, or wraps, the refusal to remove a file another process holds open: Windows'
// sharing violation (error 32). POSIX removes such a file, so no error there qualifies.
bool HeldOpen(const Error& err);

}  // namespace vorlane::wasm::filelock
