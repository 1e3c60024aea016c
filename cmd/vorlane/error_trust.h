#pragma once

// Failures of signing, signature verification and recorded trust reach the root as plain error
// chains; these find them by the conditions they carry so they render as TRUST_ERROR diagnostics.

#include <optional>
#include <vector>

#include "pkg/errors/compiler_error.h"
#include "platform/base/error.h"

namespace vorlane::shell {

// The trust conditions, in table order, as a new list on every call: they exist only after the
// start-up registrations, so the list is never built ahead of them.
std::vector<errors::Identity> trustConditions();
// Whether err is, or wraps, one of the trust conditions (by identity, never by text).
bool matchTrustCondition(const Error& err);
// A TRUST_ERROR record with no location, err's full text as message and nothing wrapped, when err
// matches a trust condition.
std::optional<errors::CompilerErrorRef> trustFailureEnvelope(const Error& err);

}  // namespace vorlane::shell
