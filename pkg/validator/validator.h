#pragma once

// The catalog entity validator's frame: the conditions its checks raise, and ValidationError, the
// record with which every catalog-entity check reports one failure to its caller. A failure
// unwraps to its condition, renders its message from the condition and its detail pieces, and
// converts to a CompilerError whose category is that of the entity's kind.

#include <memory>
#include <string>
#include <vector>

#include "internal/compiler/constraint/objection.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/condition.h"
#include "pkg/validator/envelope/envelope.h"
#include "platform/base/error.h"

namespace vorlane::validator {

// Registers the sixteen conditions of the validator, builds the set of data pillars between the
// label and the workload conditions, binds every rule record's sentinel and makes ValidationError
// known to the command line's error rendering; part of the start-up list, after the source kinds,
// the netrc credentials and the analyzer's selector rules.
void Init();

const errors::Identity& ErrInheritanceMerge();                           // E0205
const errors::Identity& ErrCyclicExtension();                            // E0202
const errors::Identity& ErrExtendsChainTooDeep();                        // E0220
const errors::Identity& ErrAssertionNameCollision();                     // E0201
const errors::Identity& ErrUnknownSchemaPillar();                        // E0267
const errors::Identity& ErrFeatureRecipeValuesMappingRequiresSource();   // E0204
const errors::Identity& ErrEmptySource();                                // E0251
const errors::Identity& ErrRecipeValuesMappingRequiresSource();          // E0209
const errors::Identity& ErrRecipeNoInputKind();                          // E0210
const errors::Identity& ErrRecipeFilenameCollisionAcrossInputKinds();    // E0211
const errors::Identity& ErrRecipeOutputLabelReservedNamespace();         // E0208
const errors::Identity& ErrRecipeOutputComponentLabelCollision();        // E0207
const errors::Identity& ErrWorkloadValidation();                         // E0214
const errors::Identity& ErrWorkloadFeaturesSchema();                     // E0213
const errors::Identity& ErrSlotNotReferenceable();                       // E0212
const errors::Identity& ErrDuplicateContainerEnvironmentVariable();      // E0345

// Whether the key names one of the data pillars "values", "infra" and "provides" (exact).
bool IsSchemaPillar(const std::string& key);

// What failed, as the check that found it fills it in. Every text may be empty; Err is required.
struct ValidationDetail {
  // A dotted locator such as ".spec.extends".
  std::string FieldPath;
  // The short identifier of the check, such as "extends".
  std::string Rule;
  // The sentence stating what is wrong.
  std::string Constraint;
  // The value found.
  std::string Actual;
  // The remedy sentence.
  std::string Suggestion;
  // The condition, or an error whose chain holds one.
  Error Err;
};

class ValidationError;
using ValidationErrorRef = std::shared_ptr<const ValidationError>;

// One failed check on one entity. Built only by NewValidationError and never changed afterwards.
class ValidationError final : public ErrorNode, public std::enable_shared_from_this<ValidationError> {
  struct token {
    explicit token() = default;
  };

 public:
  ValidationError(token, envelope::Kind kind, std::string name, ValidationDetail detail)
      : kind_(std::move(kind)), name_(std::move(name)), detail_(std::move(detail)) {}

  const envelope::Kind& Kind() const noexcept { return kind_; }
  const std::string& Name() const noexcept { return name_; }
  const ValidationDetail& Detail() const noexcept { return detail_; }

  // The condition's message, "(" the kind and name, "rule ", "at ", the constraint, "got "
  // pieces that are set ")", then ". " and the suggestion.
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(detail_.Err); }

  // A CompilerError of the kind's category, the field path in the file slot of its location,
  // the composed message, wrapping this error.
  errors::CompilerErrorRef ToCompilerError() const;
  // This error as an error value.
  Error AsError() const;

 private:
  friend ValidationErrorRef NewValidationError(envelope::Kind kind, std::string name, ValidationDetail detail);

  envelope::Kind kind_;
  std::string name_;
  ValidationDetail detail_;
};

// Stops the program for a kind without a category, or for a detail whose error carries no
// registered condition: both are faults of the check's wiring.
ValidationErrorRef NewValidationError(envelope::Kind kind, std::string name, ValidationDetail detail);

// One occurrence of a shape rule: the name becomes name:version when a version is given.
ValidationErrorRef NewShapeRuleError(const envelope::Kind& kind, const std::string& name, const std::string& version,
                                     std::string fieldPath, std::string rule, std::string suggestion, Error err);

// One record per objection, in order: the field path is the objection's locator (its file when
// the locator is empty), the advice the suggestion, the sentinel the error. A shape rule states
// its finding in the advice only: an objection with detail values stops the program.
std::vector<ValidationErrorRef> shapeRuleErrorsFrom(const std::vector<compiler::constraint::Objection>& objections,
                                                    const envelope::Kind& kind, const std::string& name,
                                                    const std::string& version, const std::string& rule);

// CATALOG_ERROR for Component, Feature, Recipe and FeatureRecipe; OPS_ERROR for Release and
// Manifest; DEVELOPER_ERROR for Aggregate; the empty category for any other kind.
errors::Category categoryFor(const envelope::Kind& kind);

// The first record of the list as a CompilerError of CATALOG_ERROR located at the file and the
// first objection's locator, with the record's message, wrapping the record; no error for an
// empty list.
Error firstLocatedFailure(const std::vector<ValidationErrorRef>& records,
                          const std::vector<compiler::constraint::Objection>& objections, const std::string& file);

}  // namespace vorlane::validator
