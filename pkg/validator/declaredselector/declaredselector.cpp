#include "pkg/validator/declaredselector/declaredselector.h"

#include "internal/compiler/analyzer/declaredselectors.h"
#include "pkg/validator/documentviews.h"

namespace vorlane::validator::declaredselector {

namespace cf = compiler::constraint;
namespace analyzer = compiler::analyzer;

namespace {

std::vector<Error> declaredSelectorRefusals(const std::string& path, const cf::DocumentView& view,
                                            const analyzer::declaredSelectorCheck& sockets,
                                            const analyzer::declaredSelectorCheck& slots) {
  std::vector<cf::Objection> objections = cf::RunOnDocument<cf::DocumentView>(path, view, sockets);
  std::vector<cf::Objection> more = cf::RunOnDocument<cf::DocumentView>(path, view, slots);
  objections.insert(objections.end(), more.begin(), more.end());
  return refusalsFrom(objections);
}

}  // namespace

std::vector<Error> refusalsFrom(const std::vector<cf::Objection>& objections) {
  std::vector<Error> out;
  for (const cf::Objection& objection : objections) out.push_back(cf::ObjectionHalt(errors::kCatalogError, objection));
  return out;
}

std::vector<Error> ComponentRefusals(const std::string& path, const types::Component& component) {
  return declaredSelectorRefusals(path, PresentComponentDeclaredSelectors(path, component),
                                  analyzer::ComponentSocketSelectorsAreReadable(),
                                  analyzer::ComponentSlotSelectorsAreReadable());
}

std::vector<Error> FeatureRefusals(const std::string& path, const types::Feature& feature) {
  return declaredSelectorRefusals(path, PresentFeatureDeclaredSelectors(path, feature),
                                  analyzer::FeatureSocketSelectorsAreReadable(),
                                  analyzer::FeatureSlotSelectorsAreReadable());
}

}  // namespace vorlane::validator::declaredselector
