#include "cmd/vorlane/unknown_command.h"

#include "pkg/workspaceconfig/resolve.h"
#include "platform/base/fmt.h"

namespace vorlane::shell {

std::function<std::optional<workspaceconfig::ResolvedWorkspace>()> unknownCommandWorkspace = [] {
  return std::optional<workspaceconfig::ResolvedWorkspace>();
};

std::optional<workspaceconfig::ResolvedWorkspace> workingDirectoryWorkspace() {
  Result<workspaceconfig::ResolvedWorkspace> r = workspaceconfig::Resolve(".", "", nullptr);
  if (!r) return std::nullopt;
  return *std::move(r);
}

// The local registry index and its search come with the search command; until then nothing can
// be told.
int cliPluginInLocalIndex(const os::Context&, const workspaceconfig::ResolvedWorkspace*, std::string_view) {
  return 0;
}

std::optional<std::string> unknownCommandName(const Error& err) {
  if (!err) return std::nullopt;
  constexpr std::string_view kLead = "unknown command \"";
  std::string text = err.Text();
  if (text.size() <= 16 || !text.starts_with(kLead)) return std::nullopt;
  size_t close = text.find('"', kLead.size());
  if (close == std::string::npos || close == kLead.size()) return std::nullopt;
  return text.substr(kLead.size(), close - kLead.size());
}

std::string searchSuggestion(std::string_view name) {
  return Sprintf("%q is not a command — to look for a CLI plugin of that name, run: %s", name,
                 "vorlane search " + shellWord(name) + " --kind plugin --plugin-type cli");
}

std::string addSuggestion(std::string_view name) {
  return Sprintf("%q is not a command — to add a CLI plugin of that name, run: %s", name,
                 "vorlane plugin add cli " + shellWord(name));
}

std::string shellWord(std::string_view text) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:@%+=,").find(c) != std::string_view::npos;
  };
  bool allPlain = !text.empty();
  for (char c : text) allPlain = allPlain && plain(c);
  if (allPlain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += "'";
  return out;
}

std::string unknownCommandSuggestion(const os::Context& ctx, const std::string& rendered, const Error& err) {
  std::optional<std::string> name = unknownCommandName(err);
  if (!name) return rendered;
  std::optional<workspaceconfig::ResolvedWorkspace> ws =
      unknownCommandWorkspace ? unknownCommandWorkspace() : std::nullopt;
  int answer = cliPluginInLocalIndex(ctx, ws ? &*ws : nullptr, *name);
  std::string advice;
  if (answer == 2) {
    advice = Sprintf("%q is not a command — install the %q plugin with 'vorlane plugin add cli %s'", *name, *name, *name);
  } else if (answer == 1) {
    advice = searchSuggestion(*name);
  } else {
    advice = addSuggestion(*name);
  }
  return rendered + "\n" + advice;
}

}  // namespace vorlane::shell
