#pragma once

// The workspace configuration's nine conditions, registered at start-up by Init (sockets.h).

#include "pkg/errors/condition.h"

namespace vorlane::workspaceconfig {

const errors::Identity& ErrWorkspaceConfigInvalid();          // E0224
const errors::Identity& ErrDuplicateProviderTarget();         // E0225
const errors::Identity& ErrDuplicateImporterAttachment();     // E0338
const errors::Identity& ErrCapabilityOnCrossCuttingSocket();  // E0223
const errors::Identity& ErrInertFieldOnProviderSocket();      // E0228
const errors::Identity& ErrColonInProviderBindingCapability(); // E0312
const errors::Identity& ErrGovernanceRoleInvalid();           // E0227
const errors::Identity& ErrDuplicateRegistryAlias();          // E0226
const errors::Identity& ErrAmbiguousRegistryAlias();          // E0222

namespace detail {
// Registers the nine, in their table's order; called first by Init.
void registerConditions();
}  // namespace detail

}  // namespace vorlane::workspaceconfig
