#pragma once

// A Plugin entity's declarations in the records that travel with a resolved plug-in (the claim
// and the command mirror) and in the plug-in host's records (the inputs a module is validated
// against, and the surface the entity curates).
//
// The entity record holds its detect and commands lists as lists, so a list written empty reads
// as an absent one: an importer's detect list counts as declared only when it has a signature,
// and an empty commands list mirrors nothing.

#include <optional>
#include <vector>

#include "internal/wasm/crosscheck.h"
#include "internal/wasm/entityvalidation.h"
#include "pkg/pluginpath/forms.h"
#include "pkg/pluginpath/pluginpath.h"
#include "pkg/types/plugin.h"

namespace vorlane::resolver {

// Nothing when the entity declares no exports, a zero provider contract and no detect list.
std::optional<pluginpath::PluginContractClaim> PluginContractClaim(const types::Plugin& entity);
// Nothing for an entirely zero contract.
std::optional<pluginpath::ProviderContractClaim> pluginContractClaim(const types::PluginSpecProviderContract& contract);
// Nothing when the entity lists no command.
std::optional<std::vector<pluginpath::PluginCommandMirror>> PluginCommandsMirror(const types::Plugin& entity);
wasm::EntityInputs PluginEntityInputs(const types::Plugin& entity);
std::vector<wasm::PluginCLICommand> entityCommandMirror(const types::Plugin& entity);
wasm::EntityCuratedSurface ProjectCuratedSurface(const types::Plugin& entity);

// The entity's spec.runtime limits; nothing when it declares no runtime section.
std::optional<pluginpath::PluginRuntimeLimits> PluginRuntimeLimitsOf(const types::Plugin& entity);
// What an entity-backed lookup attaches to the module it resolves: the entity's coordinate, its
// claim, its command mirror and its runtime limits.
pluginpath::PluginEntityAnswer PluginEntityAnswerOf(const types::Plugin& entity);

}  // namespace vorlane::resolver
