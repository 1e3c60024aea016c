#include "pkg/types/any_schema.h"
#include "pkg/validator/jsonschema/adapter.h"

namespace vorlane::validator::jsonschema {

// The steps that stand so far, in their fixed order: the root's own keywords, the positions the
// evaluator cannot resolve on their own, the withholding passes and the sort. The position walk,
// the format checks and the predicate phase take their places between them.
Result<Report> schemaAdapter::Validate(const types::Any& value, const Context* context) const {
  (void)context;
  const types::AnySchemaView view(value);
  const lib::Value root = view.Root();
  Report report;
  const lib::Resolved* own = nullptr;
  if (auto it = subPruned.find(""); it != subPruned.end()) own = &it->second;
  else if (auto rit = subResolved.find(""); rit != subResolved.end()) own = &rit->second;
  if (own != nullptr) {
    if (Error err = own->Validate(root)) report.Findings.push_back(libraryFinding(err, own, root, "", ""));
  }
  checkUnresolvedPositions(root, report);
  withholdIndexed(report);
  withholdEveryRemaining(report);
  sort(report);
  return report;
}

}  // namespace vorlane::validator::jsonschema
