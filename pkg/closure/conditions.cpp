#include "pkg/closure/conditions.h"

#include "pkg/errors/slot.h"

namespace vorlane::closure {

namespace {

constinit errors::Slot kInvalidLibraryRef("closure", "invalid-library-ref");
constinit errors::Slot kVersionSelectionConflict("closure", "version-selection-conflict");
constinit errors::Slot kCannotLoadSubAggregates("closure", "catalog-cannot-load-sub-aggregate-bodies");
constinit errors::Slot kCannotLoadRecipes("closure", "catalog-cannot-load-recipe-bodies");
constinit errors::Slot kTemplateAtLockTime("closure", "source-template-at-lock-time");
constinit errors::Slot kTemplateNotParsable("closure", "source-template-not-parsable");
constinit errors::Slot kTemplateProvidesRef("closure", "source-template-provides-ref");
constinit errors::Slot kSubAggregateDepth("closure", "sub-aggregate-depth");
constinit errors::Slot kUnresolvableURI("closure", "unresolvable-uri");

}  // namespace

void Init() {
  kInvalidLibraryRef.Register(
      "resolve: invalid library reference URI", "E0106", "", 3,
      "The closure walk judges a $ref: or $import: value it meets while pinning what a Release reaches. The walk "
      "reads a reference to decide what to fetch, not to compile it, so no declared stage of a compilation holds "
      "the value it judges.");
  kVersionSelectionConflict.Register(
      "resolve: consumers of one library require versions in incompatible majors", "E0107", "", 3,
      "The conflict is a fact about the version requirements the closure walk has accumulated across every "
      "consumer of one library, not about any one document, and the walk pins what a Release reaches rather than "
      "compiling it.");
  kCannotLoadSubAggregates.Register(
      "resolve: catalog lookup cannot load resolved sub-aggregate bodies", "E0108", "", 4,
      "It reports how the program was wired: the caller supplied a closure lookup that cannot load the bodies of "
      "resolved sub-aggregates. No rule over anything authored decides it.");
  kCannotLoadRecipes.Register(
      "resolve: catalog lookup cannot load resolved recipe and plugin bodies", "E0109", "", 4,
      "It reports how the program was wired: the caller supplied a closure lookup that cannot load the bodies of "
      "resolved recipes and plug-ins. No rule over anything authored decides it.");
  kTemplateAtLockTime.Register(
      "resolve: source-template evaluation failure at lock time", "E0110", "", 4,
      "The umbrella every failure to evaluate a recipe's source template at lock time is wrapped in. The failures "
      "that are rules about what a template says carry identities of their own and wrap this one.");
  kTemplateNotParsable.Register("resolve: source-template parse error", "E0111", "", 1, "");
  kTemplateProvidesRef.Register("resolve: source-template references .provides (invalid reverse reference)", "E0112",
                                "", 1, "");
  kSubAggregateDepth.Register(
      "resolve: sub-aggregate inclusion depth exceeded", "E0113", "", 3,
      "The bound limits how deep a chain of sub-aggregate inclusions may run in the closure's descent in flight; "
      "the descent pins what a Release reaches rather than compiling it.");
  kUnresolvableURI.Register(
      "resolve: no entity in the catalog matches this URI", "E0114", "", 3,
      "Raised when a reference the closure walk reached names no entity or library that any tier holds. The walk "
      "pins what a Release reaches rather than compiling it, so no declared stage of a compilation holds the "
      "reference.");
}

const errors::Identity& ErrInvalidLibraryRef() { return kInvalidLibraryRef.Get(); }
const errors::Identity& ErrVersionSelectionConflict() { return kVersionSelectionConflict.Get(); }
const errors::Identity& ErrCatalogCannotLoadSubAggregateBodies() { return kCannotLoadSubAggregates.Get(); }
const errors::Identity& ErrCatalogCannotLoadRecipeBodies() { return kCannotLoadRecipes.Get(); }
const errors::Identity& ErrSourceTemplateAtLockTime() { return kTemplateAtLockTime.Get(); }
const errors::Identity& ErrSourceTemplateNotParsable() { return kTemplateNotParsable.Get(); }
const errors::Identity& ErrSourceTemplateProvidesRef() { return kTemplateProvidesRef.Get(); }
const errors::Identity& ErrSubAggregateDepth() { return kSubAggregateDepth.Get(); }
const errors::Identity& ErrUnresolvableURI() { return kUnresolvableURI.Get(); }

}  // namespace vorlane::closure
