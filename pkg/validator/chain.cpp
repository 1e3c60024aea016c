#include "pkg/validator/chain.h"

#include "pkg/types/conditions.h"
#include "pkg/types/reference.h"
#include "pkg/validator/documentviews.h"
#include "pkg/validator/rules.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::validator {

namespace {

constexpr const char* kChainPublishedBaseRemedy = "; a base published to a registry is fetched by `vorlane pull --release <release>`";

ValidationErrorRef chainUnresolvableParentError(const envelope::Kind& kind, const std::string& startName,
                                                const chainFault& fault, const missingParentFunc& missingParent) {
  if (fault.kind != 1) Fatal(Sprintf("validator: extends-chain fault kind %d carries no diagnostic here", fault.kind));
  ValidationDetail detail;
  detail.FieldPath = ".spec.extends";
  if (!missingParent) {
    types::VersionPin pin = types::ParseVersionPin(fault.link);
    if (pin.Err) {
      detail.Constraint = fault.from + " extends " + strings::Join(pin.Err->Values(), ", ");
      detail.Suggestion = std::string(types::kPinRemedy);
      detail.Err = types::ErrMalformedVersionPin();
      return NewValidationError(kind, startName, std::move(detail));
    }
    detail.Constraint = Sprintf("%s extends %s, which no catalog entity provides", fault.from, fault.link);
    detail.Suggestion = kVerifyExtendsAdvice;
  } else {
    std::tie(detail.Constraint, detail.Suggestion) = missingParent(fault.from, fault.link);
  }
  detail.Err = ErrInheritanceMerge();
  return NewValidationError(kind, startName, std::move(detail));
}

std::vector<cf::Objection> chainRunRules(const cf::DocumentView& view, const documentCheck<cf::DocumentSubject>& cycle,
                                         const documentCheck<cf::DocumentSubject>& depth) {
  std::vector<cf::Objection> out = cf::RunOnDocument<cf::DocumentView>("", view, cycle);
  std::vector<cf::Objection> more = cf::RunOnDocument<cf::DocumentView>("", view, depth);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

ValidationErrorRef chainShapeFailure(const envelope::Kind& kind, const std::string& startName,
                                     const extendsChainShape& shape) {
  std::vector<cf::Objection> objections;
  if (kind == "Component") {
    objections = chainRunRules(presentComponentChainShape("", shape), componentExtendsChainReachesNoEntityTwice(),
                               componentExtendsChainStaysWithinTheDepthBound());
  } else if (kind == "Feature") {
    objections = chainRunRules(presentFeatureChainShape("", shape), featureExtendsChainReachesNoEntityTwice(),
                               featureExtendsChainStaysWithinTheDepthBound());
  } else if (kind == "Manifest") {
    objections = chainRunRules(manifestChainDocumentView(shape), manifestExtendsChainReachesNoEntityTwice(),
                               manifestExtendsChainStaysWithinTheDepthBound());
  } else if (kind == "Release") {
    objections = chainRunRules(releaseChainDocumentView(shape), releaseExtendsChainReachesNoEntityTwice(),
                               releaseExtendsChainStaysWithinTheDepthBound());
  } else {
    Fatal(Sprintf("validator: entity kind %q declares no extends-chain facts, so a chain walked for it cannot be "
                  "judged; declare that kind's chain facts, or walk the chain for a kind that carries them",
                  kind));
  }
  std::vector<ValidationErrorRef> records = shapeRuleErrorsFrom(objections, kind, startName, "", "extends");
  return records.empty() ? nullptr : records.front();
}

Flagged<cf::ExtendsChainCycleEdge> chainCycleFact(const std::string& kind, const cf::DocumentView& view,
                                                  const std::string& path) {
  if (kind == "Component") return view.ComponentExtendsChainCycleEdge(path);
  if (kind == "Feature") return view.FeatureExtendsChainCycleEdge(path);
  if (kind == "Manifest") return view.ManifestExtendsChainCycleEdge(path);
  return view.ReleaseExtendsChainCycleEdge(path);
}

Flagged<int64_t> chainLengthFact(const std::string& kind, const cf::DocumentView& view, const std::string& path) {
  if (kind == "Component") return view.ComponentExtendsChainLength(path);
  if (kind == "Feature") return view.FeatureExtendsChainLength(path);
  if (kind == "Manifest") return view.ManifestExtendsChainLength(path);
  return view.ReleaseExtendsChainLength(path);
}

}  // namespace

ValidationErrorRef judgeExtendsChain(const envelope::Kind& kind, const std::string& startName,
                                     const std::optional<chainFault>& fault, int64_t reached,
                                     const missingParentFunc& missingParent) {
  extendsChainShape shape;
  if (fault && fault->kind == 0) {
    shape.cycle = {fault->from, fault->link};
    shape.closes = true;
  } else if (fault) {
    return chainUnresolvableParentError(kind, startName, *fault, missingParent);
  } else {
    shape.reached = reached;
  }
  return chainShapeFailure(kind, startName, shape);
}

std::vector<cf::Objection> extendsChainCycleObjections(const std::string& kind, const cf::DocumentView& view,
                                                       const cf::DocumentSubject& subject, const Error& sentinel) {
  auto [edge, closes] = chainCycleFact(kind, view, subject.SourceFile());
  if (!closes) return {};
  return {subject.RaiseWithAdvice(
      sentinel, Sprintf("%s extends %s, which is already in the chain; remove the extends on %s, or point it at an "
                        "entity outside the chain",
                        edge.Declaring, edge.Reference, edge.Declaring))};
}

std::vector<cf::Objection> extendsChainDepthObjections(const std::string& kind, const cf::DocumentView& view,
                                                       const cf::DocumentSubject& subject, const Error& sentinel) {
  auto [length, open] = chainLengthFact(kind, view, subject.SourceFile());
  if (!open || length <= kMaxExtendsChainLength) return {};
  return {subject.RaiseWithAdvice(
      sentinel, Sprintf("the bound is %d and this chain reaches %d; shorten the chain, or extend a base that sits "
                        "closer to its root",
                        kMaxExtendsChainLength, length))};
}

std::vector<ValidationErrorRef> WithPublishedBaseRemedy(const std::vector<ValidationErrorRef>& failures) {
  std::vector<ValidationErrorRef> out = failures;
  for (ValidationErrorRef& record : out) {
    if (!record || record->Detail().Suggestion != kVerifyExtendsAdvice ||
        !Is(record->AsError(), ErrInheritanceMerge())) {
      continue;
    }
    ValidationDetail detail = record->Detail();
    detail.Suggestion += kChainPublishedBaseRemedy;
    record = NewValidationError(record->Kind(), record->Name(), std::move(detail));
  }
  return out;
}

}  // namespace vorlane::validator
