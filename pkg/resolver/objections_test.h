#pragma once

// Objections made the way rules make them, for the tests of what the package does with them: a
// rule that raises one objection per subject, run through the framework's own traversals.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/compiler/constraint/constraint.h"

namespace vorlane::compiler::constraint::resolvertests {

namespace cf = compiler::constraint;

// An Aggregate document view with nothing in it.
class emptyAggregateView final : public cf::AggregateDocumentBase {
 public:
  std::vector<std::string> DeclaredParameterKeys(const std::string&) const override { return {}; }
  Bytes RawAggregateText(const std::string&) const override { return {}; }
};

// A normalized view whose every fact is empty.
#define VORLANE_RESOLVER_TEST_EMPTY(name, args, result) \
  result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override { return result{}; }
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, VORLANE_CF_LAYER, VORLANE_RESOLVER_TEST_EMPTY, (name, args, result))
class emptyNormalizedView final : public cf::NormalizedViewBase {
 public:
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};
#undef FACT
#undef VORLANE_RESOLVER_TEST_EMPTY

// One objection per parameter name, at spec.parameters.<name> of file, raised by raise.
inline std::vector<cf::Objection> parameterObjections(
    const std::string& file, const std::vector<std::string>& names,
    std::function<cf::Objection(const cf::DocumentParameterSubject&)> raise) {
  emptyAggregateView view;
  cf::Check<cf::DocumentView, cf::DocumentParameterSubject> check{
      Error(), cf::kSeverityFatal, "",
      [raise](const cf::DocumentView&, std::shared_ptr<const cf::DocumentParameterSubject> s) {
        return std::vector<cf::Objection>{raise(*s)};
      }};
  return cf::RunOnDocumentParameters<cf::DocumentView>(file, names, view, check);
}

// One objection for the whole document (no locator).
inline std::vector<cf::Objection> documentObjection(const std::string& file,
                                                    std::function<cf::Objection(const cf::DocumentSubject&)> raise) {
  emptyAggregateView view;
  cf::Check<cf::DocumentView, cf::DocumentSubject> check{
      Error(), cf::kSeverityFatal, "",
      [raise](const cf::DocumentView&, std::shared_ptr<const cf::DocumentSubject> s) {
        return std::vector<cf::Objection>{raise(*s)};
      }};
  return cf::RunOnDocument<cf::DocumentView>(file, view, check);
}

// One objection per inject delivery, raised with the sentinel.
class listedDeliveries final : public cf::InjectDeliveryEnumerator {
 public:
  explicit listedDeliveries(std::vector<cf::InjectDeliveryInstance> list) : list_(std::move(list)) {}
  std::vector<cf::InjectDeliveryInstance> InjectDeliveries() const override { return list_; }

 private:
  std::vector<cf::InjectDeliveryInstance> list_;
};

inline std::vector<cf::Objection> deliveryObjections(const std::vector<cf::InjectDeliveryInstance>& deliveries,
                                                     const Error& sentinel) {
  emptyNormalizedView view;
  listedDeliveries enumerator(deliveries);
  cf::Check<cf::NormalizedView, cf::InjectDeliverySubject> check{
      sentinel, cf::kSeverityFatal, "",
      [sentinel](const cf::NormalizedView&, std::shared_ptr<const cf::InjectDeliverySubject> s) {
        return std::vector<cf::Objection>{s->Raise(sentinel, {s->MechanismName()})};
      }};
  auto found = cf::RunOnInjectDeliveries<cf::NormalizedView>(cf::Cancellation(), enumerator, view, check);
  return found ? *found : std::vector<cf::Objection>{};
}

}  // namespace vorlane::compiler::constraint::resolvertests

namespace vorlane::resolver {
namespace resolvertests = compiler::constraint::resolvertests;
}  // namespace vorlane::resolver
