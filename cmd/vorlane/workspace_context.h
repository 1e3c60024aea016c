#pragma once

// The lazy workspace every command finds in its context: the pre-run step records how the
// workspace is to be found, and the first command code that asks resolves it, once; every later
// request in the run receives the same workspace or the same error.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/sync.h"

namespace vorlane::shell {

// Lets an embedding caller substitute the machine: its platform and its environment.
struct machineView {
  std::string platform;
  workspaceconfig::EnvLookup lookup;
};
struct machineCtxKey {};
struct workspaceCtxKey {};

class lazyWorkspace {
 public:
  std::string flagRoot;
  std::string rootSource;
  workspaceconfig::EnvLookup lookup;
  std::string platform;
  workspaceconfig::FlagOverlay flags;
  std::shared_ptr<os::Writer> errOut;  // standard error when unset
  bool withholdFirstRun = false;
  bool withholdNoWorkspace = false;

  // Resolves through the once-guard and returns the stored pair.
  Result<workspaceconfig::ResolvedWorkspace> get();

 private:
  friend Result<workspaceconfig::ResolvedWorkspace> workspaceForSubject(const os::Context& ctx,
                                                                        std::string_view subject);
  friend void refuseWorkspace(const os::Context& ctx, Error err);

  void resolve();
  os::Writer& advisoryWriter();

  std::mutex mu_;
  std::string subject_;  // guarded by mu_
  bool resolved_ = false;  // guarded by mu_
  os::Once once_;
  // Written only inside the once-guard's action, read only after it completed.
  std::optional<workspaceconfig::ResolvedWorkspace> ws_;
  Error err_;
};

// A child context carrying a new lazy workspace; only the first overlay is used.
os::Context withWorkspaceResolver(const os::Context& ctx, std::string namedRoot, workspaceconfig::EnvLookup lookup,
                                  std::initializer_list<workspaceconfig::FlagOverlay> overlays = {});
// The context's lazy workspace, or null.
lazyWorkspace* lazyWorkspaceFromContext(const os::Context& ctx);

Result<workspaceconfig::ResolvedWorkspace> workspaceFromContext(const os::Context& ctx);
// For a command about one file: records the subject when resolution has not begun; refuses a
// different subject once it has.
Result<workspaceconfig::ResolvedWorkspace> workspaceForSubject(const os::Context& ctx, std::string_view subject);
Result<workspaceconfig::ResolvedWorkspace> workspaceOrResolve(const workspaceconfig::ResolvedWorkspace* ws);
// Fixes the result to err without resolving, when resolution has not happened yet.
void refuseWorkspace(const os::Context& ctx, Error err);

struct machineFacts {
  std::string platform;
  workspaceconfig::EnvLookup lookup;  // empty when no machine view is installed
};
machineFacts machineFromContext(const os::Context& ctx);
std::string platformFromContext(const os::Context& ctx);
// The lazy workspace's lookup, else the process environment.
workspaceconfig::EnvLookup configLookupFromContext(const os::Context& ctx);

// The colour decision tests a variable's presence (NO_COLOR set but empty), which the
// configuration lookups, answering nothing for an empty value, cannot tell: without a machine
// lookup the process environment is asked directly; a machine lookup answers as it can.
std::function<std::optional<std::string>(const std::string&)> presenceLookup(const workspaceconfig::EnvLookup& lookup);

}  // namespace vorlane::shell
