#pragma once

// The records of a Release's dependency closure that other packages read (the lockfile first):
// entity members and their keys, the four library axes, the places that name a type, the Release
// documents read, the source artifacts, and the plug-in resolver's pin record. The closure is
// computed by ComputeClosure (compute.h); its conditions are in conditions.h.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::types {
struct Manifest;
}
namespace vorlane::yaml {
class Node;
}
namespace vorlane::os {
class Context;
}

namespace vorlane::closure {

// The seven entity kinds, in this order.
inline constexpr std::array<std::string_view, 7> kEntityKinds = {
    "aggregate", "component", "feature", "feature_recipe", "manifest", "plugin", "recipe"};
// The hint of the aggregate the Release itself names; read as "aggregate".
inline constexpr std::string_view kReleaseAggregateHint = "release_aggregate";

bool IsEntityKind(std::string_view text);
// "aggregate" for the Release's own aggregate hint, the hint itself when it is an entity kind,
// else the empty kind.
std::string EntityKindOf(std::string_view hint);
// The `kind:` of an entity kind's documents ("feature_recipe" → "FeatureRecipe"); empty for the
// empty kind and for any text that is no entity kind.
std::string_view DocumentKind(std::string_view kind);
// Whether a member of the given derived kind may be read as the wanted kind: a member whose
// hint names no kind may be read as any; otherwise only as exactly its own kind.
bool KindReadableAs(std::string_view kind, std::string_view wanted);

// The identity of a closure member or a lockfile row.
struct EntityKey {
  std::string Kind;
  std::string URI;

  // By URI, then kind, byte by byte.
  bool Less(const EntityKey& other) const;
  // The URI quoted with escapes, then " (kind)" when the kind is not empty.
  std::string Quoted() const;

  friend bool operator==(const EntityKey&, const EntityKey&) = default;
  friend bool operator<(const EntityKey& a, const EntityKey& b) { return a.Less(b); }
};

// One entity member of a closure.
struct ResolvedRef {
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::string ResolutionPath;  // "tier-0-embed" ... "tier-3-pull"
  std::vector<std::string> ReferencedFrom;
  std::string KindHint;

  std::string Kind() const { return EntityKindOf(KindHint); }
  EntityKey Key() const { return EntityKey{Kind(), URI}; }
  bool ReadableAs(std::string_view kind) const { return KindReadableAs(Kind(), kind); }
  friend bool operator==(const ResolvedRef&, const ResolvedRef&) = default;
};

// One consumer of a library: the consuming entity, document or library, and the entries it
// names, each "#" and the fragment of its reference.
struct LibraryConsumer {
  std::string ConsumerURI;
  std::vector<std::string> Fragments;
  friend bool operator==(const LibraryConsumer&, const LibraryConsumer&) = default;
};

// One library of one axis; unresolved while its version, digests and path are empty.
struct ResolvedLibrary {
  std::string URI;  // the library's name, without version
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::string ResolutionPath;
  std::vector<LibraryConsumer> Consumers;

