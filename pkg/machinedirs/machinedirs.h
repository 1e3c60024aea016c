#pragma once

// Where the program keeps per-user files outside any workspace: the global configuration file and
// the machine-wide cache root. The operating-system name ("windows", "linux", "darwin", ...) and
// the environment come in as arguments, so the rules can be evaluated for any platform.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::machinedirs {

// A variable's value; unset and empty are the same.
using Lookup = std::function<std::string(std::string_view)>;

// The per-user configuration file, or nothing when no configuration base can be found.
std::optional<std::string> GlobalConfigFile(std::string_view os, const Lookup& lookup);
// The machine-wide cache root named "vorlane".
Result<std::string> CacheRoot(std::string_view os, const Lookup& lookup);
// A cache root beside it, named "vorlane" followed by suffix.
Result<std::string> SiblingCacheRoot(std::string_view os, const Lookup& lookup, std::string_view suffix);
// The cache root this process uses.
Result<std::string> ProcessCacheRoot(std::string_view os, const Lookup& lookup);

}  // namespace vorlane::machinedirs
