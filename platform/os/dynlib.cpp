#include "platform/os/dynlib.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/base/fmt.h"

namespace vorlane::os {

namespace {
// dlerror's text is per thread but the calls that set it are not atomic with reading it on every
// libc; one lock keeps each message with its call.
std::mutex& dlLock() {
  static std::mutex m;
  return m;
}

std::string lastError(std::string_view fallback) {
  const char* e = dlerror();
  return e != nullptr ? std::string(e) : std::string(fallback);
}
}  // namespace

Result<DynamicLibrary> DynamicLibrary::Open(std::string_view soname) {
  std::string name(soname);
  std::lock_guard lock(dlLock());
  dlerror();
  // Never closed: the library's functions may be running on other threads until the end.
  void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return std::unexpected(Errorf("load shared library: %s", lastError(name + ": not found")));
  return DynamicLibrary(std::move(name), h);
}

Result<void*> DynamicLibrary::Symbol(std::string_view name) const {
  std::string sym(name);
  std::lock_guard lock(dlLock());
  dlerror();
  void* p = dlsym(handle_, sym.c_str());
  if (p == nullptr) return std::unexpected(Errorf("load shared library: %s", lastError(name_ + ": undefined symbol: " + sym)));
  return p;
}

}  // namespace vorlane::os
