#pragma once

// What plug-in routing says when a capability (or a format) finds no plug-in, several, or none at
// the version an entry pins: one description per routed role, built at start-up. Package-internal.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::catalog {

struct capabilityDiag {
  std::string_view Noun;                  // the plug-in role in messages
  errors::Identity NoMatch;               // no plug-in matches the entry or binding
  errors::Identity VersionUnsatisfiable;  // no version satisfies the entry's pin
  // The ambiguity: the capability (or format) and the candidates that all serve it.
  Error (*Ambiguous)(std::string_view capability, const std::vector<std::string>& candidates);
};

const capabilityDiag& importerCapabilityDiag();
const capabilityDiag& providerCapabilityDiag();

}  // namespace vorlane::catalog
