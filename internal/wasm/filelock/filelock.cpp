#include "internal/wasm/filelock/filelock.h"

#include <fcntl.h>

#include <memory>

#include "platform/base/fmt.h"
#include "platform/os/context.h"
#include "platform/os/fs.h"

namespace vorlane::wasm::filelock {

namespace {

constexpr unsigned kErrorSharingViolation = 32;

Acquired notTaken() { return Acquired{[] {}, false}; }

// Opens the lock file and locks it with lock, which reports whether it got the lock.
Acquired take(const std::string& path, const std::function<bool(os::File&)>& lock) {
  auto opened = os::File::OpenFile(path, O_RDWR | O_CREAT, 0600);
  if (!opened) return notTaken();
  auto file = std::make_shared<os::File>(std::move(*opened));
  if (!lock(*file)) return notTaken();
  return Acquired{[file] {
                    (void)os::Unlock(*file);
                    (void)file->Close();
                  },
                  true};
}

}  // namespace

Acquired Lock(const os::Context& ctx, const std::string& path) {
  return take(path, [&](os::File& f) { return !os::Lock(ctx, f, os::LockMode::kExclusive); });
}
Acquired LockShared(const os::Context& ctx, const std::string& path) {
  return take(path, [&](os::File& f) { return !os::Lock(ctx, f, os::LockMode::kShared); });
}
Acquired TryLock(const std::string& path) {
  return take(path, [](os::File& f) {
    Result<bool> got = os::TryLock(f, os::LockMode::kExclusive);
    return got && *got;
  });
}

std::string WindowsErrno::Text() const {
  if (code_ == kErrorSharingViolation) {
    return "The process cannot access the file because it is being used by another process.";
  }
  return Sprintf("Windows error %d", code_);
}

bool HeldOpen(const Error& err) {
  const WindowsErrno* e = As<WindowsErrno>(err);
  return e != nullptr && e->Code() == kErrorSharingViolation;
}

}  // namespace vorlane::wasm::filelock
