#include "internal/windowshost/windowshost.h"

#include <atomic>

namespace vorlane::windowshost {

namespace {
std::atomic<bool> windows{false};
}  // namespace

void Init() {
#if defined(_WIN32)
  windows.store(true);
#endif
}

bool Running() { return windows.load(); }

namespace testing {
Flavour::Flavour(bool windows_) : previous_(windows.exchange(windows_)) {}
Flavour::~Flavour() { windows.store(previous_); }
}  // namespace testing

}  // namespace vorlane::windowshost
