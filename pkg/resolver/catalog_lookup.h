#pragma once

// The catalog hooks the resolve stage hands to its rules, to the stage views and to the renderer:
// sixteen functions, any of which may be empty when the catalog does not offer it. A rule that
// needs an empty hook finds nothing.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/compiler/constraint/views.h"
#include "pkg/compactform/compactform.h"
#include "pkg/pluginpath/pluginpath.h"
#include "pkg/types/any.h"
#include "pkg/types/component.h"
#include "pkg/types/entitylock.h"
#include "pkg/types/manifest.h"
#include "pkg/types/plugin.h"
#include "pkg/types/recipe.h"
#include "platform/base/error.h"

namespace vorlane::resolver {

template <class T>
using Flagged = compiler::constraint::Flagged<T>;

// What the catalog resolved for one node's recipe; the catalog only passes it through.
struct NodeRecipeResolution {
  // The mapping value found for the node, as written.
  std::string Reference;
  bool Mapped = false;
  // The catalog holds a Recipe for Reference.
  bool Present = false;
  // The version-distinct type keys that made the lookup ambiguous.
  std::vector<std::string> AmbiguousKeys;
  // Identity keys of the Recipes implementing the node's type, sorted.
  std::vector<std::string> PinCandidates;
  bool PinCandidatesFromPinsAlone = false;
  // The type key that matched; empty for a name hit.
  std::string TypeKey;
  bool MappedByType = false;
  // The implements request of the node's type.
  std::string ResolvedType;
  friend bool operator==(const NodeRecipeResolution&, const NodeRecipeResolution&) = default;
};

// A Plugin entity the content cache holds, with the text the cache answers beside it.
struct CachedPlugin {
  types::Plugin Plugin;
  std::string Text;
  bool Found = false;
};

struct CatalogLookup {
  std::function<Flagged<types::Component>(const std::string& reference)> Component;
  std::function<Flagged<types::Feature>(const std::string& reference)> Feature;
  std::function<Flagged<types::Plugin>(const std::string& reference)> Plugin;
  // Plug-in coordinate to the directory its module is looked for in.
  std::function<std::map<std::string, pluginpath::ColocatedDir>()> PluginColocatedDirs;
  std::function<Result<CachedPlugin>(const std::string& reference)> PluginFromCache;
  std::function<Result<Flagged<types::Plugin>>(const std::string& name)> ProviderPlugin;
  std::function<Error(const std::string& capability, const std::string& uri)> ProviderBindingFault;
  // Library name to library, handed to schema compilation.
  std::function<compactform::Libraries()> SchemaLibraries;
  // A feature type's already compiled schema.
  std::function<Flagged<types::PlainMap>(const std::string& reference)> EffectiveSchema;
  std::function<Result<types::Plugin>(const std::string& format)> ParserPlugin;
  std::function<Flagged<types::Recipe>(const std::string& reference)> Recipe;
  std::function<Flagged<types::FeatureRecipe>(const std::string& reference)> FeatureRecipe;
  std::function<std::vector<compiler::constraint::HeldBackNote>(
      const std::string& reference, const std::string& pillar, const std::string& path)>
      HeldBackDetail;
  // A component type's extends ancestors, nearest first.
  std::function<Result<std::vector<std::string>>(const std::string& reference)> ComponentAncestry;
  std::function<resolver::NodeRecipeResolution(const types::Manifest* manifest, const std::string& nodeID,
                                               const std::string& componentType)>
      NodeRecipeResolution;
  std::function<Result<std::vector<types::LocalSourceDigest>>(const std::string& path)> LocalSourcePins;
};

// The Feature the catalog's Feature hook finds for the type; nothing without the hook or a hit.
std::optional<types::Feature> lookupFeature(const std::string& featureType, const CatalogLookup& catalog);

// The catalog's schema libraries; empty without the hook.
compactform::Libraries schemaLibrariesOf(const CatalogLookup& catalog);

}  // namespace vorlane::resolver
