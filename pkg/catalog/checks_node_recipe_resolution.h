#pragma once

// The three rules the catalog declares over the nodes of the topology stage. Start-up gives each
// its condition and severity; their bodies come with the per-node recipe resolution they judge,
// and until then a rule has no body to run.

#include "internal/compiler/constraint/check.h"
#include "internal/compiler/constraint/kinds.h"
#include "internal/compiler/constraint/views.h"

namespace vorlane::catalog {

using NodeCheck = compiler::constraint::Check<compiler::constraint::TopologyView, compiler::constraint::NodeSubject>;

// no-recipe-resolved (E0099)
const NodeCheck& NodeResolvesToARecipe();
// malformed-version-pin (E0311)
const NodeCheck& NodeMappedRecipePinIsWellFormed();
// ambiguous-type-mapping (E0093)
const NodeCheck& NodeTypeMappingIsUnambiguous();

}  // namespace vorlane::catalog
