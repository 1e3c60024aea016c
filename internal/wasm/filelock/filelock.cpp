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

Acquired take(const std::string& path, os::LockMode mode, bool wait) {
  auto opened = os::File::OpenFile(path, O_RDWR | O_CREAT, 0600);
  if (!opened) return notTaken();
  auto file = std::make_shared<os::File>(std::move(*opened));
  if (wait) {
    if (os::Lock(os::Background(), *file, mode)) return notTaken();
  } else {
    Result<bool> got = os::TryLock(*file, mode);
    if (!got || !*got) return notTaken();
  }
  return Acquired{[file] {
                    (void)os::Unlock(*file);
                    (void)file->Close();
                  },
                  true};
}

}  // namespace

Acquired Lock(const std::string& path) { return take(path, os::LockMode::kExclusive, true); }
Acquired LockShared(const std::string& path) { return take(path, os::LockMode::kShared, true); }
Acquired TryLock(const std::string& path) { return take(path, os::LockMode::kExclusive, false); }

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
