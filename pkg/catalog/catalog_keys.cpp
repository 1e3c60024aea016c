// The catalog's key forms, and the resolvers that turn a reference into the key of one entity.

#include "pkg/catalog/catalog.h"
#include "pkg/catalog/library_selection.h"

namespace vorlane::catalog {

std::string entityIndexKey(std::string_view name, std::string_view version) {
  std::string out(name);
  if (!version.empty()) (out += ":") += version;
  return out;
}

std::string recipeIdentityKey(std::string_view capability, std::string_view name, std::string_view version) {
  std::string scope = types::SplitVersionedURI(capability).Before;
  std::string key = entityIndexKey(name, version);
  if (scope.empty()) return key;
  return scope + "/" + key;
}

std::string pluginKey(const types::Plugin& p) { return entityIndexKey(p.Coordinate(), p.Metadata.Version); }

std::string entityBytesKey(std::string_view kind, std::string_view key) {
  return std::string(kind) + ":" + std::string(key);
}

Selection Catalog::resolveComponentKey(std::string_view reference) const {
  return selectEntityVersion(*Components, reference, componentMeta);
}
Selection Catalog::resolveFeatureKey(std::string_view reference) const {
  return selectEntityVersion(*Features, reference, featureMeta);
}
Selection Catalog::resolveAggregateKey(std::string_view reference) const {
  return selectEntityVersion(*Aggregates, reference, aggregateMeta);
}
Selection Catalog::resolvePluginKey(std::string_view reference) const {
  return selectEntityVersion(*Plugins, reference, pluginMeta);
}

namespace {

std::pair<std::string, bool> keyOf(const Selection& s) { return {s.Found ? s.Key : std::string(), s.Found}; }

template <class Held, class Identity>
std::pair<std::string, bool> libraryKeyOf(const Held& held, std::string_view reference, const Identity& identity) {
  auto pick = selectLibrary(held, reference, identity);
  return {pick.Key, pick.Found};
}

}  // namespace

std::pair<std::string, bool> Catalog::indexKeyFor(std::string_view kind, std::string_view reference) const {
  if (kind == "Plugin") return keyOf(resolvePluginKey(reference));
  if (kind == "Feature") return keyOf(resolveFeatureKey(reference));
  if (kind == "Aggregate") return keyOf(resolveAggregateKey(reference));
  if (kind == "Component") return keyOf(resolveComponentKey(reference));
  if (kind == "SchemaLibrary") return libraryKeyOf(*SchemaLibraryVersions, reference, schemaLibraryMeta);
  if (kind == "MappingLibrary") return libraryKeyOf(*MappingLibraryVersions, reference, mappingLibraryMeta);
  if (kind == "ArtifactLibrary") return libraryKeyOf(*ArtifactLibraryVersions, reference, artifactLibraryMeta);
  if (kind == "WorkloadLibrary") return libraryKeyOf(*WorkloadLibraryVersions, reference, workloadLibraryMeta);
  return {std::string(reference), true};
}

std::pair<Bytes, bool> Catalog::EntityBytes(std::string_view kind, std::string_view reference) const {
  auto [key, found] = indexKeyFor(kind, reference);
  if (!found) return {};
  auto it = entityBytes->find(entityBytesKey(kind, key));
  if (it == entityBytes->end()) return {};
  return {it->second, true};
}

std::pair<std::string, bool> Catalog::componentDocument(std::string_view key) const {
  const std::string identity = entityBytesKey("Component", key);
  if (auto o = origins->find(identity); o != origins->end()) {
    if (!o->second.slot.empty() || o->second.source.empty()) return {};
    return {o->second.source, true};
  }
  if (auto p = pathByIdentity->find(identity); p != pathByIdentity->end() && !p->second.empty()) {
    return {p->second, true};
  }
  return {};
}

Catalog Catalog::WithoutComponentsAuthoredIn(const std::function<bool(std::string_view path)>& authoredIn) const {
  Catalog out = *this;
  out.Components = SharedMap<types::Component>();
  for (const auto& [key, component] : *Components) {
    auto [document, authored] = componentDocument(key);
    if (authored && authoredIn(document)) continue;
    out.Components->emplace(key, component);
  }
  return out;
}

}  // namespace vorlane::catalog
