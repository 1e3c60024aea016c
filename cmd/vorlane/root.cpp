#include "cmd/vorlane/root.h"

#include <csignal>
#include <cstdlib>

#include "cmd/vorlane/error_format.h"
#include "cmd/vorlane/operation_progress.h"
#include "cmd/vorlane/unknown_command.h"
#include "cmd/vorlane/workspace_context.h"
#include "internal/clisurface/clisurface.h"
#include "internal/wasm/compilecache.h"
#include "pkg/workspaceconfig/overlay.h"
#include "platform/base/fmt.h"
#include "platform/cli/display.h"
#include "platform/cli/interrupt.h"
#include "platform/cli/terminal.h"

namespace vorlane::shell {

namespace {

// The signals that stop a run, interrupt first.
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

constexpr std::string_view kWorkspaceRootEnvLabel =
    "VORLANE_WORKSPACE_ROOT — the variable the desktop application's Workspace folder setting sets —";

// The root's inherited pre-run step: records how the workspace is to be found on a lazy
// workspace in the command's context. It never fails and resolves nothing.
Error preRun(cli::Command& cmd, const std::vector<std::string>&) {
  cli::FlagSet& flags = cmd.Flags();
  bool noColor = flags.GetBool("no-color").value_or(false);
  bool plain = flags.GetBool("plain").value_or(false);
  std::string root = flags.GetString("workspace-root").value_or("");
  std::string config = flags.GetString("config").value_or("");
  bool offline = flags.GetBool("offline").value_or(false);

  machineFacts machine = machineFromContext(cmd.Context());

  // Colour and accessibility, written once before any command draws.
  cli::setGlobalDisplay(cli::DecideDisplay(noColor, plain, presenceLookup(machine.lookup)));

  auto [namedRoot, source] = workspaceRootFromFlagOrEnv(cmd, root, machine.lookup);

  workspaceconfig::FlagOverlay overlay = flagOverlayFromCommand(cmd, offline, config);
  EnvLookup base = machine.lookup ? machine.lookup : workspaceconfig::processEnvironment();
  EnvLookup lookup = overlay.Lookup(base);

  os::Context ctx = withWorkspaceResolver(cmd.Context(), std::move(namedRoot), std::move(lookup), {overlay});
  lazyWorkspace* lw = lazyWorkspaceFromContext(ctx);
  lw->rootSource = std::move(source);

  // Only commands that run against a workspace print the start-up notices; help, completion and
  // contributed commands have no row and withhold them too.
  std::optional<std::string> scope = clisurface::CommandWorkspaceScope(cmd.CommandPath());
  if (!scope || *scope != clisurface::kScopeWorkspace) {
    lw->withholdFirstRun = true;
    lw->withholdNoWorkspace = true;
  }

  cmd.SetContext(ctx);
  armCompiledModuleCacheCap(ctx);
  return nullptr;
}

}  // namespace

std::string exitCodeError::Text() const { return Sprintf("plugin command exited with status %d", Status); }

std::pair<std::string, std::string> workspaceRootFromFlagOrEnv(cli::Command& cmd, const std::string& value,
                                                               const EnvLookup& lookup) {
  if (cmd.Flags().Changed("workspace-root")) return {value, "--workspace-root"};
  EnvLookup env = lookup ? lookup : workspaceconfig::processEnvironment();
  if (auto v = env("VORLANE_WORKSPACE_ROOT"); v && !v->empty()) return {*v, std::string(kWorkspaceRootEnvLabel)};
  return {"", ""};
}

workspaceconfig::FlagOverlay flagOverlayFromCommand(cli::Command& cmd, bool offline, const std::string& config) {
  workspaceconfig::FlagOverlay o;
  o.ConfigPath = config;
  if (cmd.Flags().Changed("offline")) o.Offline = offline;
  return o;
}

void armCompiledModuleCacheCap(const os::Context& ctx) {
  wasm::SetCompileCacheCapResolver([ctx] {
    Result<workspaceconfig::ResolvedWorkspace> ws = workspaceFromContext(ctx);
    if (!ws) return wasm::kDefaultCompileCacheCapBytes;
    return ws->Config().CompiledModuleCache.MaxBytes;
  });
}

// The wrapping of a run action with operation progress, for the keys whose wait display is
// "steps" and for every contributed command, joins these when the progress observers exist.
void mustAttach(cli::Command& parent, std::unique_ptr<cli::Command> cmd, std::string_view key) {
  if (cmd->Run && clisurface::OperationWaitDisplay(key) == "steps") cmd->Run = showsOperationProgress(std::move(cmd->Run));
  if (Error err = clisurface::Attach(&parent, std::move(cmd), key)) Fatal(err.Text());
}

void mustAttachGroup(cli::Command& parent, std::unique_ptr<cli::Command> group) {
  if (Error err = clisurface::AttachGroup(&parent, std::move(group))) Fatal(err.Text());
}

void mustAttachContributed(cli::Command& parent, std::unique_ptr<cli::Command> cmd) {
  if (cmd->Run) cmd->Run = showsOperationProgress(std::move(cmd->Run));
  if (Error err = clisurface::AttachContributed(&parent, std::move(cmd))) Fatal(err.Text());
}

void silenceUsageOnRun(cli::Command& cmd) {
  for (const auto& child : cmd.Commands()) silenceUsageOnRun(*child);
  if (!cmd.Run) return;
  cmd.Run = [inner = std::move(cmd.Run)](cli::Command& c, const std::vector<std::string>& args) {
    c.SilenceUsage = true;
    return inner(c, args);
  };
}

bool strayPositionalOnParentCommand(cli::Command* cmd) {
  return cmd != nullptr && !cmd->Runnable() && cmd->HasSubCommands() && !cmd->Flags().Args().empty();
}

std::unique_ptr<cli::Command> newRootCmd() {
  auto root = std::make_unique<cli::Command>();
  root->Use = "vorlane";
  root->Short = "Vorlane compiler CLI";
  root->Long = "Vorlane compiles declarative aggregates into intermediate representation and deployment artifacts.";
  root->SilenceErrors = true;
  root->PersistentPreRun = preRun;

  cli::FlagSet& pf = root->PersistentFlags();
  pf.String("workspace-root", "", "", "absolute path to use as the workspace root (skips discovery)");
  pf.String("config", "", "",
            "path to the global config file, overriding the VORLANE_CONFIG environment variable and the default "
            "location. Workspace-tree config files still layer on top");
  pf.Bool("no-color", "", false, "Disable ANSI color in all output. Also honored via the NO_COLOR environment variable");
  pf.Bool("plain", "", false,
          "Accessible mode: disable color and draw plain, static progress lines with no spinner animation or cursor "
          "repaint, even on a terminal. Intended for screen readers");
  pf.Bool("offline", "", false,
          "Refuse every network reach for this one run: the offline posture, turned on without editing "
          "configuration. Pass --offline=false to turn it off for one run where the configuration file or "
          "VORLANE_OFFLINE already turns it on. What refuses is what cannot be true without a registry: --upgrade, "
          "whose whole job is to float each dependency to the highest version a registry currently offers, and the "
          "commands whose own work is a network round trip — push, push-artifact, and registry update. What still "
          "runs is whatever the machine can already satisfy: a build against a filled lockfile, --auto-pull over "
          "references already cached or present in a local catalog, and a dry run, which reports what it would "
          "publish and calls nothing");

  // The commands of the build, registry, supply-chain, plug-in, inspect and authoring
  // subsystems (build, pull, pin, inspect, import, edit-document, get-schema, draft and the
  // hidden scaffold, explain, serve, mcp, lint, validate, push, push-artifact, sign, deprecate,
  // the auth, registry, plugin, config, cache and skills groups, search, login, logout) attach
  // here, in that order, through the command-surface tables as each subsystem lands.
  mustAttach(*root, newVersionCmd(), "version");
  // Installed command-extension plug-ins register after every built-in name is in place.

  silenceUsageOnRun(*root);
  return root;
}

int executeRoot(const os::Context& ctx, cli::Command& root) {
  root.SetContext(ctx);
  cli::Executed run = root.ExecuteC();
  if (run.Err) {
    if (const auto* code = As<exitCodeError>(run.Err)) return code->Status;
    std::string rendered = unknownCommandSuggestion(ctx, formatCompilerErrorAt(run.Err, 0), run.Err);
    (void)cli::StderrFile()->Write(rendered + "\n");
    return 1;
  }
  return strayPositionalOnParentCommand(run.Cmd) ? 1 : 0;
}

void Execute(std::vector<std::string> args) {
  std::function<void()> restore = cli::prepareTerminals({cli::StdoutFile(), cli::StderrFile()});
  os::Context ctx = os::Background();
  std::function<void()> stop = [] {};
  auto watched = cli::notifyStop(os::Background(), cli::StderrFile(), [](int status) { std::_Exit(status); },
                                 {kStopSignals[0], kStopSignals[1]});
  if (watched) {
    ctx = watched->ctx;
    stop = watched->stop;
  }
  int status;
  {
    std::unique_ptr<cli::Command> root = newRootCmd();
    root->SetArgs(std::move(args));
    status = executeRoot(ctx, *root);
  }
  restore();
  if (status != 0) std::exit(status);
  stop();
}

}  // namespace vorlane::shell
