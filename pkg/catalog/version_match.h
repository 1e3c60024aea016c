#pragma once

// The one version decision under every reference lookup: which held value a bare name, an exact
// pin or a caret pin selects among the values held under that name, optionally narrowed by a
// filter over version texts. Pure: it reads what it is given, never writes, and its result does
// not depend on the order in which the held values are visited.
//
// Held values are any range of (key, value) pairs (a map, or a list of pairs); keys are returned
// unchanged and never parsed, and break ties: at equal rank the smaller key wins.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/types/reference.h"
#include "platform/base/error.h"
#include "platform/semver/semver.h"

namespace vorlane::types {
struct Component;
struct Feature;
struct Aggregate;
struct Plugin;
struct Recipe;
struct FeatureRecipe;
struct SchemaLibrary;
struct MappingLibrary;
struct WorkloadLibrary;
struct ArtifactLibrary;
}  // namespace vorlane::types

namespace vorlane::catalog {

// A held value's name and version text (possibly empty), as its accessor reads them.
struct HeldIdentity {
  std::string Name;
  std::string Version;
};

// Which version texts a selection may choose; an empty function admits every one.
using VersionFilter = std::function<bool(std::string_view version)>;

// The outcome of a selection: the selected key, or why nothing was selected (no error: the name
// is not held).
struct Selection {
  std::string Key;
  bool Found = false;
  Error Err;
};

// One held value carrying the reference's name.
struct versionCandidate {
  std::string key;
  std::string raw;                        // the version text as held
  std::optional<semver::Version> parsed;  // its lenient parse; absent when empty or unparsable
};

versionCandidate makeVersionCandidate(std::string key, std::string raw);

// Whether a ranks above b: any parsed version above any unparsed one; parsed ones by precedence
// (build metadata ignored); at equal rank (and among unparsed ones) the smaller key.
bool higherCandidate(const versionCandidate& a, const versionCandidate& b);

// Whether a caret pin admits a version: it names no pre-release, and the pin's one comparison holds.
bool caretAdmits(const semver::Constraints& pin, const semver::Version& v);

// The selection over candidates already narrowed to the pin's name.
Selection selectAmongCandidates(std::vector<versionCandidate> candidates, const types::VersionPin& pin,
                                const VersionFilter& filter);

// The held values carrying the name, each asked for its identity once.
template <class Held, class Identity>
std::vector<versionCandidate> collectVersionCandidates(const Held& held, std::string_view name,
                                                       const Identity& identity) {
  std::vector<versionCandidate> out;
  for (const auto& entry : held) {
    HeldIdentity id = identity(entry.second);
    if (id.Name == name) out.push_back(makeVersionCandidate(std::string(entry.first), std::move(id.Version)));
  }
  return out;
}

template <class Held, class Identity>
Selection selectEntityVersionWhere(const Held& held, std::string_view reference, const Identity& identity,
                                   const VersionFilter& filter) {
  types::VersionPin pin = types::ParseVersionPin(reference);
  return selectAmongCandidates(collectVersionCandidates(held, pin.Base(), identity), pin, filter);
}

template <class Held, class Identity>
Selection selectEntityVersion(const Held& held, std::string_view reference, const Identity& identity) {
  return selectEntityVersionWhere(held, reference, identity, VersionFilter());
}

// ---- capability-scoped selection ----

// A recipe's or feature recipe's capability as written (it may carry a pin), name and version.
struct RecipeIdentity {
  std::string Capability;
  std::string Name;
  std::string Version;
};

RecipeIdentity recipeVersionMeta(const types::Recipe& r);
RecipeIdentity featureRecipeVersionMeta(const types::FeatureRecipe& r);

namespace detail {

// A held recipe seen through its identity, by key.
struct scopedRecipe {
  std::string key;
  RecipeIdentity id;
};
Selection selectScoped(std::vector<scopedRecipe> held, std::string_view reference);

}  // namespace detail

// The recipe a reference means: the reference itself when it is a key; else the selection inside
// the capability written ahead of its first "/"; else the selection inside every capability at
// once, taken only when exactly one capability selects something.
template <class Held, class Accessor>
Selection selectCapabilityScopedVersion(const Held& held, std::string_view reference, const Accessor& accessor) {
  std::vector<detail::scopedRecipe> seen;
  for (const auto& entry : held) {
    if (std::string_view(entry.first) == reference) return {std::string(reference), true, {}};
    seen.push_back({std::string(entry.first), accessor(entry.second)});
  }
  return detail::selectScoped(std::move(seen), reference);
}

// ---- the instances' accessors ----

HeldIdentity componentMeta(const types::Component& c);
HeldIdentity featureMeta(const types::Feature& f);
HeldIdentity aggregateMeta(const types::Aggregate& a);
// The plug-in's coordinate (type, "/", name) and version.
HeldIdentity pluginMeta(const types::Plugin& p);
// The plug-in's bare name and version, for maps already narrowed to one capability or format.
HeldIdentity pluginNameMeta(const types::Plugin& p);
HeldIdentity schemaLibraryMeta(const types::SchemaLibrary& l);
HeldIdentity mappingLibraryMeta(const types::MappingLibrary& l);
HeldIdentity workloadLibraryMeta(const types::WorkloadLibrary& l);
HeldIdentity artifactLibraryMeta(const types::ArtifactLibrary& l);

// An indexed component or feature document.
struct indexedDocument {
  std::string path;
  std::string name;
  std::string version;
};
HeldIdentity indexedDocumentMeta(const indexedDocument& d);

// Version texts held under "name:version" (the bare name for an empty version): each text is a
// version of the one name being selected.
struct versionTextMeta {
  std::string name;
  HeldIdentity operator()(const std::string& version) const { return {name, version}; }
};
// The table of version texts for one name, keyed as above.
std::map<std::string, std::string, std::less<>> versionTextTable(std::string_view name,
                                                                 const std::vector<std::string>& versions);

}  // namespace vorlane::catalog
