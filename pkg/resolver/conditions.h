#pragma once

// The resolve stage's conditions: 42 registered once at start-up, in the order of conditions.def,
// each answered by its accessor as the registered identity. The same start-up sets every rule
// record's sentinel (rules.h) and the once-computed slot mechanism list.

#include <cstdint>
#include <string_view>

#include "pkg/errors/condition.h"

namespace vorlane::resolver {

// Registers the conditions in table order, sets the rule records' sentinels and the slot mechanism
// list's producer, and registers ResolverError as a typed compile-stage failure; part of the
// start-up list, after the entity model's (whose malformed-version-pin one record raises).
void Init();

#define CONDITION(accessor, code, shortCode, place, message, reason) const errors::Identity& accessor();
#include "pkg/resolver/conditions.def"
#undef CONDITION

// One row of conditions.def, as registered.
struct ConditionRow {
  std::string_view Code;
  std::string_view ShortCode;
  uint8_t Place;
  std::string_view Message;
  std::string_view Reason;
};

// Every row, in registration order.
const ConditionRow* ConditionRows();
inline constexpr size_t kConditionCount = 42;

}  // namespace vorlane::resolver
