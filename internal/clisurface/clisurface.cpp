#include "internal/clisurface/clisurface.h"

#include "platform/base/fmt.h"

namespace vorlane::clisurface {

namespace {

constexpr std::string_view kSessionReason =
    "it establishes or discards state that outlives one request; a command-line invocation is one process per "
    "request and has no session to hold that state";
constexpr std::string_view kCachedReason =
    "it returns what an earlier request already recorded, and a fresh process has recorded nothing; running the "
    "check is the validate command";
constexpr std::string_view kCursorReason =
    "the request addresses a cursor position inside a document the caller holds open; a command-line invocation "
    "has neither an open document nor a cursor";
constexpr std::string_view kViewReason =
    "it exists so a caller holding its own view of the workspace can keep that view identical to the compiler's, "
    "which is why it answers as a structured document; a command-line invocation holds no such view";
constexpr std::string_view kActiveSetReason =
    "it records the marker the language server reads to settle on a default Release, and no command reads that "
    "marker";
constexpr std::string_view kCapabilitiesReason =
    "it reveals definitions one protocol withholds from its default listing; the command line withholds no command "
    "from its help, so there is nothing to reveal";

surfaceRow exposed(std::string_view op, std::vector<std::string> names, std::string_view scope,
                   std::string_view wait) {
  return {op, {std::move(names), ""}, scope, wait};
}
surfaceRow unavailable(std::string_view op, std::string_view reason, std::string_view scope = kScopeWorkspace) {
  return {op, {{}, std::string(reason)}, scope, kWaitNone};
}

const surfaceRow* rowOf(std::string_view operation) {
  for (const surfaceRow& row : surfaceRows()) {
    if (row.Operation == operation) return &row;
  }
  return nullptr;
}

std::string quotedList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += " or ";
    out += Sprintf("%q", names[i]);
  }
  return out;
}

}  // namespace

const std::vector<surfaceRow>& surfaceRows() {
  static const std::vector<surfaceRow> rows = [] {
    const auto ws = kScopeWorkspace;
    const auto mc = kScopeMachine;
    return std::vector<surfaceRow>{
        exposed("auth-token", {"vorlane auth token"}, mc, kWaitNone),
        exposed("build", {"vorlane build"}, ws, kWaitOwn),
        exposed("cache-clear", {"vorlane cache clear"}, ws, kWaitNone),
        exposed("cache-evict", {"vorlane cache evict"}, ws, kWaitNone),
        exposed("cache-prune", {"vorlane cache prune"}, ws, kWaitNone),
        exposed("cache-status", {"vorlane cache status"}, ws, kWaitNone),
        exposed("config-capture", {"vorlane config capture"}, ws, kWaitNone),
        exposed("config-init", {"vorlane config init"}, mc, kWaitSteps),
        exposed("config-show", {"vorlane config show"}, mc, kWaitNone),
        exposed("deprecate", {"vorlane deprecate"}, mc, kWaitSteps),
        exposed("get-schema", {"vorlane get-schema"}, mc, kWaitNone),
        exposed("import", {"vorlane import"}, ws, kWaitSteps),
        exposed("inspect", {"vorlane inspect"}, ws, kWaitSteps),
        exposed("lint", {"vorlane lint"}, ws, kWaitSteps),
        exposed("login", {"vorlane login"}, mc, kWaitNone),
        exposed("logout", {"vorlane logout"}, mc, kWaitNone),
        exposed("mcp", {"vorlane mcp"}, ws, kWaitNone),
        exposed("plugin-add", {"vorlane plugin add"}, mc, kWaitSteps),
        exposed("plugin-gen-catalog", {"vorlane plugin gen-catalog"}, mc, kWaitSteps),
        exposed("plugin-list", {"vorlane plugin list"}, mc, kWaitNone),
        exposed("plugin-remove", {"vorlane plugin remove"}, mc, kWaitNone),
        exposed("plugin-run-local", {"vorlane plugin run-local"}, mc, kWaitSteps),
        exposed("pin", {"vorlane pin"}, ws, kWaitNone),
        exposed("plugin-sync", {"vorlane plugin sync"}, mc, kWaitSteps),
        exposed("pull", {"vorlane pull"}, ws, kWaitOwn),
        exposed("push", {"vorlane push"}, ws, kWaitSteps),
        exposed("push-artifact", {"vorlane push-artifact"}, mc, kWaitSteps),
        exposed("registry-add", {"vorlane registry add"}, mc, kWaitSteps),
        exposed("registry-list", {"vorlane registry list"}, mc, kWaitNone),
        exposed("registry-remove", {"vorlane registry remove"}, mc, kWaitNone),
        exposed("registry-update", {"vorlane registry update"}, ws, kWaitOwn),
        exposed("search", {"vorlane search"}, ws, kWaitNone),
        exposed("serve", {"vorlane serve"}, ws, kWaitNone),
        exposed("sign", {"vorlane sign"}, mc, kWaitSteps),
        exposed("skills-install", {"vorlane skills install"}, ws, kWaitNone),
        exposed("skills-list", {"vorlane skills list"}, mc, kWaitNone),
        exposed("validate", {"vorlane validate"}, ws, kWaitSteps),
        exposed("version", {"vorlane version"}, mc, kWaitNone),
        exposed("ir-graph", {"vorlane build", "vorlane inspect", "vorlane validate"}, ws, kWaitNone),
        exposed("document-edit", {"vorlane edit-document"}, ws, kWaitNone),
        exposed("explain-error", {"vorlane explain"}, mc, kWaitSteps),
        exposed("scaffold-entity", {"vorlane draft", "vorlane scaffold"}, mc, kWaitSteps),
        unavailable("session-initialize", kSessionReason),
        unavailable("session-invalidate", kSessionReason),
        unavailable("cached-diagnostics", kCachedReason),
        unavailable("definition-at-position", kCursorReason),
        unavailable("references-at-position", kCursorReason),
        unavailable("implementations-at-position", kCursorReason),
        unavailable("hover-at-position", kCursorReason),
        unavailable("completion-at-position", kCursorReason),
        unavailable("workspace-entity-index", kViewReason),
        unavailable("feature-attach-candidates", kViewReason),
        unavailable("connection-candidates", kViewReason),
        unavailable("document-insertion-point", kViewReason),
        unavailable("attachment-container", kViewReason),
        unavailable("connection-at-position", kViewReason),
        unavailable("release-candidates", kViewReason),
        unavailable("active-release", kViewReason),
        unavailable("active-release-set", kActiveSetReason),
        unavailable("describe-capabilities", kCapabilitiesReason, mc),
    };
  }();
  return rows;
}

