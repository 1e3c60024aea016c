#include "cmd/vorlane/workspace_context.h"

#include "cmd/vorlane/notices.h"
#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/overlay.h"
#include "pkg/workspaceconfig/resolve.h"
#include "platform/base/fmt.h"
#include "platform/cli/terminal.h"
#include "platform/os/env.h"

namespace vorlane::shell {

namespace {

using workspaceconfig::ResolvedWorkspace;

const Error& errNotAttached() {
  static const Error err = New("internal: workspace resolver not attached to command context");
  return err;
}

}  // namespace

os::Writer& lazyWorkspace::advisoryWriter() {
  if (errOut) return *errOut;
  return *cli::StderrFile();
}

void lazyWorkspace::resolve() {
  std::string subject;
  {
    std::lock_guard lock(mu_);
    subject = subject_;
    resolved_ = true;
  }
  Result<ResolvedWorkspace> r = workspaceconfig::ResolveOn(platform, "", flagRoot, lookup);
  if (!r) {
    err_ = workspaceconfig::NameRootSource(r.error(), rootSource);
    return;
  }
  ResolvedWorkspace ws = r->WithFlags(flags);
  if (!subject.empty()) {
    Result<ResolvedWorkspace> forSubject = ws.ForSubject(subject);
    if (!forSubject) {
      err_ = forSubject.error();
      return;
    }
    ws = *std::move(forSubject);
  }
  ws_ = std::move(ws);
  os::Writer& out = advisoryWriter();
  for (const std::string& warning : ws_->Warnings()) (void)out.Write(Sprintf("warning: %s\n", warning));
  if (!withholdNoWorkspace) noWorkspaceNotice(out, &*ws_);
  if (!withholdFirstRun) firstRunConfigNotice(out, &*ws_);
}

Result<ResolvedWorkspace> lazyWorkspace::get() {
  once_.Do([this] { resolve(); });
  if (err_) return std::unexpected(err_);
  return *ws_;
}

os::Context withWorkspaceResolver(const os::Context& ctx, std::string namedRoot, workspaceconfig::EnvLookup lookup,
                                  std::initializer_list<workspaceconfig::FlagOverlay> overlays) {
  auto lw = std::make_shared<lazyWorkspace>();
  lw->flagRoot = std::move(namedRoot);
  lw->lookup = std::move(lookup);
  lw->platform = machineFromContext(ctx).platform;
  if (overlays.size() > 0) lw->flags = *overlays.begin();
  return os::WithValue<workspaceCtxKey>(ctx, std::move(lw));
}

lazyWorkspace* lazyWorkspaceFromContext(const os::Context& ctx) {
  const auto* held = ctx.Value<workspaceCtxKey, std::shared_ptr<lazyWorkspace>>();
  return held != nullptr ? held->get() : nullptr;
}

Result<ResolvedWorkspace> workspaceFromContext(const os::Context& ctx) {
  lazyWorkspace* lw = lazyWorkspaceFromContext(ctx);
  if (lw == nullptr) return std::unexpected(errNotAttached());
  return lw->get();
}

Result<ResolvedWorkspace> workspaceForSubject(const os::Context& ctx, std::string_view subject) {
  lazyWorkspace* lw = lazyWorkspaceFromContext(ctx);
  if (lw == nullptr) return std::unexpected(errNotAttached());
  bool refused = false;
  {
    std::lock_guard lock(lw->mu_);
    if (!lw->resolved_) lw->subject_ = std::string(subject);
    else if (lw->subject_ != subject) refused = true;
  }
  if (refused) return std::unexpected(New("internal: the workspace was read before the command named the file it is about"));
  return lw->get();
}

Result<ResolvedWorkspace> workspaceOrResolve(const ResolvedWorkspace* ws) {
  if (ws != nullptr) return *ws;
  return std::unexpected(New("internal: no resolved workspace supplied — the caller must resolve one and pass it in"));
}

void refuseWorkspace(const os::Context& ctx, Error err) {
  lazyWorkspace* lw = lazyWorkspaceFromContext(ctx);
  if (lw == nullptr) return;
  lw->once_.Do([&] {
    std::lock_guard lock(lw->mu_);
    lw->resolved_ = true;
    lw->err_ = std::move(err);
  });
}

machineFacts machineFromContext(const os::Context& ctx) {
  if (const machineView* view = ctx.Value<machineCtxKey, machineView>()) return {view->platform, view->lookup};
  return {workspaceconfig::runningPlatform(), nullptr};
}

std::string platformFromContext(const os::Context& ctx) {
  if (lazyWorkspace* lw = lazyWorkspaceFromContext(ctx); lw != nullptr && !lw->platform.empty()) return lw->platform;
  return workspaceconfig::runningPlatform();
}

workspaceconfig::EnvLookup configLookupFromContext(const os::Context& ctx) {
  if (lazyWorkspace* lw = lazyWorkspaceFromContext(ctx); lw != nullptr && lw->lookup) return lw->lookup;
  return workspaceconfig::processEnvironment();
}

std::function<std::optional<std::string>(const std::string&)> presenceLookup(const workspaceconfig::EnvLookup& lookup) {
  if (!lookup) return [](const std::string& name) { return os::LookupEnv(name); };
  return [lookup](const std::string& name) { return lookup(name); };
}

}  // namespace vorlane::shell
