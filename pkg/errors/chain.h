#pragma once

// The standard wordings of a failure: a message composed from a condition, its details and a
// remedy, and one-line renderings of an error chain.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::errors {

// The condition's message, the details in parentheses joined by ", ", then ". " and the remedy:
// "circular reference expansion (a, b). Fix it". Parts that are missing are left out with their
// separators; details are used as given, nothing is trimmed or terminated.
std::string ComposeMessage(const Error& err, const std::vector<std::string>& details,
                           std::string_view remedy);

// Every distinct level of the chain, outermost first, joined with ": ". Follows single unwrap links
// only; a level whose text is empty or already contained in a kept one is skipped.
std::string CauseChain(const Error& err);

// The cause chain with the qualified short code put into its head: into the category bracket of
// the chain's CompilerError when there is one ("[CATALOG_ERROR E0045] ..."), else in front.
std::string HeadedCauseChain(const Error& err);

}  // namespace vorlane::errors
