#include "pkg/catalog/version_match.h"

#include <algorithm>

#include "pkg/catalog/conditions.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/component.h"
#include "pkg/types/importable.h"
#include "pkg/types/manifest.h"
#include "pkg/types/plugin.h"
#include "pkg/types/recipe.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/workload.h"

namespace vorlane::catalog {

versionCandidate makeVersionCandidate(std::string key, std::string raw) {
  versionCandidate out{std::move(key), std::move(raw), std::nullopt};
  if (!out.raw.empty()) {
    if (auto v = semver::Version::Parse(out.raw)) out.parsed = std::move(*v);
  }
  return out;
}

bool higherCandidate(const versionCandidate& a, const versionCandidate& b) {
  if (a.parsed.has_value() != b.parsed.has_value()) return a.parsed.has_value();
  if (a.parsed) {
    if (int c = a.parsed->Compare(*b.parsed); c != 0) return c > 0;
  }
  return a.key < b.key;
}

bool caretAdmits(const semver::Constraints& pin, const semver::Version& v) {
  return v.Prerelease().empty() && pin.Check(v);
}

namespace {

bool isStable(const versionCandidate& c) { return c.parsed && c.parsed->Prerelease().empty(); }

}  // namespace

Selection selectAmongCandidates(std::vector<versionCandidate> candidates, const types::VersionPin& pin,
                                const VersionFilter& filter) {
  if (candidates.empty()) return {};
  // Visited in key order, a later candidate replacing the best only when strictly higher: the
  // result is the same whatever order the held values came in.
  std::sort(candidates.begin(), candidates.end(),
            [](const versionCandidate& a, const versionCandidate& b) { return a.key < b.key; });
  const bool caret = pin.Pinned && !pin.PinText.empty() && pin.PinText.front() == '^';
  const bool exact = pin.Pinned && !caret;
  auto matches = [&](const versionCandidate& c) {
    if (caret) return c.parsed && pin.CaretRange && caretAdmits(*pin.CaretRange, *c.parsed);
    if (exact) return c.raw == pin.PinText;
    return isStable(c);
  };
  auto admitted = [&](const versionCandidate& c) { return !filter || filter(c.raw); };

  const versionCandidate* best = nullptr;
  bool matched = false;
  for (const versionCandidate& c : candidates) {
    if (!matches(c)) continue;
    matched = true;
    if (admitted(c) && (!best || higherCandidate(c, *best))) best = &c;
  }
  if (best) return {best->key, true, {}};
  if (matched) return {"", false, ErrConflictingVersionConstraints()};
  if (pin.Pinned) return {"", false, pin.Err ? pin.Err->AsError() : Error(ErrUnsatisfiableEntityVersion())};
  // A bare name and no stable version: the highest of all, prereleases and unparsable texts too.
  for (const versionCandidate& c : candidates) {
    if (admitted(c) && (!best || higherCandidate(c, *best))) best = &c;
  }
  if (best) return {best->key, true, {}};
  return {"", false, ErrConflictingVersionConstraints()};
}

namespace detail {

namespace {

std::string bareCapability(const std::string& capability) { return types::SplitVersionedURI(capability).Before; }

Selection selectInGroup(const std::vector<const scopedRecipe*>& group, std::string_view reference) {
  types::VersionPin pin = types::ParseVersionPin(reference);
  std::vector<versionCandidate> candidates;
  for (const scopedRecipe* r : group) {
    if (r->id.Name == pin.Base()) candidates.push_back(makeVersionCandidate(r->key, r->id.Version));
  }
  return selectAmongCandidates(std::move(candidates), pin, VersionFilter());
}

}  // namespace

Selection selectScoped(std::vector<scopedRecipe> held, std::string_view reference) {
  if (size_t slash = reference.find('/'); slash != std::string_view::npos) {
    std::string_view scope = reference.substr(0, slash);
    std::vector<const scopedRecipe*> inScope;
    for (const scopedRecipe& r : held) {
      if (bareCapability(r.id.Capability) == scope) inScope.push_back(&r);
    }
    Selection s = selectInGroup(inScope, reference.substr(slash + 1));
    // A constraint that fails inside the named capability is never retried elsewhere.
    if (s.Found || s.Err) return s;
  }
  std::map<std::string, std::vector<const scopedRecipe*>> groups;  // ascending byte order
  for (const scopedRecipe& r : held) groups[bareCapability(r.id.Capability)].push_back(&r);
  Selection one;
  int selected = 0;
  Error firstErr;
  for (const auto& [capability, group] : groups) {
    Selection s = selectInGroup(group, reference);
    if (s.Found) {
      selected++;
      one = std::move(s);
    } else if (s.Err && !firstErr) {
      firstErr = s.Err;
    }
  }
  if (selected == 1) return one;
  if (selected == 0) return {"", false, firstErr};
  return {};  // an ambiguous unscoped reference is a plain miss
}

}  // namespace detail

RecipeIdentity recipeVersionMeta(const types::Recipe& r) {
  return {r.Spec.Capability, r.Metadata.Name, r.Metadata.Version};
}
RecipeIdentity featureRecipeVersionMeta(const types::FeatureRecipe& r) {
  return {r.Spec.Capability, r.Metadata.Name, r.Metadata.Version};
}

HeldIdentity componentMeta(const types::Component& c) { return {c.Metadata.Name, c.Metadata.Version}; }
HeldIdentity featureMeta(const types::Feature& f) { return {f.Metadata.Name, f.Metadata.Version}; }
HeldIdentity aggregateMeta(const types::Aggregate& a) { return {a.Metadata.Name, a.Metadata.Version}; }
HeldIdentity pluginMeta(const types::Plugin& p) { return {p.Coordinate(), p.Metadata.Version}; }
HeldIdentity pluginNameMeta(const types::Plugin& p) { return {p.Metadata.Name, p.Metadata.Version}; }
HeldIdentity schemaLibraryMeta(const types::SchemaLibrary& l) { return {l.Metadata.Name, l.Metadata.Version}; }
HeldIdentity mappingLibraryMeta(const types::MappingLibrary& l) { return {l.Metadata.Name, l.Metadata.Version}; }
HeldIdentity workloadLibraryMeta(const types::WorkloadLibrary& l) { return {l.Metadata.Name, l.Metadata.Version}; }
HeldIdentity artifactLibraryMeta(const types::ArtifactLibrary& l) { return {l.Metadata.Name, l.Metadata.Version}; }
HeldIdentity indexedDocumentMeta(const indexedDocument& d) { return {d.name, d.version}; }

std::map<std::string, std::string, std::less<>> versionTextTable(std::string_view name,
                                                                 const std::vector<std::string>& versions) {
  std::map<std::string, std::string, std::less<>> out;
  for (const std::string& v : versions) out.emplace(v.empty() ? std::string(name) : std::string(name) + ":" + v, v);
  return out;
}

}  // namespace vorlane::catalog
