#pragma once

// TO BE REPLACED by the JSON layer's compaction (platform/json) once it lands: a private,
// minimal stand-in with the same rules as Go's json.Compact, used only for request keys.

#include <optional>
#include <string>
#include <string_view>

namespace vorlane::requestcancel {

// One JSON value with insignificant white space removed; nothing when text is not exactly one
// valid JSON value.
std::optional<std::string> compactJSON(std::string_view text);

}  // namespace vorlane::requestcancel
