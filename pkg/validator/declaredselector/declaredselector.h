#pragma once

// The refusals of declared selectors: every socket or slot selector of a Component's or
// Feature's own document that does not read as a label selector, as one CATALOG_ERROR each, for
// the validate operation. Socket selectors come before slot selectors.

#include <string>
#include <vector>

#include "internal/compiler/constraint/objection.h"
#include "pkg/types/component.h"
#include "platform/base/error.h"

namespace vorlane::validator::declaredselector {

std::vector<Error> ComponentRefusals(const std::string& path, const types::Component& component);
std::vector<Error> FeatureRefusals(const std::string& path, const types::Feature& feature);

// One CATALOG_ERROR halt per objection, in order.
std::vector<Error> refusalsFrom(const std::vector<compiler::constraint::Objection>& objections);

}  // namespace vorlane::validator::declaredselector
