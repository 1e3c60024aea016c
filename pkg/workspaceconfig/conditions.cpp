#include "pkg/workspaceconfig/conditions.h"

#include "pkg/errors/slot.h"

namespace vorlane::workspaceconfig {

namespace {

constinit errors::Slot kConfigInvalid("workspaceconfig", "workspace-config-invalid");
constinit errors::Slot kDuplicateProviderTarget("workspaceconfig", "duplicate-provider-target");
constinit errors::Slot kDuplicateImporterAttachment("workspaceconfig", "duplicate-importer-attachment");
constinit errors::Slot kCapabilityOnCrossCutting("workspaceconfig", "capability-on-cross-cutting-socket");
constinit errors::Slot kInertProviderField("workspaceconfig", "inert-field-on-provider-socket");
constinit errors::Slot kColonInProviderCapability("workspaceconfig", "colon-in-provider-binding-capability");
constinit errors::Slot kGovernanceRoleInvalid("workspaceconfig", "governance-role-invalid");
constinit errors::Slot kDuplicateRegistryAlias("workspaceconfig", "duplicate-registry-alias");
constinit errors::Slot kAmbiguousRegistryAlias("workspaceconfig", "ambiguous-registry-alias");

}  // namespace

namespace detail {

void registerConditions() {
  kConfigInvalid.Register(
      "workspace configuration is invalid", "E0224", "", 3,
      "Reading the workspace configuration evaluates the rule \u2014 each layer against the schema, and against the "
      "further shape and value checks that layer carries, and the composed layers against the checks no single layer "
      "can answer, such as what the default registry names, or whether each catalog directory they list is a "
      "directory, which is asked when a catalog search stack is built from them. The configuration is read, and a "
      "stack built from it, before any build begins, and by commands that run no build at all, so no declared stage "
      "of a compilation holds the document being judged.");
  kDuplicateProviderTarget.Register(
      "capability is bound to more than one provider plugin", "E0225", "", 3,
      "Workspace-configuration layer resolution evaluates the rule, over the provider bindings the cascade and its "
      "append companions compose into one list. The duplicate is a fact about the composed list rather than about "
      "any single layer, and resolution finishes before a build starts, so no declared stage of a compilation holds "
      "it.");
  kDuplicateImporterAttachment.Register(
      "importer is attached by more than one plugins.importer entry", "E0338", "", 3,
      "Workspace-configuration layer resolution evaluates the rule, over the importer entries the cascade, its "
      "append companions and the CI-owned overlay compose into one list. The duplicate is a fact about the composed "
      "list rather than about any single layer, and resolution finishes before an import or a build starts, so no "
      "declared stage of a compilation holds it.");
  kCapabilityOnCrossCutting.Register(
      "a cross-cutting socket is bound by capability but attaches by uri", "E0223", "", 3,
      "Workspace-configuration layer resolution evaluates the rule, over the socket bindings the cascade composes, "
      "refusing a cross-cutting socket bound by capability when it attaches by uri. Resolution finishes before a "
      "build starts, so no declared stage of a compilation holds the composed bindings it reads.");
  kInertProviderField.Register(
      "a provider socket binding sets a field with no referent on that socket", "E0228", "", 3,
      "Workspace-configuration layer resolution evaluates the rule, over the provider bindings the cascade composes, "
      "refusing a field that names nothing on the provider socket. Resolution finishes before a build starts, so no "
      "declared stage of a compilation holds the composed bindings it reads.");
  kColonInProviderCapability.Register(
      "a provider socket binding names a capability containing a colon, which no Recipe can select", "E0312", "", 3,
      "Workspace-configuration layer resolution evaluates the rule, over the provider bindings the cascade composes, "
      "refusing a capability no Recipe's capability reference can name. Resolution finishes before a build starts, "
      "so no declared stage of a compilation holds the composed bindings it reads.");
  kGovernanceRoleInvalid.Register(
      "a governance attachment declares no role or an unknown role", "E0227", "", 3,
      "Workspace-configuration layer resolution evaluates the rule, over the governance attachments the cascade "
      "composes, refusing one whose role names no runner the dispatch reads attachments by. Resolution finishes "
      "before a build starts, so no declared stage of a compilation holds the composed attachments it reads.");
  kDuplicateRegistryAlias.Register(
      "registry alias is already used by another host", "E0226", "", 3,
      "A configuration write evaluates the rule, as a registry entry is composed into the document and its alias is "
      "checked against the entries already recorded there. The write edits a file rather than compiling anything, "
      "so no declared stage of a compilation holds the entry list the alias is checked against.");
  kAmbiguousRegistryAlias.Register(
      "registry alias matches more than one host", "E0222", "", 3,
      "Registry-token resolution evaluates the rule when a token matches the alias of more than one configured "
      "entry: the token a command names, once per invocation, or the default registry the workspace configuration "
      "names, once as that configuration resolves. Both are resolved before any build begins, so no declared stage "
      "of a compilation holds the value being resolved.");
}

}  // namespace detail

const errors::Identity& ErrWorkspaceConfigInvalid() { return kConfigInvalid.Get(); }
const errors::Identity& ErrDuplicateProviderTarget() { return kDuplicateProviderTarget.Get(); }
const errors::Identity& ErrDuplicateImporterAttachment() { return kDuplicateImporterAttachment.Get(); }
const errors::Identity& ErrCapabilityOnCrossCuttingSocket() { return kCapabilityOnCrossCutting.Get(); }
const errors::Identity& ErrInertFieldOnProviderSocket() { return kInertProviderField.Get(); }
const errors::Identity& ErrColonInProviderBindingCapability() { return kColonInProviderCapability.Get(); }
const errors::Identity& ErrGovernanceRoleInvalid() { return kGovernanceRoleInvalid.Get(); }
const errors::Identity& ErrDuplicateRegistryAlias() { return kDuplicateRegistryAlias.Get(); }
const errors::Identity& ErrAmbiguousRegistryAlias() { return kAmbiguousRegistryAlias.Get(); }

}  // namespace vorlane::workspaceconfig
