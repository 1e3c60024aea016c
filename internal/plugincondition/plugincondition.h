#pragma once

// The conditions a plug-in socket raises for the failure kinds a guest plug-in reports.

#include "pkg/errors/condition.h"

namespace vorlane::plugincondition {

// Registers the five conditions (E0288 to E0292, in that order); part of the start-up list.
void Init();

const errors::Identity& ErrPluginCannotExpressInput();        // plugin-cannot-express-input, E0288
const errors::Identity& ErrPluginRequiredInputUnresolved();   // plugin-required-input-unresolved, E0289
const errors::Identity& ErrPluginOutputNameCollision();       // plugin-output-name-collision, E0290
const errors::Identity& ErrPluginValueNotRepresentable();     // plugin-value-not-representable, E0291
const errors::Identity& ErrPluginFailureUnclassified();       // plugin-failure-unclassified, E0292

}  // namespace vorlane::plugincondition