std::optional<OperationAvailability> Availability(std::string_view operation) {
  if (const surfaceRow* row = rowOf(operation)) return row->Availability;
  return std::nullopt;
}

Error Attach(cli::Command* parent, std::unique_ptr<cli::Command> command, std::string_view operation) {
  if (parent == nullptr || command == nullptr) {
    return New(Sprintf("clisurface: attaching the %q operation needs both a parent and a command", operation));
  }
  // Whether the identifier names an operation of the shared catalogue is checked once that
  // catalogue exists; until then the table is the only list of operations.
  const surfaceRow* row = rowOf(operation);
  if (row == nullptr) {
    return New(Sprintf(
        "clisurface: the command line declares nothing about the %q operation (%s), so it has no command path to "
        "attach one at: declare it in the availability table, either exposed at the path this command will have or "
        "unavailable with the reason it is not carried",
        operation, ""));
  }
  if (!row->Availability.IsExposed()) {
    return New(Sprintf(
        "clisurface: the command line does not carry the %q operation, because %s; attaching a command for it would "
        "leave that reason standing beside a command that exists",
        operation, row->Availability.UnavailabilityReason));
  }
  cli::Command* added = parent->AddCommand(std::move(command));
  std::string path = added->CommandPath();
  for (const std::string& name : row->Availability.Names) {
    if (name == path) return nullptr;
  }
  parent->RemoveCommand(added);
  return New(Sprintf(
      "clisurface: the command line exposes the %q operation at %s, and this command's invocation path is %q: rename "
      "the command to the declared path, or change the path the availability table gives",
      operation, quotedList(row->Availability.Names), path));
}

Error AttachGroup(cli::Command* parent, std::unique_ptr<cli::Command> command) {
  if (parent == nullptr || command == nullptr) {
    return New("clisurface: attaching a grouping command needs both a parent and a command");
  }
  if (command->Runnable()) {
    return New(Sprintf(
        "clisurface: %q is runnable, so it is a capability rather than a grouping command: attach it with Attach and "
        "the operation it carries",
        command->Name()));
  }
  parent->AddCommand(std::move(command));
  return nullptr;
}

Error AttachContributed(cli::Command* parent, std::unique_ptr<cli::Command> command) {
  if (parent == nullptr || command == nullptr) {
    return New("clisurface: attaching a contributed command needs both a parent and a command");
  }
  parent->AddCommand(std::move(command));
  return nullptr;
}

std::optional<std::string> CommandOperation(std::string_view path) {
  std::optional<std::string> shared;
  for (const surfaceRow& row : surfaceRows()) {
    if (!row.Availability.IsExposed()) continue;
    for (const std::string& name : row.Availability.Names) {
      if (name != path) continue;
      if (row.Availability.Names.size() == 1) return std::string(row.Operation);
      if (!shared) shared = std::string(row.Operation);
    }
  }
  return shared;
}

std::optional<std::string> OperationWorkspaceScope(std::string_view operation) {
  if (const surfaceRow* row = rowOf(operation)) return std::string(row->Scope);
  return std::nullopt;
}

std::optional<std::string> CommandWorkspaceScope(std::string_view path) {
  std::optional<std::string> op = CommandOperation(path);
  if (!op) return std::nullopt;
  return OperationWorkspaceScope(*op);
}

std::string OperationWaitDisplay(std::string_view operation) {
  if (const surfaceRow* row = rowOf(operation)) return std::string(row->Wait);
  return "";
}

std::string NoWorkspaceWarning(std::string_view dir) {
  std::string configInit = "vorlane config init";
  if (auto row = Availability("config-init"); row && row->IsExposed()) configInit = row->Names.front();
  return Sprintf("%s is not inside a Vorlane workspace. To make it one, run: %s --workspace", dir, configInit);
}

}  // namespace vorlane::clisurface
