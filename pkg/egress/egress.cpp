#include "pkg/egress/egress.h"

#include "pkg/errors/slot.h"
#include "pkg/workspaceconfig/origins.h"
#include "platform/base/fmt.h"

namespace vorlane::egress {

namespace {

constinit errors::Slot errNoAnswerInTime("egress", "no-answer-in-time");
constinit errors::Slot errOfflineEgress("egress", "offline-egress");

constexpr errors::RulePlace kNoAuthoredRule = 4;

}  // namespace

void Init() {
  errNoAnswerInTime.Register(
      "egress: the server did not answer in time", "E0376", "", kNoAuthoredRule,
      "A server a request addressed kept it waiting past the time a request waits for an answer. It reports a network "
      "operation that did not complete rather than a rule over anything an author wrote.");
  errOfflineEgress.Register(
      "egress: network access refused because the workspace is offline; remediation: pass `--offline=false` to allow "
      "the network for this one run, or clear the top-level `offline` key in the configuration file (or "
      "VORLANE_OFFLINE) to allow it from now on; where the work is a build that needs content the machine does not "
      "have, run `vorlane pull --release <release>` from a connected environment first to populate the cache",
      "E0125", "", kNoAuthoredRule,
      "Network access was refused because the resolved workspace is offline, at the point an egress is constructed "
      "and before any dial. It reports an operation this workspace declines to perform rather than a rule refusing "
      "anything an author wrote.");
}

const errors::Identity& ErrOfflineEgress() { return errOfflineEgress.Get(); }
const errors::Identity& ErrNoAnswerInTime() { return errNoAnswerInTime.Get(); }

Result<std::shared_ptr<http::Client>> HTTPClient(const workspaceconfig::Config& config) {
  if (config.Offline) return std::unexpected(Error(ErrOfflineEgress()));
  return std::make_shared<http::Client>(RoundTripper());
}

std::string offlinePostureSource(const workspaceconfig::ResolvedWorkspace& workspace) {
  static constexpr std::string_view kUnplaced = "the resolved configuration sets the offline posture";
  auto origins = workspace.ValueOrigins();
  if (!origins) return std::string(kUnplaced);
  for (const workspaceconfig::ValueOrigin& o : *origins) {
    if (o.Field != "offline") continue;
    auto [kind, name] = o.Layer();
    switch (kind) {
      case workspaceconfig::OriginFile:
        return "the offline posture is set by `offline: true` in " + name;
      case workspaceconfig::OriginEnv:
        return "the offline posture is set by the " + name + " environment variable";
      case workspaceconfig::OriginFlag:
        return "the offline posture is set by " + name + " on this invocation";
      default:
        break;  // the built-in defaults place nothing
    }
  }
  return std::string(kUnplaced);
}

Error RefuseIfOffline(const workspaceconfig::ResolvedWorkspace* workspace, std::string_view needs) {
  if (workspace == nullptr || !workspace->Config().Offline) return nullptr;
  return Errorf("%s, and %s: %w", needs, offlinePostureSource(*workspace), Error(ErrOfflineEgress()));
}

}  // namespace vorlane::egress
