#pragma once

// The validator's 23 rule records: fixed Check values over the one-document view, each with
// severity "fatal", its condition bound at start-up once that condition is registered. The
// package's checks run them through the constraint framework; nothing else reaches their bodies.

#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/constraint/constraint.h"
#include "platform/base/error.h"

namespace vorlane::validator {

namespace cf = compiler::constraint;

template <class S>
using documentCheck = cf::Check<cf::DocumentView, S>;

#define VORLANE_VALIDATOR_RULES(X)                                                  \
  X(entityAssertionNamesCarryOneRule, DocumentAssertionSubject)                     \
  X(componentExtendsChainReachesNoEntityTwice, DocumentSubject)                     \
  X(componentExtendsChainStaysWithinTheDepthBound, DocumentSubject)                 \
  X(featureExtendsChainReachesNoEntityTwice, DocumentSubject)                       \
  X(featureExtendsChainStaysWithinTheDepthBound, DocumentSubject)                   \
  X(manifestExtendsChainReachesNoEntityTwice, DocumentSubject)                      \
  X(manifestExtendsChainStaysWithinTheDepthBound, DocumentSubject)                  \
  X(releaseExtendsChainReachesNoEntityTwice, DocumentSubject)                       \
  X(releaseExtendsChainStaysWithinTheDepthBound, DocumentSubject)                   \
  X(featureRecipeValuesMappingHasASource, DocumentSubject)                          \
  X(recipeOCIModuleSourceNamesOneArtifact, DocumentSubject)                         \
  X(featureRecipeOCIModuleSourceNamesOneArtifact, DocumentSubject)                  \
  X(recipeDeclaresAnInputKind, DocumentSubject)                                     \
  X(recipeOutputLabelAvoidsAReservedNamespace, DocumentOutputLabelSubject)          \
  X(recipePromotedOutputLabelIsNotAlsoLiteral, DocumentOutputLabelSubject)          \
  X(recipeSourceEntryNamesAValue, DocumentRecipeSourceFieldSubject)                 \
  X(recipeValuesMappingHasASource, DocumentSubject)                                 \
  X(componentSchemaKeyNamesAPillar, DocumentSchemaPillarSubject)                    \
  X(featureSchemaKeyNamesAPillar, DocumentSchemaPillarSubject)                      \
  X(recipeSourceKindHasAnAdapter, DocumentSubject)                                  \
  X(featureRecipeSourceKindHasAnAdapter, DocumentSubject)                           \
  X(recipeSourceURLCarriesNoCredential, DocumentSubject)                            \
  X(featureRecipeSourceURLCarriesNoCredential, DocumentSubject)

// The records; asking for one before start-up bound its sentinel stops the program.
#define VORLANE_VALIDATOR_RULE_ACCESSOR(name, subject) const documentCheck<cf::subject>& name();
VORLANE_VALIDATOR_RULES(VORLANE_VALIDATOR_RULE_ACCESSOR)
#undef VORLANE_VALIDATOR_RULE_ACCESSOR

// One record as the index shows it.
struct ruleRecordEntry {
  std::string_view Name;
  Error Sentinel;
  std::string Severity;
  std::string SubjectOnly;
};
// Every record, in the table's order.
std::vector<ruleRecordEntry> ruleRecordIndex();

// Sets each record's sentinel; called by start-up after the validator's conditions are registered.
void bindRuleSentinels();

// The rule bodies, one unit each: the chain rules, the assertion rule, the recipe rules and the
// pillar-key rule.
std::vector<cf::Objection> extendsChainCycleObjections(const std::string& kind, const cf::DocumentView& view,
                                                       const cf::DocumentSubject& subject, const Error& sentinel);
std::vector<cf::Objection> extendsChainDepthObjections(const std::string& kind, const cf::DocumentView& view,
                                                       const cf::DocumentSubject& subject, const Error& sentinel);
std::vector<cf::Objection> assertionNameObjections(const cf::DocumentView& view,
                                                   const cf::DocumentAssertionSubject& subject, const Error& sentinel);
// The recipe rules read the FeatureRecipe twins of the facts when featureRecipe is set.
std::vector<cf::Objection> reservedNamespaceObjections(const cf::DocumentOutputLabelSubject& subject,
                                                       const Error& sentinel);
std::vector<cf::Objection> promotedLabelObjections(const cf::DocumentView& view,
                                                   const cf::DocumentOutputLabelSubject& subject, const Error& sentinel);
std::vector<cf::Objection> sourceEntryObjections(const cf::DocumentView& view,
                                                 const cf::DocumentRecipeSourceFieldSubject& subject,
                                                 const Error& sentinel);
std::vector<cf::Objection> valuesMappingObjections(bool featureRecipe, const cf::DocumentView& view,
                                                   const cf::DocumentSubject& subject, const Error& sentinel);
std::vector<cf::Objection> inputKindObjections(const cf::DocumentView& view, const cf::DocumentSubject& subject,
                                               const Error& sentinel);
std::vector<cf::Objection> sourceKindObjections(bool featureRecipe, const cf::DocumentView& view,
                                                const cf::DocumentSubject& subject, const Error& sentinel);
std::vector<cf::Objection> sourceURLObjections(bool featureRecipe, const cf::DocumentView& view,
                                               const cf::DocumentSubject& subject, const Error& sentinel);
std::vector<cf::Objection> ociModuleSourceObjections(bool featureRecipe, const cf::DocumentView& view,
                                                     const cf::DocumentSubject& subject, const Error& sentinel);
std::vector<cf::Objection> schemaPillarKeyObjections(const cf::DocumentSchemaPillarSubject& subject,
                                                     const std::string& key, const Error& sentinel);

}  // namespace vorlane::validator
