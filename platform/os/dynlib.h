#pragma once

// Shared libraries opened at run time, for the few large ones only some commands need: a run that
// never uses them never pays for loading them (and their own dependencies) at start-up.

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::os {

class DynamicLibrary {
 public:
  // Opens the library by its soname (found as the dynamic loader finds any other), its symbols
  // bound at once and kept to itself. It stays loaded for the rest of the process.
  static Result<DynamicLibrary> Open(std::string_view soname);

  // The address of a function or object of the library: an error naming the library and the
  // symbol when it has none.
  Result<void*> Symbol(std::string_view name) const;

  const std::string& Name() const { return name_; }

 private:
  DynamicLibrary(std::string name, void* handle) : name_(std::move(name)), handle_(handle) {}
  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace vorlane::os
