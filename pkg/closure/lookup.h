#pragma once

// What the closure needs of the tiered resolution of catalog, cache and registry: the Lookup
// interface and its optional capabilities.
//
// A capability is a one-method abstract class that a lookup also derives from; the closure tests
// for it with dynamic_cast on the lookup it was handed, and a lookup without it is served by the
// closure's own fallback (or by none, as each capability says).

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/closure/closure.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/manifest.h"
#include "pkg/types/plugin.h"
#include "pkg/types/recipe.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::closure {

// One tier's answer for one reference. NotFound is an answer, not an error.
struct Resolution {
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::string ResolutionPath;  // "tier-0-embed", "tier-1-catalog", "tier-2-cache", "tier-3-pull", "external"
  bool NotFound = false;
  Error UnsatisfiedPin;  // why a recorded pin could not be honoured
};

struct LibraryResolution : Resolution {
  std::set<std::string> Entries;  // the entry names the library holds
};

class Lookup {
 public:
  virtual ~Lookup() = default;
  virtual Result<Resolution> ResolveAggregate(const os::Context& ctx, std::string_view reference) = 0;
  virtual Result<Resolution> ResolveCatalogEntity(const os::Context& ctx, std::string_view reference,
                                                  std::string_view kindHint) = 0;
  // request: the library's name, or its name, ":" and the selected version.
  virtual Result<LibraryResolution> ResolveLibrary(const os::Context& ctx, const LibraryAxis& axis,
                                                   std::string_view request) = 0;
  // artifact: the plug-in type, "/" and the plug-in name.
  virtual Result<Resolution> ResolvePlugin(const os::Context& ctx, std::string_view artifact,
                                           std::string_view version) = 0;
};

// A pin error that names the identities the lookup held for the name it could not satisfy; the
// catalog's unsatisfied-floor error is one.
class HeldIdentitiesError {
 public:
  virtual ~HeldIdentitiesError() = default;
  virtual const std::vector<std::string>& HeldIdentities() const = 0;
};

// Runs probe once against a lookup that records the registry reads it would make, then performs
// those reads ahead of the real resolutions.
class RegistryPrefetcher {
 public:
  virtual ~RegistryPrefetcher() = default;
  virtual void PrefetchRegistryReads(const os::Context& ctx, const std::function<void(Lookup&)>& probe) = 0;
};

// The versions the Manifest's instances settle: a key (kind "component" or "feature", the type
// reference) to that reference at the chosen version.
class InstanceVersionSelector {
 public:
  virtual ~InstanceVersionSelector() = default;
  virtual Result<std::map<EntityKey, std::string>> SelectInstanceVersions(
      const os::Context& ctx, const types::Manifest& manifest, const std::vector<InstanceReference>& instances,
      const std::vector<ResolvedRef>& resolved) = 0;
};

// A plug-in entity named by a transform socket of the workspace configuration.
class PinnedSocketEntityResolver {
 public:
  virtual ~PinnedSocketEntityResolver() = default;
  virtual Result<Resolution> ResolvePinnedSocketEntity(const os::Context& ctx, std::string_view reference) = 0;
};

class RecipeLoader {
 public:
  virtual ~RecipeLoader() = default;
  virtual Result<types::FeatureRecipe> LoadFeatureRecipe(std::string_view reference) = 0;
  virtual Result<types::Plugin> LoadPlugin(std::string_view reference) = 0;
  virtual Result<types::Recipe> LoadRecipe(std::string_view reference) = 0;
};

class RecipeLoaderSource {
 public:
  virtual ~RecipeLoaderSource() = default;
  // Null when the lookup holds no loader after all.
  virtual std::shared_ptr<RecipeLoader> ClosureRecipeLoader() = 0;
};

class AggregateLoader {
 public:
  virtual ~AggregateLoader() = default;
  virtual Result<types::Aggregate> LoadAggregate(std::string_view uri, std::string_view version,
                                                 std::string_view digest) = 0;
};

// The lookup's recipe loader; catalog-cannot-load-recipe-bodies (E0109) when the lookup has none.
Result<std::shared_ptr<RecipeLoader>> RequireRecipeLoader(Lookup& lookup);

// Through the lookup's own pinned-socket resolver when it has one, else as a catalog entity of
// kind "plugin".
Result<Resolution> ResolvePinnedSocketEntity(const os::Context& ctx, Lookup& lookup, std::string_view reference);

}  // namespace vorlane::closure
