#pragma once

// The state of one closure computation, private to the package: every entity reference with the
// places it was met, the library uses per axis, the places that name a type and the included
// modules; then their resolutions. One walkState lives for one ComputeClosure call, one call of a
// closure's own library walk, or one sub-aggregate walk, on the caller's thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/closure/closure.h"
#include "pkg/closure/lookup.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/manifest.h"
#include "pkg/types/release.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/yaml/node.h"

namespace vorlane::closure {

// The reference string of the transform governance plug-ins of the workspace configuration.
inline constexpr std::string_view kGovernanceSite = ".vorlane-config.yaml.plugins.governance";

// One entity reference while the walk and the resolution are in progress.
struct pendingRef {
  std::set<std::string> referencedFrom;
  std::optional<Resolution> resolution;
  std::string kindHint;
  bool pinnedSocket = false;  // resolve through the pinned-socket path

  // Asks the lookup for the reference under request; a fault comes back as an
  // UnresolvedEntityError. The answer is not kept.
  Result<Resolution> resolve(const os::Context& ctx, Lookup& lookup, std::string_view request) const;
};

// A library's consumer: its kind (empty from the closure's own walks) and its URI.
struct consumerIdentity {
  std::string Kind;
  std::string URI;
  friend auto operator<=>(const consumerIdentity&, const consumerIdentity&) = default;
};

// One library while a walk is in progress.
struct pendingLibrary {
  std::map<consumerIdentity, std::string> versionByConsumer;  // empty text: any version
  std::map<consumerIdentity, std::set<std::string>> fragmentsByCons;
  std::optional<LibraryResolution> resolution;  // absent until resolved or held

  ResolvedLibrary toResolvedLibrary(std::string_view name) const;
};

// The package's access to the closure's private members.
struct closurePrivate {
  static std::vector<moduleInclusion>& modules(Closure& c) { return c.modules; }
  static const std::vector<moduleInclusion>& modules(const Closure& c) { return c.modules; }
  static std::shared_ptr<const types::Manifest>& manifest(Closure& c) { return c.manifest; }
  static const types::Manifest* manifest(const Closure& c) { return c.manifest.get(); }
};

struct walkState {
  std::map<EntityKey, pendingRef> entities;                       // in key order
  std::map<std::string, std::map<std::string, pendingLibrary>> libs;  // axis name, then library name
  std::vector<InstanceReference> instances;
  std::vector<moduleInclusion> modules;
  std::shared_ptr<const types::Manifest> manifest;

  // An empty entity map and one empty library map per axis.
  walkState();

  // --- the release walk (walk.cpp); it cannot fail ---
  void walk(const types::Release* release, const types::Manifest* manifest,
            const types::NormalizedAggregate& aggregate, const workspaceconfig::Config& config);
  pendingRef& addEntityKind(std::string_view reference, std::string_view site, std::string_view kind);
  void walkAggregate(const types::Aggregate* aggregate, std::string_view label);
  void walkComponentInstanceFeatures(const types::ComponentInstance& c, std::string_view path);
  void walkManifest(const types::Manifest* manifest);
  void walkMapping(const types::MappingTier& tier, std::string_view section, std::string_view keyKind,
                   std::string_view valueKind);
  void walkReleaseAttachments(const types::Release& release);
  void addBoundaryFeatures(const types::OrderedMap<types::BoundaryFeature>& features, std::string_view path);
  void walkWorkspacePlugins(const workspaceconfig::Config& config);
  void addInstance(std::string site, std::string name, std::string reference, bool feature, InstanceDocument doc);
  // A feature instance or connection attachment of a non-empty type.
  void addFeature(std::string_view type, std::string site, std::string name, InstanceDocument doc);

  // --- library references (libraries.cpp) ---
  Error walkSchemaRefsInto(const yaml::Node& schema, std::string_view consumerKind, std::string_view consumerURI);
  Error recordSchemaRef(std::string_view reference, std::string_view consumerKind, std::string_view consumerURI);
  Error walkImportInto(std::string_view value, std::string_view consumerKind, std::string_view consumerURI,
                       const LibraryAxis& axis);
  Error walkImportRef(std::string_view reference, std::string_view consumerKind, std::string_view consumerURI,
                      const LibraryAxis& axis);
  void addLibrary(std::string_view name, std::string_view version, std::string_view consumerKind,
                  std::string_view consumerURI, const LibraryAxis& axis, std::string_view fragment);
  void seedLibs(const std::vector<ResolvedLibrary>& held, const LibraryAxis& axis);
  std::vector<ResolvedLibrary> materialiseLibs(const LibraryAxis& axis) const;
  // One version per pending library of the axis, in name order, each requested through the
  // lookup unless held at that version already (selection.cpp).
  Error resolveLibraries(const os::Context& ctx, Lookup& lookup, const LibraryAxis& axis);

  // --- resolution (resolve.cpp) ---
  Error resolveAll(const os::Context& ctx, Lookup& lookup);
  Error resolveEntities(const os::Context& ctx, Lookup& lookup);
  Result<std::vector<EntityKey>> resolveAllButInstanceTypes(const os::Context& ctx, Lookup& lookup);
  Error resolveKeys(const os::Context& ctx, Lookup& lookup, const std::vector<EntityKey>& keys,
                    const std::map<EntityKey, std::string>* selection);
  std::vector<EntityKey> sortedEntityKeys() const;
  std::vector<ResolvedRef> resolvedRefs() const;
  Result<std::map<EntityKey, std::string>> selectInstanceVersions(const os::Context& ctx, Lookup& lookup,
                                                                  const types::Manifest* manifest,
                                                                  const std::vector<InstanceReference>& instances,
                                                                  const std::vector<ResolvedRef>& resolved) const;

  // --- the record (canonical.cpp) ---
  Closure materialise() const;
};

// The not-found error of a reference: a malformed pin in the request as a VersionPinError placed
// at "referenced from " and the preview; else the lookup's pin error, or unresolvable-uri (E0114),
// wrapped with the request and the preview.
Error entityNotFound(std::string_view request, std::string_view preview, const Error& pinError);
std::string referencedFromPreview(const std::set<std::string>& sites);

// --- library version selection (selection.cpp) ---

// What one library asks of the lookup: the selected version (empty when no consumer names one),
// the request text, and whether a request is needed at all (not when held at that version).
struct libraryRequestText {
  std::string version;
  std::string request;
  bool needed = false;
};
Result<libraryRequestText> libraryRequest(std::string_view name, const pendingLibrary& lib);
// Minimal version selection over consumer labels and the versions they ask for; empty when none
// asks for one; version-selection-conflict (E0107) across majors.
Result<std::string> selectMVSVersion(std::string_view name, const std::map<std::string, std::string>& byLabel);
std::string_view majorComponent(std::string_view version);
// Negative, zero or positive as a is lower than, equal to or higher than b.
int compareSemver(std::string_view a, std::string_view b);
bool preferSpelling(std::string_view candidate, std::string_view chosen);
std::string formatConsumerConflicts(const std::map<std::string, std::string>& seen);
Error libraryNotFound(std::string_view name, std::string_view request, const Error& pinError);

// Sorts one library's consumers by URI and each consumer's fragments.
void sortLibrary(ResolvedLibrary& library);
// Puts every list of the closure into the one canonical order (canonical.cpp).
void canonicaliseClosure(Closure& c);

}  // namespace vorlane::closure
