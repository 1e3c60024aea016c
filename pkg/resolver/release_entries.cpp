#include "pkg/resolver/release_entries.h"

#include "pkg/resolver/conditions.h"
#include "platform/base/fmt.h"

namespace vorlane::resolver {

namespace {

void releaseEntriesVisit(const types::Boundary& boundary, const std::string& scopePath,
                         std::vector<ReleaseComponentEntry>& out) {
  types::OrderedMap<types::BoundaryComponent> components = types::BoundaryComponents(boundary);
  for (const std::string& id : components.KeyList()) {
    out.push_back(ReleaseComponentEntry{id, scopePath, types::BoundaryComponentLocator(id, boundary),
                                        *components.Find(id)});
  }
  for (const std::string& key : boundary.Boundaries.KeyList()) {
    const types::Boundary& child = *boundary.Boundaries.Find(key);
    std::string childPath;
    if (!child.Synthesized) childPath = scopePath.empty() ? key : scopePath + "/" + key;
    releaseEntriesVisit(child, childPath, out);
  }
}

}  // namespace

std::vector<ReleaseComponentEntry> ReleaseComponentEntries(const types::Release* release) {
  std::vector<ReleaseComponentEntry> out;
  if (release == nullptr) return out;
  for (const std::string& key : release->Spec.Boundaries.KeyList()) {
    const types::Boundary& boundary = *release->Spec.Boundaries.Find(key);
    releaseEntriesVisit(boundary, boundary.Synthesized ? std::string() : key, out);
  }
  return out;
}

std::vector<ReleaseEdgeEntry> ReleaseEdgeEntries(const types::Release* release) {
  std::vector<ReleaseEdgeEntry> out;
  for (const ReleaseComponentEntry& component : ReleaseComponentEntries(release)) {
    const auto& uses = component.Component.Uses;
    for (const std::string& socket : uses.KeyList()) {
      const types::OrderedMap<types::ReleaseUsesEntry>& aliases = *uses.Find(socket);
      for (const std::string& alias : aliases.KeyList()) {
        out.push_back(ReleaseEdgeEntry{component.NodeID, socket, alias, component.BoundaryScopePath,
                                       component.ComponentKeys, *aliases.Find(alias)});
      }
    }
  }
  return out;
}

bool ReleaseEntryCreatesEdge(const types::ReleaseUsesEntry& entry) { return !entry.Target.empty(); }

std::string FeatureUsesSite::subject(const std::string& socket) const {
  if (Component.empty()) return "";
  if (!socket.empty()) return Sprintf("component %q attachment %q socket %q: ", Component, Attachment, socket);
  return Sprintf("component %q attachment %q: ", Component, Attachment);
}

std::vector<ResolverErrorRef> ValidateFeatureUsesAgainstSchema(
    const std::string& entity, const FeatureUsesSite& site,
    const types::OrderedMap<types::FeatureUsesSocketValue>& uses, const std::string& featureType,
    const CatalogLookup& catalog) {
  if (!catalog.Feature) Fatal("resolver: ValidateFeatureUsesAgainstSchema needs the catalog's Feature lookup");
  std::vector<ResolverErrorRef> out;
  auto [feature, found] = catalog.Feature(featureType);
  if (!found) return out;
  const std::vector<std::string>& declared = feature.Spec.UsesSchema.KeyList();
  auto finding = [&](const std::string& socket, std::string message) {
    auto err = std::make_shared<ResolverError>();
    err->Entity = entity;
    err->Field = site.Field ? site.Field(socket) : std::string();
    err->File = site.File;
    err->Message = std::move(message);
    err->Err = ErrUnknownUsesSocket();
    out.push_back(std::move(err));
  };
  for (const std::string& socket : uses.KeyList()) {
    if (declared.empty()) {
      finding(socket, site.subject(socket) +
                          Sprintf("feature type %q has no usesSchema — uses declarations are not allowed", featureType));
    } else if (!feature.Spec.UsesSchema.Has(socket)) {
      finding(socket, site.subject("") + Sprintf("socket %q not defined in feature type %q usesSchema (valid: %v)",
                                                 socket, featureType, declared));
    }
  }
  return out;
}

}  // namespace vorlane::resolver
