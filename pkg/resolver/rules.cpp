#include "pkg/resolver/rules.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "pkg/errors/condition.h"
#include "pkg/resolver/rules_internal.h"

namespace vorlane::resolver {

namespace {

// The body of a row whose family has not bound one.
constexpr std::nullptr_t unbound = nullptr;

template <class V, class S>
struct rulesSlot {
  constraint::Check<V, S> Check;
  bool Bound = false;
};

template <class V, class S, class B>
rulesSlot<V, S> rulesMakeSlot(std::string_view severity, B body) {
  rulesSlot<V, S> slot;
  slot.Check.Severity = constraint::Severity(severity);
  if constexpr (std::is_same_v<B, std::nullptr_t>) {
    slot.Check.Run = [](const V&, std::shared_ptr<const S>) { return std::vector<constraint::Objection>{}; };
  } else {
    slot.Check.Run = body;
    slot.Bound = true;
  }
  return slot;
}

#define RULE(name, severity, code, unit, exported, view, subject, traversal, locating, guards, advisories, module, \
             runBy, body)                                                                                          \
  rulesSlot<constraint::view, constraint::subject>& name##Slot() {                                                \
    static rulesSlot<constraint::view, constraint::subject> slot =                                                \
        rulesMakeSlot<constraint::view, constraint::subject>(constraint::severity, body);                         \
    return slot;                                                                                                   \
  }
#include "pkg/resolver/rules.def"
#undef RULE

// The type-erased face of one row.
struct rulesRow {
  RuleRecord (*Describe)();
  void (*SetSentinel)(const Error&);
};

#define RULE(name, severity, code, unit, exported, view, subject, traversal, locating, guards, advisories, module, \
             runBy, body)                                                                                          \
  rulesRow{[] {                                                                                                    \
             const auto& slot = name##Slot();                                                                      \
             return RuleRecord{#name,       constraint::severity, code,  #unit,  exported, #view,                  \
                               #subject,    #traversal,           locating, guards, advisories, module,           \
                               runBy,       slot.Check.Sentinel,  slot.Check.Severity.String(), slot.Bound};      \
           },                                                                                                      \
           [](const Error& sentinel) { name##Slot().Check.Sentinel = sentinel; }},
constexpr std::array<rulesRow, kRuleCount> kRulesRows{{
#include "pkg/resolver/rules.def"
}};
#undef RULE

}  // namespace

#define RULE(name, severity, code, unit, exported, view, subject, traversal, locating, guards, advisories, module, \
             runBy, body)                                                                                          \
  const constraint::Check<constraint::view, constraint::subject>& name() {                                        \
    const auto& slot = name##Slot();                                                                               \
    if (!slot.Check.Sentinel) Fatal("resolver: rule " #name " used before start-up set its sentinel");            \
    return slot.Check;                                                                                             \
  }
#include "pkg/resolver/rules.def"
#undef RULE

std::vector<RuleRecord> RuleRecords() {
  std::vector<RuleRecord> out;
  out.reserve(kRulesRows.size());
  for (const rulesRow& row : kRulesRows) out.push_back(row.Describe());
  return out;
}

void setRuleSentinelsOf(const Error& condition) {
  std::optional<std::string> code = errors::CodeOf(condition);
  if (!code) Fatal("resolver: a rule sentinel must be a registered condition");
  for (const rulesRow& row : kRulesRows) {
    if (row.Describe().Condition == *code) row.SetSentinel(condition);
  }
}

void checkEveryRuleHasASentinel() {
  for (const rulesRow& row : kRulesRows) {
    RuleRecord record = row.Describe();
    if (!record.Sentinel) Fatal("resolver: rule " + std::string(record.Name) + " has no condition after start-up");
  }
}

}  // namespace vorlane::resolver
