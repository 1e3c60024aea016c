#include "cmd/vorlane/root.h"

#include <csignal>
#include <cstdlib>

#include "platform/base/fmt.h"
#include "platform/cli/display.h"
#include "platform/cli/interrupt.h"
#include "platform/cli/terminal.h"
#include "platform/os/env.h"

namespace vorlane::shell {

namespace {

// The signals that stop a run, interrupt first.
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

constexpr std::string_view kWorkspaceRootEnvLabel =
    "VORLANE_WORKSPACE_ROOT — the variable the desktop application's Workspace folder setting sets —";

EnvLookup processEnv() {
  return [](const std::string& name) { return os::LookupEnv(name); };
}

// The root's inherited pre-run step: turns the global flags and the environment into the run's
// settings. It never fails and resolves nothing.
Error preRun(cli::Command& cmd, const std::vector<std::string>&) {
  cli::FlagSet& flags = cmd.Flags();
  bool noColor = flags.GetBool("no-color").value_or(false);
  bool plain = flags.GetBool("plain").value_or(false);
  std::string root = flags.GetString("workspace-root").value_or("");
  std::string config = flags.GetString("config").value_or("");
  bool offline = flags.GetBool("offline").value_or(false);

  // Machine view: an embedding caller's platform and environment come from the context once the
  // lazy workspace layer lands; until then the process environment serves.
  EnvLookup lookup = processEnv();

  // 1. Colour and accessibility, written once before any command draws.
  cli::setGlobalDisplay(cli::DecideDisplay(noColor, plain, lookup));

  // 3. The named root and where it came from.
  auto [namedRoot, source] = workspaceRootFromFlagOrEnv(cmd, root, lookup);

  // 4. Configuration lookup: the --config override of VORLANE_CONFIG is applied by the
  //    configuration overlay's lookup (workspace configuration subsystem), not yet here.
  // 5. The command-line configuration layer.
  FlagOverlay overlay = flagOverlayFromCommand(cmd, offline, config);

  // 6. Lazy workspace: the recorded settings wait in the context for the lazy workspace
  //    resolver; 7. the notice scope from the command-surface tables and 9. arming the
  //    compiled-module cache cap join this step with those subsystems.
  RunSettings settings{std::move(namedRoot), std::move(source), std::move(overlay)};

  // 8. The command runs under the new context.
  cmd.SetContext(os::WithValue<runSettingsKey>(cmd.Context(), std::move(settings)));
  return nullptr;
}

}  // namespace

std::string exitCodeError::Text() const { return Sprintf("plugin command exited with status %d", Status); }

const RunSettings* runSettingsFromContext(const os::Context& ctx) {
  return ctx.Value<runSettingsKey, RunSettings>();
}

std::pair<std::string, std::string> workspaceRootFromFlagOrEnv(cli::Command& cmd, const std::string& value,
                                                               const EnvLookup& lookup) {
  if (cmd.Flags().Changed("workspace-root")) return {value, "--workspace-root"};
  EnvLookup env = lookup ? lookup : processEnv();
  if (auto v = env("VORLANE_WORKSPACE_ROOT"); v && !v->empty()) return {*v, std::string(kWorkspaceRootEnvLabel)};
  return {"", ""};
}

FlagOverlay flagOverlayFromCommand(cli::Command& cmd, bool offline, const std::string& config) {
  FlagOverlay o;
  o.ConfigPath = config;
  if (cmd.Flags().Changed("offline")) o.Offline = offline;
  return o;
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
  root->AddCommand(newVersionCmd());
  // Installed command-extension plug-ins register after every built-in name is in place.

  silenceUsageOnRun(*root);
  return root;
}

int executeRoot(const os::Context& ctx, cli::Command& root) {
  root.SetContext(ctx);
  cli::Executed run = root.ExecuteC();
  if (run.Err) {
    if (const auto* code = As<exitCodeError>(run.Err)) return code->Status;
    // The error-chain rendering and the unknown-command advice line replace this plain text
    // when the rendering and plug-in command subsystems land.
    std::string rendered = run.Err.Text();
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
