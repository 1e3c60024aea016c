#pragma once

// The two rules the catalog declares over a Manifest's mapping entries at the graph stage.
// Start-up gives each its condition and severity; their bodies come with the Manifest mapping
// rules, and until then a rule has no body to run.

#include "internal/compiler/constraint/check.h"
#include "internal/compiler/constraint/kinds.h"
#include "internal/compiler/constraint/views.h"

namespace vorlane::catalog {

using MappingEntryCheck =
    compiler::constraint::Check<compiler::constraint::GraphView, compiler::constraint::DocumentMappingEntrySubject>;

// name-mapping-matched-nothing (E0357), each
const MappingEntryCheck& ComponentNameMappingNamesAComponent();
const MappingEntryCheck& FeatureNameMappingNamesAnAttachment();

}  // namespace vorlane::catalog
