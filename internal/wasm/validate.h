#pragma once

// Whether the host accepts a plug-in's describe record at all, before anything is compared with
// its Plugin entity. Every refusal wraps wasm-manifest-rejected and names the plug-in; the first
// failing rule wins.

#include <string>
#include <string_view>

#include "internal/wasm/describe.h"
#include "platform/base/error.h"

namespace vorlane::wasm {

// The values a detect predicate's `is` may take, in order.
inline constexpr std::string_view detectKinds[] = {"present", "absent", "object", "array",
                                                    "string",  "number", "boolean"};

// The refusal of a retired ABI version: it tests as retired-abi-version and as
// wasm-manifest-rejected.
class retiredABIRefusal final : public ErrorNode {
 public:
  retiredABIRefusal(std::string plugin, std::string declared)
      : plugin(std::move(plugin)), declared(std::move(declared)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  std::string plugin;
  std::string declared;
};

// The name is the caller's display name for the plug-in.
Error Validate(const PluginDescriptor& record, std::string_view pluginName);

// Whether the pattern is well formed in the shell-style grammar of path patterns (`*`, `?`,
// `[...]` classes with `^` and ranges, `\` escapes, "/" as separator); its form alone.
bool wellFormedPathPattern(std::string_view pattern);

}  // namespace vorlane::wasm
