#pragma once

// The resolve stage's rule records: 50 package-level Check values, each binding one condition,
// one severity and one body, declared once in rules.def. The runners, the resolve stage's loaders
// and the later compile stages take them through these accessors; the index lets a caller (and
// the tests) walk every record without knowing its view and subject types.

#include <string_view>
#include <vector>

#include "internal/compiler/constraint/constraint.h"
#include "platform/base/error.h"

namespace vorlane::resolver {

namespace constraint = compiler::constraint;

// How a runner turns a rule's objections into located errors.
enum class RuleLocating {
  kLocatedAtAggregate,           // the Aggregate label and the locator
  kLocatedAtRelease,             // the Release label and the locator
  kLocatedAtAuthoringDocument,   // the Release label for "release" objections, else the Aggregate label
  kLocatedWithNoSubject,         // neither entity nor field
  kLocatedAtOwnRecipe,           // "Recipe" and the objection's file, else the Aggregate label
  kLocatedAtOwnManifest,         // "Manifest" and the objection's file, else "Manifest"
  kLocatedByCaller,              // the entry point that runs the rule chooses
};
using enum RuleLocating;

// The records. Each is usable once start-up has set its sentinel; before that, asking for one is
// a programming fault.
#define RULE(name, severity, code, unit, exported, view, subject, traversal, locating, guards, advisories, module, \
             runBy, body)                                                                                          \
  const constraint::Check<constraint::view, constraint::subject>& name();
#include "pkg/resolver/rules.def"
#undef RULE

// One record as the index shows it: its row of rules.def and what the record itself holds.
struct RuleRecord {
  std::string_view Name;
  std::string_view Severity;
  // The code of the condition the row names.
  std::string_view Condition;
  std::string_view Unit;
  bool Exported = false;
  std::string_view View;
  std::string_view Subject;
  std::string_view Traversal;
  RuleLocating Locating = kLocatedByCaller;
  int GuardPosition = 0;
  int AdvisoryPosition = 0;
  int ModulePosition = 0;
  std::string_view RunBy;
  // The record's own sentinel and severity, as start-up left them.
  Error Sentinel;
  std::string RecordSeverity;
  // Whether the family's body is bound; an unbound record finds nothing.
  bool BodyBound = false;
};

// Every record, in the order of rules.def.
std::vector<RuleRecord> RuleRecords();
inline constexpr size_t kRuleCount = 50;

}  // namespace vorlane::resolver
