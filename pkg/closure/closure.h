#pragma once

// The records of a Release's dependency closure that other packages read (the lockfile first):
// entity members and their keys, the four library axes, the Release documents read, the source
// artifacts, and the plug-in resolver's pin record.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
  friend bool operator==(const ResolvedRef&, const ResolvedRef&) = default;
};

// One library the closure resolved on an axis.
struct ResolvedLibrary {
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::string ResolutionPath;
  friend bool operator==(const ResolvedLibrary&, const ResolvedLibrary&) = default;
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

struct Closure {
  std::vector<ResolvedRef> Entities;
  std::vector<ResolvedLibrary> SchemaLibraries;
  std::vector<ResolvedLibrary> MappingLibraries;
  std::vector<ResolvedLibrary> WorkloadLibraries;
  std::vector<ResolvedLibrary> ArtifactLibraries;
  std::vector<ResolvedRef> Plugins;
  std::vector<SourceArtifact> SourceArtifacts;
  std::vector<ReleaseDocument> ReleaseDocuments;
  friend bool operator==(const Closure&, const Closure&) = default;
};

// One library axis of the closure.
struct LibraryAxis {
  std::string_view Axis;            // the closure list's name, the axis's identity
  std::string_view Kind;            // the libraries' document kind
  std::string_view FragmentPrefix;  // how a reference's fragment into the axis begins
  std::string_view Label;           // the axis in messages
  std::vector<ResolvedLibrary> Closure::* List = nullptr;

  const std::vector<ResolvedLibrary>& Libraries(const Closure& c) const { return c.*List; }
  void SetLibraries(Closure& c, std::vector<ResolvedLibrary> libraries) const { c.*List = std::move(libraries); }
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
