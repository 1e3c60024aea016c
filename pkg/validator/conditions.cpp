#include <set>
#include <string>

#include "internal/compilerops/compilerops.h"
#include "pkg/errors/slot.h"
#include "pkg/validator/rules.h"
#include "pkg/validator/validator.h"

namespace vorlane::validator {

namespace {

// The conditions in the order the start-up registers them.
#define VORLANE_VALIDATOR_CONDITIONS(X)                                                                              \
  X(ErrInheritanceMerge, "extends-merge-failed", "E0205", "inheritance merge failed")                                \
  X(ErrCyclicExtension, "cyclic-extension", "E0202", "cyclic extends chain")                                         \
  X(ErrExtendsChainTooDeep, "extends-chain-too-deep", "E0220", "extends chain exceeds maximum depth")                 \
  X(ErrAssertionNameCollision, "assertion-name-collision", "E0201",                                                   \
    "assertion name declared twice across the extends chain")                                                         \
  X(ErrUnknownSchemaPillar, "unknown-schema-pillar", "E0267", "a schema block declares a key that names no data pillar") \
  X(ErrFeatureRecipeValuesMappingRequiresSource, "feature-recipe-values-mapping-requires-source", "E0204",           \
    "FeatureRecipe: valuesMapping requires source")                                                                   \
  X(ErrEmptySource, "recipe-source-is-empty", "E0251",                                                                \
    "recipe source is an empty string, which names neither sourceless mode nor sourced mode")                         \
  X(ErrRecipeValuesMappingRequiresSource, "recipe-values-mapping-requires-source", "E0209",                          \
    "Recipe: valuesMapping requires source")                                                                          \
  X(ErrRecipeNoInputKind, "recipe-no-input-kind", "E0210", "Recipe: at least one input kind required")                \
  X(ErrRecipeFilenameCollisionAcrossInputKinds, "recipe-filename-collision-across-input-kinds", "E0211",             \
    "filename collision across input kinds: two input-kind blocks produced a file under one output name")             \
  X(ErrRecipeOutputLabelReservedNamespace, "recipe-output-label-reserved-namespace", "E0208",                        \
    "recipe output-labels constraint: key uses a reserved namespace")                                                 \
  X(ErrRecipeOutputComponentLabelCollision, "recipe-output-component-label-collision", "E0207",                      \
    "recipe output-component-labels constraint: key is also declared in outputLabels")

#define VORLANE_VALIDATOR_WORKLOAD_CONDITIONS(X)                                                                   \
  X(ErrWorkloadValidation, "workload-not-valid", "E0214", "workload validation failed")                            \
  X(ErrWorkloadFeaturesSchema, "workload-features-schema", "E0213", "workload featuresSchema cross-check failed")   \
  X(ErrSlotNotReferenceable, "slot-not-referenceable", "E0212", "workload attachment slot is not referenceable")    \
  X(ErrDuplicateContainerEnvironmentVariable, "duplicate-container-environment-variable", "E0345",                 \
    "a container declares one environment variable twice")

#define VORLANE_VALIDATOR_SLOT(accessor, code, shortCode, message) \
  constinit errors::Slot kValidatorSlot##accessor("validator", code);
VORLANE_VALIDATOR_CONDITIONS(VORLANE_VALIDATOR_SLOT)
VORLANE_VALIDATOR_WORKLOAD_CONDITIONS(VORLANE_VALIDATOR_SLOT)
#undef VORLANE_VALIDATOR_SLOT

// Filled once at start-up, read only afterwards.
std::set<std::string, std::less<>>& allowedSchemaPillars() {
  static std::set<std::string, std::less<>> pillars;
  return pillars;
}

bool isValidationError(const ErrorNode& node) { return dynamic_cast<const ValidationError*>(&node) != nullptr; }

}  // namespace

#define VORLANE_VALIDATOR_ACCESSOR(accessor, code, shortCode, message) \
  const errors::Identity& accessor() { return kValidatorSlot##accessor.Get(); }
VORLANE_VALIDATOR_CONDITIONS(VORLANE_VALIDATOR_ACCESSOR)
VORLANE_VALIDATOR_WORKLOAD_CONDITIONS(VORLANE_VALIDATOR_ACCESSOR)
#undef VORLANE_VALIDATOR_ACCESSOR

bool IsSchemaPillar(const std::string& key) { return allowedSchemaPillars().contains(key); }

void Init() {
#define VORLANE_VALIDATOR_REGISTER(accessor, code, shortCode, message) \
  kValidatorSlot##accessor.Register(message, shortCode, "", 1, "");
  VORLANE_VALIDATOR_CONDITIONS(VORLANE_VALIDATOR_REGISTER)
  allowedSchemaPillars() = {"values", "infra", "provides"};
  VORLANE_VALIDATOR_WORKLOAD_CONDITIONS(VORLANE_VALIDATOR_REGISTER)
#undef VORLANE_VALIDATOR_REGISTER
  bindRuleSentinels();
  compilerops::RegisterTypedFailure(&isValidationError);
}

}  // namespace vorlane::validator
