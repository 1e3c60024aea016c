#pragma once

// The extended function library's host-only functions (lib_names.h marks them): dates in Go's
// layouts and the system's time zones, SHA-1 and Adler-32, keys, certificates and encryption,
// random values, the environment and host-name lookup. The portable library (lib.h) leaves them
// out; the host registers them here.

#include "platform/os/context.h"
#include "platform/os/timezone.h"
#include "platform/template/func.h"
#include "platform/template/template.h"

namespace vorlane::tmpl {

// The host-only functions, by name. local is what "Local" means to the date functions (Go's
// time.Local).
FuncMap HostLibraryFuncs(const os::Location& local = os::Local());
// The whole library: the portable functions and the host's.
FuncMap FullLibraryFuncs(const os::Location& local = os::Local());
// The whole library's functions that read nothing but their arguments.
FuncMap HermeticFullLibraryFuncs();

// Stops an execution when the context ends: t.Execute(ContextInterrupt(ctx), out, data).
class ContextInterrupt final : public Interrupt {
 public:
  explicit ContextInterrupt(const os::Context& ctx) : ctx_(ctx) {}
  Error Check() const override { return ctx_.Err(); }

 private:
  const os::Context& ctx_;
};

}  // namespace vorlane::tmpl
