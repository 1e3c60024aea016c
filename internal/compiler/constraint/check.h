#pragma once

// The rule value: a Check judges one subject kind over one stage view; its Severity tells the
// stage how to route the objections; a Cancellation lets a traversal stop between subjects.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/constraint/objection.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

struct frameworkAccess;

// How the stage that ran a rule treats its objections.
class Severity {
 public:
  Severity() = default;
  Severity(std::string text) : text_(std::move(text)) {}  // NOLINT: a severity is text
  Severity(std::string_view text) : text_(text) {}        // NOLINT
  Severity(const char* text) : text_(text) {}             // NOLINT

  const std::string& String() const noexcept { return text_; }

  friend bool operator==(const Severity&, const Severity&) = default;

 private:
  std::string text_;
};

// Halting findings.
inline constexpr std::string_view kSeverityFatal = "fatal";
// Advisories.
inline constexpr std::string_view kSeverityWarning = "warning";
// Findings that refuse only a run that emits artifacts.
inline constexpr std::string_view kSeverityEmissionFatal = "emission-fatal";

// One rule over the view type V and the subject kind S. Traversals take it by value and call
// only Run; the other fields are for the stage that routes the objections.
template <class V, class S>
struct Check {
  // The condition the rule raises.
  Error Sentinel;
  constraint::Severity Severity;
  // Why the rule reads only its subject's own coordinates and no fact of the view; read by
  // people, never at run time.
  std::string SubjectOnly;
  std::function<std::vector<Objection>(const V&, std::shared_ptr<const S>)> Run;
};

// The cancellation query a traversal over a compiled stage consults before each node, scope or
// instance. Callers pass the error query of their operation's context:
// Cancellation([&ctx] { return ctx.Err(); }).
class Cancellation {
 public:
  Cancellation() = default;
  explicit Cancellation(std::function<Error()> query) {
    if (query) query_ = std::move(query);
  }

 private:
  friend struct frameworkAccess;

  // No error when there is no query.
  Error err() const { return query_ ? (*query_)() : Error(); }

  std::optional<std::function<Error()>> query_;
};

}  // namespace vorlane::compiler::constraint
