#pragma once

// Governance and linter plug-ins that a pull placed in the workspace's content cache: the Plugin
// entity and the module digest its cached manifest reports are held to the digest recorded as
// trusted, and the module is read through the module resolver pinned to that digest. VerdictLookup
// tries an entity-backed lookup first and turns to the cache only when the first found nothing.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pkg/closure/closure.h"
#include "pkg/pluginpath/pluginpath.h"
#include "pkg/resolver/catalog_lookup.h"
#include "platform/base/error.h"

namespace vorlane::resolver {

struct VerdictPluginTrust {
  // Pins (coordinate to trusted digest), BundleDigests, RecordedIn and Release are read;
  // PinVersions and HeldTo are not.
  closure::PinMaps PinMaps;
  // A hold on plug-ins the trust record does not account for; may be empty.
  std::function<Error(std::string_view reference, std::string_view coordinate)> HoldUnrecorded;
};

// The cache-backed Plugin lookup: the entity, and in Text the module digest its cached manifest
// reports.
using CachedPluginLookup = std::function<Result<CachedPlugin>(const std::string& reference)>;

// The plug-in named by reference, from the content cache; its URI is the entity's coordinate, its
// version the entity's, with the entity's contract and runtime limits and no mirrored commands.
// A carried core module must resolve from the program itself. Reads nothing before the trust
// holds; writes nothing.
Result<pluginpath::ResolvedPlugin> ResolveVerdictPluginFromCache(
    const std::map<std::string, pluginpath::ColocatedDir>& colocatedDirs, std::string_view workspaceRoot,
    std::string_view cacheDir, const CachedPluginLookup& cached, std::string_view reference,
    const VerdictPluginTrust& trust);

// Asks primary; only when it fails with plugin-entity-not-found (E0145), plugin-artifact-not-found
// (E0306) or fetch-not-found (E0137) asks fallback and gives its answer.
pluginpath::Lookup VerdictLookup(pluginpath::Lookup primary, pluginpath::Lookup fallback);

}  // namespace vorlane::resolver
