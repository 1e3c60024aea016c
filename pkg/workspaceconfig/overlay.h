#pragma once

// The two thin layers above the configuration files: environment variables bound one to one to
// configuration keys, applied by the resolver to the composed value, and the command-line flags,
// applied by the caller to a resolved workspace. Each binding is a table row read by the overlays,
// by FlagOverlay::Args and by the report of where each value came from.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

inline constexpr std::string_view kConfigVariable = "VORLANE_CONFIG";

enum class BindingKind : uint8_t { kText, kBoolean, kList };

struct envBinding {
  std::string_view Variable;
  std::string_view Key;  // the dotted configuration key it sets
  BindingKind Kind;
  // Applies a non-empty value; a refusal leaves the configuration as it was.
  Error (*Apply)(Config& c, std::string_view value);
};
// In the order they are applied.
const std::vector<envBinding>& envBindings();

struct flagBinding {
  std::string_view Flag;  // "--offline"
  std::string_view Key;
  bool (*Given)(const FlagOverlay& o);
  void (*Apply)(Config& c, const FlagOverlay& o);
  std::string (*Render)(const FlagOverlay& o);
};
const std::vector<flagBinding>& flagBindings();

// Each binding whose variable the lookup answers with a non-empty value, in table order; the
// names of those that applied, or the first refusal (the bindings before it have already changed
// c, which the caller then discards).
Result<std::vector<std::string>> applyEnvOverlay(Config& c, const EnvLookup& lookup);
// "1" and "true" are true, "0" and "false" false, in any letter case; nothing else.
Error applyBool(std::string_view value, bool& into);
// Split at every ";", empty pieces dropped, nothing trimmed or resolved.
std::vector<std::string> splitPathList(std::string_view value);
// The flags given, applied; the names of those that applied.
std::vector<std::string> applyFlagOverlay(Config& c, const FlagOverlay& overlay);

// The process environment as a lookup (an empty value as not set).
EnvLookup processEnvironment();

}  // namespace vorlane::workspaceconfig
