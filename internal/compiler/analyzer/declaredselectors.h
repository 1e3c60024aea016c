#pragma once

// The graph analyzer's declared-selector rules: every socket or slot selector a Component or
// Feature declares must read as a label selector. Each record runs once over the whole document
// on a view presenting the entity's declared selectors, and objects once per selector the parser
// refuses, quoting the parser's reason.

#include "internal/compiler/constraint/constraint.h"
#include "pkg/errors/condition.h"

namespace vorlane::compiler::analyzer {

// Registers selector-violation (E0007) and slot-selector-unsatisfied (E0008) and binds the four
// records' sentinels; part of the start-up list.
void Init();

const errors::Identity& ErrSelectorViolation();       // E0007
const errors::Identity& ErrSlotSelectorUnsatisfied();  // E0008

using declaredSelectorCheck = constraint::Check<constraint::DocumentView, constraint::DocumentSubject>;

// Asking for a record before start-up bound its sentinel stops the program.
const declaredSelectorCheck& ComponentSocketSelectorsAreReadable();
const declaredSelectorCheck& ComponentSlotSelectorsAreReadable();
const declaredSelectorCheck& FeatureSocketSelectorsAreReadable();
const declaredSelectorCheck& FeatureSlotSelectorsAreReadable();

}  // namespace vorlane::compiler::analyzer
