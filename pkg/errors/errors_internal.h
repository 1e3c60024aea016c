#pragma once

// Package-private pieces shared by the package's files and its tests.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::errors {

// One row of the fixed table of retired short codes.
struct retirement {
  std::string_view shortCode;
  std::string_view note;
};

using retiredIndexMap = std::map<std::string, std::string, std::less<>>;

// Every retired short code with its published note, in order.
std::span<const retirement> retiredShortCodes();

// The index of rows by short code; a malformed, blank, multi-line or repeated row stops the program.
retiredIndexMap indexRetirements(std::span<const retirement> rows);

// "E" and exactly four ASCII digits.
bool wellFormedShortCode(std::string_view text);

// Places 2 to 4 need a reason that is more than white space.
bool carriesNoReason(RulePlace place, std::string_view reason);

// The registry's own record behind condition, as an Error; stops the program, naming the caller,
// when condition is empty or anything else.
Error conditionOf(const Identity& condition, std::string_view name);

// Text without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

// The first run of non-white-space characters; empty when there is none.
std::string_view firstWord(std::string_view s);

}  // namespace vorlane::errors