  // URI ":" version, or the URI alone without a version.
  std::string Reference() const { return ResolvedVersion.empty() ? URI : URI + ":" + ResolvedVersion; }
  friend bool operator==(const ResolvedLibrary&, const ResolvedLibrary&) = default;
};

// Which document a place that names a type is in.
enum class InstanceDocument : uint8_t { kNone = 0, kAggregate = 1, kRelease = 2 };

// One place in the composition that names a component or feature type.
struct InstanceReference {
  std::string Path;       // the place's reference string, also in the named entity's ReferencedFrom
  std::string Name;       // the instance name; "<alias>.<slot>" for a connection attachment
  std::string Reference;  // the type reference written there
  std::string File;       // set by NameInstanceFiles
  bool Feature = false;   // a feature instance or a connection attachment
  InstanceDocument Document = InstanceDocument::kNone;
  friend bool operator==(const InstanceReference&, const InstanceReference&) = default;
};

// One sub-aggregate the root Aggregate includes: its key under spec.aggregates, and its type.
struct moduleInclusion {
  std::string name;
  std::string uri;
  friend bool operator==(const moduleInclusion&, const moduleInclusion&) = default;
};

// A Release file the resolution read: the Release first, then what it extends.
struct ReleaseDocument {
  std::string Path;
  std::string Digest;
  friend bool operator==(const ReleaseDocument&, const ReleaseDocument&) = default;
};

// One catalog entity that resolved to a source artifact.
struct SourceArtifactReference {
  std::string Entity;  // "recipe" or "feature_recipe"
  std::string URI;
  std::string Field;         // "spec.source"
  std::string RequestedRef;  // the authored ref (a git tag or branch); may be empty
  friend bool operator==(const SourceArtifactReference&, const SourceArtifactReference&) = default;
};

struct SourceArtifact {
  std::string Kind;
  std::string URL;
  std::string Chart;
  std::string ModuleSubdir;
  std::string PinnedVersion;
  std::vector<SourceArtifactReference> ReferencedBy;
  friend bool operator==(const SourceArtifact&, const SourceArtifact&) = default;
};

struct closurePrivate;
class Lookup;
struct SchemaConsumer;
struct TemplateConsumer;
struct SchemaBodies;
struct TemplateBodies;
struct LibraryAxis;

// The bodies of one library at its resolved version (augment.h): schema trees on the schema axis,
// template texts on the other three.
using LibraryBodyFunc = std::function<Result<SchemaBodies>(const ResolvedLibrary&)>;
using TemplateBodyFunc = std::function<Result<TemplateBodies>(const ResolvedLibrary&)>;

// The resolved dependency set of one Release, owned by the operation that computed it.
class Closure {
 public:
  std::vector<ResolvedRef> Entities;
  std::vector<ResolvedLibrary> SchemaLibraries;
  std::vector<ResolvedLibrary> MappingLibraries;
  std::vector<ResolvedLibrary> WorkloadLibraries;
  std::vector<ResolvedLibrary> ArtifactLibraries;
  std::vector<ResolvedRef> Plugins;
  std::vector<SourceArtifact> SourceArtifacts;
  std::vector<ReleaseDocument> ReleaseDocuments;
  std::vector<InstanceReference> Instances;  // in walk order

  // Sets the File of every Aggregate place to the Aggregate file and of every Release place to
  // the Release file (workspace-relative paths); other places are left alone.
  void NameInstanceFiles(std::string_view releaseFile, std::string_view aggregateFile);

  // Record the library references of one schema ($ref values into the schema axis), or of one
  // mapping value ("$import:" into the mapping axis), with the given consumer, and put the
  // closure into canonical order. Nothing is resolved: a library met for the first time has no
  // version, and a held one keeps its own. A malformed reference (E0106, E0295) is returned and
  // leaves the closure unchanged. (libraries.cpp)
  Error WalkSchemaRefs(const yaml::Node& schema, std::string_view consumerURI);
  Error WalkMappingImport(std::string_view value, std::string_view consumerURI);

  // Library discovery on one axis (discover.cpp): the consumers' references, each library
  // resolved at the version selected over all its consumers, then the bodies of every newly
  // resolved version walked in turn until none is new; then every library's consumers recounted
  // from the versions finally chosen. The axis's list is replaced and the closure left in
  // canonical order; an error is returned unchanged.
  Error DiscoverSchemaLibraries(const os::Context& ctx, Lookup& lookup, const std::vector<SchemaConsumer>& consumers,
                                const LibraryBodyFunc& bodies);
  Error DiscoverTemplateLibraries(const os::Context& ctx, const LibraryAxis& axis, Lookup& lookup,
                                  const std::vector<TemplateConsumer>& consumers, const TemplateBodyFunc& bodies);
  Error DiscoverMappingLibraries(const os::Context& ctx, Lookup& lookup, const std::vector<TemplateConsumer>& consumers,
                                 const TemplateBodyFunc& bodies);
  Error DiscoverWorkloadLibraries(const os::Context& ctx, Lookup& lookup,
                                  const std::vector<TemplateConsumer>& consumers, const TemplateBodyFunc& bodies);
  Error DiscoverArtifactLibraries(const os::Context& ctx, Lookup& lookup,
                                  const std::vector<TemplateConsumer>& consumers, const TemplateBodyFunc& bodies);

  friend bool operator==(const Closure&, const Closure&) = default;

