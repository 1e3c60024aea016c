#include "pkg/errors/chain.h"
#include "pkg/validator/validator.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::validator {

errors::Category categoryFor(const envelope::Kind& kind) { return errors::ClassifyEntityKind(kind); }

ValidationErrorRef NewValidationError(envelope::Kind kind, std::string name, ValidationDetail detail) {
  if (categoryFor(kind).Empty()) {
    Fatal(Sprintf("validator: entity kind %q belongs to no authoring domain, so a validation failure on it cannot be "
                  "attributed; pass a kind the entity-kind category mapping covers, or extend that mapping to cover "
                  "this one",
                  kind));
  }
  if (!errors::MessageOf(detail.Err)) {
    Fatal(Sprintf("validator: a validation failure against %s %q carries no condition, so the rendered message has "
                  "no registered sentence to open with; set ValidationDetail.Err to the identity of the condition "
                  "the check enforces",
                  kind, name));
  }
  return std::make_shared<const ValidationError>(ValidationError::token(), std::move(kind), std::move(name),
                                                 std::move(detail));
}

ValidationErrorRef NewShapeRuleError(const envelope::Kind& kind, const std::string& name, const std::string& version,
                                     std::string fieldPath, std::string rule, std::string suggestion, Error err) {
  ValidationDetail detail;
  detail.FieldPath = std::move(fieldPath);
  detail.Rule = std::move(rule);
  detail.Suggestion = std::move(suggestion);
  detail.Err = std::move(err);
  return NewValidationError(kind, version.empty() ? name : name + ":" + version, std::move(detail));
}

std::vector<ValidationErrorRef> shapeRuleErrorsFrom(const std::vector<compiler::constraint::Objection>& objections,
                                                    const envelope::Kind& kind, const std::string& name,
                                                    const std::string& version, const std::string& rule) {
  std::vector<ValidationErrorRef> out;
  for (const compiler::constraint::Objection& objection : objections) {
    std::vector<std::string> values = objection.RenderedDetail();
    if (!values.empty()) {
      Fatal(Sprintf("validator: the rule raising %q supplied the occurrence values [%s], and a shape-rule failure "
                    "carries no slot for them; raise them as the occurrence's advice, or give ShapeRuleViolation a "
                    "slot for them deliberately",
                    rule, strings::Join(values, ", ")));
    }
    std::string fieldPath = objection.Locator().empty() ? objection.SourceFile() : objection.Locator();
    out.push_back(NewShapeRuleError(kind, name, version, std::move(fieldPath), rule, objection.Advice(),
                                    objection.Sentinel()));
  }
  return out;
}

std::string ValidationError::Text() const {
  std::vector<std::string> pieces{kind_ + " " + name_};
  if (!detail_.Rule.empty()) pieces.push_back("rule " + detail_.Rule);
  if (!detail_.FieldPath.empty()) pieces.push_back("at " + detail_.FieldPath);
  if (!detail_.Constraint.empty()) pieces.push_back(detail_.Constraint);
  if (!detail_.Actual.empty()) pieces.push_back("got " + detail_.Actual);
  return errors::ComposeMessage(detail_.Err, pieces, detail_.Suggestion);
}

Error ValidationError::AsError() const {
  // Built only by NewValidationError, so always held by a shared pointer.
  return Error(std::shared_ptr<const ErrorNode>(shared_from_this()));
}

errors::CompilerErrorRef ValidationError::ToCompilerError() const {
  errors::SourceLocation at;
  at.File = detail_.FieldPath;
  return errors::Wrap(AsError(), categoryFor(kind_), Text(), std::move(at));
}

Error firstLocatedFailure(const std::vector<ValidationErrorRef>& records,
                          const std::vector<compiler::constraint::Objection>& objections, const std::string& file) {
  if (records.empty() || objections.empty()) return nullptr;
  errors::SourceLocation at;
  at.File = file;
  at.Locator = objections.front().Locator();
  return errors::Wrap(records.front()->AsError(), errors::kCatalogError, records.front()->Text(), std::move(at));
}

}  // namespace vorlane::validator
