#pragma once

// The catalog's registry puller consults a retraction screen while it selects versions; the
// screen is implemented elsewhere (the local registry index), so only the interface lives here.
// The repository layout below a registry prefix is the catalog's too.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/catalog/version_match.h"
#include "pkg/recipepin/recipepin.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/component.h"
#include "pkg/types/importable.h"
#include "pkg/types/manifest.h"
#include "pkg/types/plugin.h"
#include "pkg/types/recipe.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/workload.h"
#include "pkg/validator/merger/merger.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::catalog {

// The repository path of an entity below the registry prefix; scope and name lower-cased.
// Plug-ins (and their modules) sit under their type, recipes under their provider without its
// version; every other kind under the kind alone, the scope ignored.
std::string OCILocation(std::string_view kind, std::string_view scope, std::string_view name);

// A version that selection passed over, with the marker's reason (may be empty).
struct VersionExclusion {
  std::string Version;
  std::string Reason;
  friend bool operator==(const VersionExclusion&, const VersionExclusion&) = default;
};

class RetractionScreen {
 public:
  virtual ~RetractionScreen();
  // An explicitly named version is resolved whatever its state; the screen may only tell.
  virtual void ReportPinned(std::string_view reference, std::string_view version) = 0;
  virtual void ReportSelection(std::string_view reference, std::string_view chosen,
                               const std::vector<VersionExclusion>& exclusions) = 0;
  // The versions kept, in their given order, and what was passed over.
  virtual std::pair<std::vector<std::string>, std::vector<VersionExclusion>> ScreenVersions(
      std::string_view reference, const std::vector<std::string>& versions) = 0;
};

// ---- the catalog record ----

// A container several catalog records may hold at once: copying the handle shares the container,
// as the catalog views the lazy lookup builds share the maps of what it indexed. A handle made
// fresh holds a new, empty container.
template <class C>
class Shared {
 public:
  Shared() : p_(std::make_shared<C>()) {}
  C& operator*() const { return *p_; }
  C* operator->() const { return p_.get(); }
  // Whether two handles hold the same container.
  bool SameAs(const Shared& other) const { return p_ == other.p_; }

 private:
  std::shared_ptr<C> p_;
};

template <class V>
using KeyedMap = std::map<std::string, V, std::less<>>;
template <class V>
using SharedMap = Shared<KeyedMap<V>>;

// An entity hidden by first-win precedence between catalog directories.
struct ShadowedEntity {
  std::string Kind;
  std::string Identity;  // the loser's key within its kind
  std::string WinnerDir;
  std::string WinnerPath;
  std::string ShadowedDir;
  std::string ShadowedPath;
  friend bool operator==(const ShadowedEntity&, const ShadowedEntity&) = default;
};

// A catalog file the tolerant load passed over, with what its header declares (empty when its
// bytes do not decode or were not read) and why it was skipped.
struct SkippedEntity {
  std::string Path;
  std::string Kind;
  std::string Name;
  std::string Version;
  std::string Capability;
  Error Err;
  // Whether the file was skipped for declaring a kind a catalog does not hold.
  bool KindNotHeld() const;
};

SkippedEntity newSkippedEntity(std::string path, const Bytes* bytes, Error err);

// Where an entity of a catalog view came from: the document it was read from, or the cache slot
// (with the layout document the slot holds).
struct entityOrigin {
  std::string source;
  std::string slot;
  std::string layoutDocument;
};

// An importer plug-in the program carries, with the recorded digest of its published module.
struct carriedImporter {
  types::Plugin plugin;
  std::string digest;
};

// The entity.lock bytes a pull is about to write, by entity document path; an empty value means
// the entity will have no lock. Held by the caller's handle, not copied.
using UnwrittenLocks = SharedMap<Bytes>;

