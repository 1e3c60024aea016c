#pragma once

// The program's per-user cache root, resolved once at start-up from the process environment and
// answered unchanged afterwards. A root that cannot be resolved stops nothing: the caches below it
// report themselves unavailable.

#include <string>

#include "platform/base/error.h"

namespace vorlane::wasm::cacheroot {

// Resolves the root for the running platform; part of the plug-in host's start-up.
void Resolve();
// The root as resolved at start-up, or the failure of that resolution.
Result<std::string> AtStart();

}  // namespace vorlane::wasm::cacheroot
