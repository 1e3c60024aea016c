#pragma once

// What the package's start-up does to the rule records.

#include <string_view>

#include "platform/base/error.h"

namespace vorlane::resolver {

// Sets the sentinel of every record whose row names the condition code, to the condition's
// identity; a code no row names sets nothing.
void setRuleSentinelsOf(const Error& condition);
// Stops the program when a record is left without a sentinel.
void checkEveryRuleHasASentinel();

}  // namespace vorlane::resolver