// The eager catalog: the entities of an ordered list of catalog directories, per kind by key.
// Built on one task and read afterwards; it carries no lock. A copy shares every map with its
// original. The lower-case fields are the package's own: the loader and the lazy lookup fill them,
// other packages read them through the catalog's operations.
struct Catalog {
  SharedMap<types::Component> Components;
  SharedMap<types::Feature> Features;
  SharedMap<types::Recipe> Recipes;
  SharedMap<types::FeatureRecipe> FeatureRecipes;
  SharedMap<types::Aggregate> Aggregates;
  SharedMap<types::SchemaLibrary> SchemaLibraryVersions;
  SharedMap<types::MappingLibrary> MappingLibraryVersions;
  SharedMap<types::WorkloadLibrary> WorkloadLibraryVersions;
  SharedMap<types::ArtifactLibrary> ArtifactLibraryVersions;
  SharedMap<types::Plugin> Plugins;
  SharedMap<std::string> componentSources;  // key to authored file
  SharedMap<std::string> featureSources;
  SharedMap<std::string> pluginSources;
  SharedMap<std::string> pluginRoots;  // key to the read-scope root of the plug-in's directory
  SharedMap<std::string> aggregateSources;
  std::string workspaceRoot;
  std::vector<std::string> pillarLintWarnings;
  std::vector<std::string> narrowingWarnings;
  SharedMap<validator::merger::Schema> effectiveSchemas;  // key to the merged extends chain
  SharedMap<Bytes> entityBytes;                           // identity to authored bytes
  SharedMap<std::string> pathByIdentity;                  // identity to authored file: the claims
  Shared<recipepin::Lookup> recordedPins;                 // recipe file to its non-empty pins
  SharedMap<entityOrigin> origins;                        // lazy-lookup views only
  UnwrittenLocks unwrittenLocks;                          // lazy-lookup views only
  std::vector<ShadowedEntity> Shadows;
  bool resolveEmbeddedProviders = false;
  bool recipeSetsFromPinsAlone = false;  // lazy-lookup views only
  SharedMap<carriedImporter> carriedImporters;
  Shared<std::set<std::string, std::less<>>> importersWithoutModule;

  // The pillar-overlap warnings, then the warnings of extends narrowing.
  std::vector<std::string> LintWarnings() const;

  // The entity key a reference selects in each kind's map, or why none: not held (no error), a
  // malformed pin (its VersionPinError) or a well-formed pin nothing matches (E0103).
  Selection resolveComponentKey(std::string_view reference) const;
  Selection resolveFeatureKey(std::string_view reference) const;
  Selection resolveAggregateKey(std::string_view reference) const;
  // The reference's name part is the plug-in type, "/" and the name.
  Selection resolvePluginKey(std::string_view reference) const;

  // The key of an entity of the kind by reference; kinds without a resolver take the reference
  // literally. Failures of selection are not found.
  std::pair<std::string, bool> indexKeyFor(std::string_view kind, std::string_view reference) const;
  // The authored bytes of an entity of the kind by reference.
  std::pair<Bytes, bool> EntityBytes(std::string_view kind, std::string_view reference) const;

  // A catalog sharing every map with this one but Components, which keeps only the Components not
  // authored in a document the predicate picks. Components read from a cache slot, or whose
  // document is not recorded, are always kept.
  Catalog WithoutComponentsAuthoredIn(const std::function<bool(std::string_view path)>& authoredIn) const;

  // The document a Component of the key was authored in, when it has one.
  std::pair<std::string, bool> componentDocument(std::string_view key) const;
};

// ---- keys ----

// The name, and ":" and the version when there is one: web:1.2.0, or web.
std::string entityIndexKey(std::string_view name, std::string_view version);
// The capability's scope (before its last ":"), "/" and the entity key; the entity key alone for
// an empty scope: helm/web-chart:1.0.0.
std::string recipeIdentityKey(std::string_view capability, std::string_view name, std::string_view version);
// The plug-in's coordinate and ":" and its version when there is one; a missing plug-in type
// leaves the leading "/".
std::string pluginKey(const types::Plugin& p);
// The kind, ":" and the key: Component:web:1.2.0.
std::string entityBytesKey(std::string_view kind, std::string_view key);

}  // namespace vorlane::catalog
