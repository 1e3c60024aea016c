#include "pkg/resolver/conditions.h"

#include <array>

#include "internal/compilerops/compilerops.h"
#include "pkg/errors/slot.h"
#include "pkg/resolver/errors.h"
#include "pkg/resolver/rules_internal.h"
#include "pkg/resolver/slot_inject_mechanisms.h"
#include "pkg/types/conditions.h"

namespace vorlane::resolver {

namespace {

constexpr std::array<ConditionRow, kConditionCount> kResolverConditionRows{{
#define CONDITION(accessor, code, shortCode, place, message, reason) {code, shortCode, place, message, reason},
#include "pkg/resolver/conditions.def"
#undef CONDITION
}};

#define CONDITION(accessor, code, shortCode, place, message, reason) \
  constinit errors::Slot kResolverSlot##accessor("resolver", code);
#include "pkg/resolver/conditions.def"
#undef CONDITION

bool isResolverError(const ErrorNode& node) { return dynamic_cast<const ResolverError*>(&node) != nullptr; }

}  // namespace

#define CONDITION(accessor, code, shortCode, place, message, reason) \
  const errors::Identity& accessor() { return kResolverSlot##accessor.Get(); }
#include "pkg/resolver/conditions.def"
#undef CONDITION

const ConditionRow* ConditionRows() { return kResolverConditionRows.data(); }

void Init() {
  // The one record whose condition another package registers comes first.
  setRuleSentinelsOf(types::ErrMalformedVersionPin());
#define CONDITION(accessor, code, shortCode, place, message, reason)                  \
  kResolverSlot##accessor.Register(message, shortCode, "", place, reason);             \
  setRuleSentinelsOf(accessor());                                                       \
  if (std::string_view(code) == "verdict-plugin-trust-mismatch") setUpSlotInjectMechanisms();
#include "pkg/resolver/conditions.def"
#undef CONDITION
  checkEveryRuleHasASentinel();
  compilerops::RegisterTypedFailure(&isResolverError);
}

}  // namespace vorlane::resolver
