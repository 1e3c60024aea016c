#pragma once

// The nine conditions of the closure package, registered by Init. Each accessor gives the
// registered identity, for wrapping with "%w" and for tests by Is.

#include "pkg/errors/condition.h"

namespace vorlane::closure {

void Init();

const errors::Identity& ErrInvalidLibraryRef();                    // invalid-library-ref, E0106
const errors::Identity& ErrVersionSelectionConflict();             // version-selection-conflict, E0107
const errors::Identity& ErrCatalogCannotLoadSubAggregateBodies();  // E0108
const errors::Identity& ErrCatalogCannotLoadRecipeBodies();        // E0109
const errors::Identity& ErrSourceTemplateAtLockTime();             // source-template-at-lock-time, E0110
const errors::Identity& ErrSourceTemplateNotParsable();            // source-template-not-parsable, E0111
const errors::Identity& ErrSourceTemplateProvidesRef();            // source-template-provides-ref, E0112
const errors::Identity& ErrSubAggregateDepth();                    // sub-aggregate-depth, E0113
const errors::Identity& ErrUnresolvableURI();                      // unresolvable-uri, E0114

}  // namespace vorlane::closure
