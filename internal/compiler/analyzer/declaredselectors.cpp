#include "internal/compiler/analyzer/declaredselectors.h"

#include <functional>
#include <string>
#include <vector>

#include "pkg/errors/slot.h"
#include "pkg/selector/selector.h"
#include "platform/base/fmt.h"

namespace vorlane::compiler::analyzer {

namespace cf = constraint;

namespace {

constinit errors::Slot kAnalyzerSelectorViolation("analyzer", "selector-violation");
constinit errors::Slot kAnalyzerSlotSelectorUnsatisfied("analyzer", "slot-selector-unsatisfied");

using selectorsFact = std::function<std::vector<cf::DeclaredSelector>(const cf::DocumentView&, const std::string&)>;
using adviceOf = std::function<std::string(const cf::DeclaredSelector&)>;

// Where the selector is declared, as the detail values name it.
std::vector<cf::DetailValue> declaredSelectorPlace(const cf::DeclaredSelector& declared) {
  if (!declared.Slot.empty() && !declared.Socket.empty()) {
    return {cf::Captioned("declared on slot", declared.Slot), cf::Captioned("of socket", declared.Socket)};
  }
  if (!declared.Slot.empty()) return {cf::Captioned("declared on slot", declared.Slot)};
  return {cf::Captioned("declared on socket", declared.Socket)};
}

struct declaredSelectorRecord {
  declaredSelectorCheck check;
  const errors::Slot* condition = nullptr;
};

declaredSelectorRecord declaredSelectorBuild(const errors::Slot* condition, selectorsFact fact, adviceOf advice) {
  declaredSelectorRecord record;
  record.condition = condition;
  record.check.Severity = cf::kSeverityFatal;
  record.check.Run = [condition, fact = std::move(fact), advice = std::move(advice)](
                         const cf::DocumentView& view, std::shared_ptr<const cf::DocumentSubject> subject) {
    std::vector<cf::Objection> out;
    for (const cf::DeclaredSelector& declared : fact(view, subject->SourceFile())) {
      Result<std::vector<selector::Requirement>> parsed = selector::Parse(declared.Selector);
      if (parsed) continue;
      std::vector<cf::DetailValue> details{cf::Captioned("", declared.Selector)};
      for (cf::DetailValue& place : declaredSelectorPlace(declared)) details.push_back(std::move(place));
      details.push_back(cf::Captioned("which could not be evaluated:", parsed.error().Text()));
      out.push_back(subject->RaiseWithAdvice(condition->Get(), advice(declared), details));
    }
    return out;
  };
  return record;
}

adviceOf declaredSelectorFixed(const char* text) {
  return [text](const cf::DeclaredSelector&) { return std::string(text); };
}

struct declaredSelectorTable {
  declaredSelectorRecord componentSocket = declaredSelectorBuild(
      &kAnalyzerSelectorViolation,
      [](const cf::DocumentView& v, const std::string& p) { return v.ComponentSocketSelectors(p); },
      declaredSelectorFixed("Correct the selector on the socket's declaration in the component type's usesSchema."));
  declaredSelectorRecord componentSlot = declaredSelectorBuild(
      &kAnalyzerSlotSelectorUnsatisfied,
      [](const cf::DocumentView& v, const std::string& p) { return v.ComponentSlotSelectors(p); },
      [](const cf::DeclaredSelector& declared) {
        return std::string(declared.Socket.empty()
                               ? "Correct the selector on the slot's declaration in the component's catalog entity."
                               : "Correct the selector on the slot's declaration in the socket's featuresSchema on "
                                 "the component's catalog entity.");
      });
  declaredSelectorRecord featureSocket = declaredSelectorBuild(
      &kAnalyzerSelectorViolation,
      [](const cf::DocumentView& v, const std::string& p) { return v.FeatureSocketSelectors(p); },
      declaredSelectorFixed("Correct the selector on the socket's declaration in the Feature's usesSchema."));
  declaredSelectorRecord featureSlot = declaredSelectorBuild(
      &kAnalyzerSlotSelectorUnsatisfied,
      [](const cf::DocumentView& v, const std::string& p) { return v.FeatureSlotSelectors(p); },
      declaredSelectorFixed("Correct the selector on the slot's declaration in the Feature's catalog entity."));
};

declaredSelectorTable& declaredSelectorRecords() {
  static declaredSelectorTable table;
  return table;
}

const declaredSelectorCheck& declaredSelectorBound(const declaredSelectorRecord& record, const char* name) {
  if (!record.check.Sentinel) Fatal(Sprintf("analyzer: rule record %s used before start-up bound its sentinel", name));
  return record.check;
}

}  // namespace

const errors::Identity& ErrSelectorViolation() { return kAnalyzerSelectorViolation.Get(); }
const errors::Identity& ErrSlotSelectorUnsatisfied() { return kAnalyzerSlotSelectorUnsatisfied.Get(); }

const declaredSelectorCheck& ComponentSocketSelectorsAreReadable() {
  return declaredSelectorBound(declaredSelectorRecords().componentSocket, "ComponentSocketSelectorsAreReadable");
}
const declaredSelectorCheck& ComponentSlotSelectorsAreReadable() {
  return declaredSelectorBound(declaredSelectorRecords().componentSlot, "ComponentSlotSelectorsAreReadable");
}
const declaredSelectorCheck& FeatureSocketSelectorsAreReadable() {
  return declaredSelectorBound(declaredSelectorRecords().featureSocket, "FeatureSocketSelectorsAreReadable");
}
const declaredSelectorCheck& FeatureSlotSelectorsAreReadable() {
  return declaredSelectorBound(declaredSelectorRecords().featureSlot, "FeatureSlotSelectorsAreReadable");
}

void Init() {
  kAnalyzerSelectorViolation.Register("selector violation", "E0007", "", 1, "");
  kAnalyzerSlotSelectorUnsatisfied.Register("attachment slot selector unsatisfied", "E0008", "", 1, "");
  declaredSelectorTable& table = declaredSelectorRecords();
  for (declaredSelectorRecord* record :
       {&table.componentSocket, &table.componentSlot, &table.featureSocket, &table.featureSlot}) {
    record->check.Sentinel = record->condition->Get();
  }
}

}  // namespace vorlane::compiler::analyzer