 private:
  friend struct closurePrivate;
  // Read only by the sub-aggregate descent; never written to a lockfile.
  std::vector<moduleInclusion> modules;
  std::shared_ptr<const types::Manifest> manifest;
};

// Every member of Closure by name, in declaration order: each is either a verifiable axis or
// listed with its reason in kAxesWithoutVerifiableRefs (axes.cpp). Keep in step with the class.
inline constexpr std::array<std::string_view, 11> kClosureMembers = {
    "Entities",         "SchemaLibraries", "MappingLibraries", "WorkloadLibraries",
    "ArtifactLibraries", "Plugins",         "SourceArtifacts",  "ReleaseDocuments",
    "Instances",        "modules",         "manifest"};

// One library axis of the closure.
struct LibraryAxis {
  std::string_view Axis;            // the closure list's name, the axis's identity
  std::string_view Kind;            // the libraries' document kind
  std::string_view FragmentPrefix;  // how a reference's fragment into the axis begins
  std::string_view Label;           // the axis in messages
  std::vector<ResolvedLibrary> Closure::* List = nullptr;

  const std::vector<ResolvedLibrary>& Libraries(const Closure& c) const { return c.*List; }
  void SetLibraries(Closure& c, std::vector<ResolvedLibrary> libraries) const { c.*List = std::move(libraries); }

  // Whether the text has the shape of a reference into this axis; never fails.
  bool IsRef(std::string_view text) const;
  // The parts of a reference into this axis: invalid-library-ref (E0106) for a text of another
  // shape, an empty identity or an "@" in the identity; library-reference-whitespace (E0295) for
  // whitespace anywhere, which is tested before the text is split.
  struct RefParts {
    std::string Identity;
    std::string Version;   // empty when none was written
    std::string Fragment;  // the text after the first "#", prefix included
    friend bool operator==(const RefParts&, const RefParts&) = default;
  };
  Result<RefParts> ParseRef(std::string_view text) const;
};

// The four axes, in this order.
inline constexpr std::array<LibraryAxis, 4> kLibraryAxes = {{
    {"SchemaLibraries", "SchemaLibrary", "/schemas/", "schema-library", &Closure::SchemaLibraries},
    {"MappingLibraries", "MappingLibrary", "/mappings/", "mapping-library", &Closure::MappingLibraries},
    {"WorkloadLibraries", "WorkloadLibrary", "/workloads/", "workload-library", &Closure::WorkloadLibraries},
    {"ArtifactLibraries", "ArtifactLibrary", "/artifacts/", "artifact-library", &Closure::ArtifactLibraries},
}};

// The axis of that name; a name the table lacks is a programming fault and stops the program.
const LibraryAxis& LibraryAxisNamed(std::string_view name);

// The origins sorted, the first three kept and "..." added when there are more, joined by ", ".
std::string ReferencedFromPreview(const std::vector<std::string>& origins);

// One member a signature or a withdrawal marker can be attached to.
struct VerifiableRef {
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::string ResolutionPath;
  std::string KindHint;  // empty for library members
  friend bool operator==(const VerifiableRef&, const VerifiableRef&) = default;
};

struct VerifiableAxis {
  std::string Axis;  // the closure list's name
  std::string Kind;  // the library axis's Kind; empty for the entity and plug-in axes
  std::vector<VerifiableRef> Refs;
  friend bool operator==(const VerifiableAxis&, const VerifiableAxis&) = default;
};

// Always six axes: "Entities", the four library axes in table order, "Plugins"; members in the
// closure's order.
std::vector<VerifiableAxis> VerifiableAxes(const Closure& c);

// The closure members that are not verifiable axes, each with why.
extern const std::array<std::pair<std::string_view, std::string_view>, 5> kAxesWithoutVerifiableRefs;

// The plug-in resolver's pin record, by plug-in reference.
struct PinMaps {
  std::map<std::string, std::string> Pins;           // digest
  std::map<std::string, std::string> PinVersions;    // version of the cached slot to read
  std::map<std::string, std::string> BundleDigests;  // signature bundle digest
  std::string RecordedIn;                            // the record the pins come from
  std::string Release;
  std::string HeldTo;  // what a plug-in's content is held to, in words
  friend bool operator==(const PinMaps&, const PinMaps&) = default;
};

}  // namespace vorlane::closure
