#pragma once

// The label-selector language: comma-separated requirements on a set of labels ("tier=web",
// "env!=prod", "zone in (a, b)", "zone notin (c)", "canary", "!legacy"), every syntax error
// explained in one sentence with a hint where the intent can be guessed, and matching of a
// selector, a flat label map, or a list of either against labels.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "pkg/types/selectorterm.h"
#include "platform/base/error.h"

namespace vorlane::selector {

// One of "=", "!=", "in", "notin", "exists", "doesnotexist".
using Operator = std::string;

struct Requirement {
  std::string Key;
  selector::Operator Operator;
  std::vector<std::string> Values;  // one for "=" and "!="; any for sets; none otherwise

  friend bool operator==(const Requirement&, const Requirement&) = default;
};

using Labels = types::OrderedMap<std::string>;

// A selector that does not parse.
class SyntaxError final : public ErrorNode {
 public:
  SyntaxError(int position, std::string requirement, std::string reason)
      : Position(position), Requirement(std::move(requirement)), Reason(std::move(reason)) {}
  std::string Text() const override;

  int Position;             // 1-based among the comma-separated pieces, empty ones counted
  std::string Requirement;  // the offending requirement, trimmed; empty for an empty piece
  std::string Reason;
};

// The requirements in written order; an empty or blank selector gives none.
Result<std::vector<Requirement>> Parse(std::string_view selector);
// Parses the whole selector, then tests every requirement against labels.
Result<bool> MatchString(std::string_view selector, const Labels& labels);
// Every wanted key present in labels with exactly the wanted value.
bool MatchLabels(const Labels& wanted, const Labels& labels);
// At least one term matches (an empty list matches); a term that does not parse ends the walk.
Result<bool> MatchAnyOf(const std::vector<types::SelectorTerm>& terms, const Labels& labels);
// A feature's applicability: both the selector and the any-of list must match.
Result<bool> MatchApplicability(std::string_view selector, const std::vector<types::SelectorTerm>& terms,
                                const Labels& labels);

}  // namespace vorlane::selector
