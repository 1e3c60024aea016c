// The release walk: every reference the Release, its Manifest, its Aggregate and the workspace's
// transform plug-ins make, with the place each was met. It reads only the documents it is
// handed, visits every instance whatever its `active` says, and cannot fail.

#include "pkg/closure/walkstate.h"
#include "pkg/types/attachment.h"
#include "pkg/types/walk.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::closure {

namespace {

template <class V, class F>
void eachEntry(const types::OrderedMap<V>& map, F&& visit) {
  for (const std::string& key : map.KeyList()) {
    if (const V* v = map.Find(key)) visit(key, *v);
  }
}

// Each feature of the map at "<path>.features.<name>.type".
template <class F>
void recordFeatures(walkState& w, const types::OrderedMap<F>& features, std::string_view path, InstanceDocument doc) {
  eachEntry(features, [&](const std::string& name, const F& f) {
    w.addFeature(f.Type, Sprintf("%s.features.%s.type", path, name), name, doc);
  });
}

// Each connection attachment of the component at "<path>.uses.<socket>.<alias>.features.<slot>.type".
template <class C>
void recordAttachments(walkState& w, const C& component, std::string_view path, InstanceDocument doc) {
  types::ConnectionAttachments(component)([&](const types::AttachmentConnection& at, const auto& a) {
    w.addFeature(a.Type, Sprintf("%s.uses.%s.%s.features.%s.type", path, at.Socket, at.Alias, at.Attachment),
                 at.Alias + "." + at.Attachment, doc);
    return true;
  });
}

std::string joinDotted(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& s : segments) {
    if (!out.empty()) out += '.';
    out += s;
  }
  return out;
}

}  // namespace

walkState::walkState() {
  for (const LibraryAxis& axis : kLibraryAxes) libs[std::string(axis.Axis)];
}

pendingRef& walkState::addEntityKind(std::string_view reference, std::string_view site, std::string_view kind) {
  pendingRef& p = entities[EntityKey{EntityKindOf(kind), std::string(reference)}];
  p.referencedFrom.insert(std::string(site));
  if (!kind.empty() && (p.kindHint.empty() || p.kindHint == kReleaseAggregateHint)) p.kindHint = std::string(kind);
  return p;
}

void walkState::addInstance(std::string site, std::string name, std::string reference, bool feature,
                            InstanceDocument doc) {
  instances.push_back({std::move(site), std::move(name), std::move(reference), "", feature, doc});
}

void walkState::addFeature(std::string_view type, std::string site, std::string name, InstanceDocument doc) {
  if (type.empty()) return;
  addEntityKind(type, site, "feature");
  addInstance(std::move(site), std::move(name), std::string(type), true, doc);
}

void walkState::walk(const types::Release* release, const types::Manifest* manifestDoc,
                     const types::NormalizedAggregate& aggregate, const workspaceconfig::Config& config) {
  if (release == nullptr) return;
  if (manifestDoc != nullptr) manifest = std::make_shared<const types::Manifest>(*manifestDoc);
  if (!release->Spec.Aggregate.empty()) {
    addEntityKind(release->Spec.Aggregate, "release.spec.aggregate", kReleaseAggregateHint);
  }
  if (!release->Spec.Manifest.empty()) addEntityKind(release->Spec.Manifest, "release.spec.manifest", "manifest");
  walkAggregate(aggregate.Aggregate(), "aggregate");
  walkManifest(manifest.get());
  walkReleaseAttachments(*release);
  walkWorkspacePlugins(config);
}

void walkState::walkAggregate(const types::Aggregate* aggregate, std::string_view label) {
  if (aggregate == nullptr) return;
  eachEntry(aggregate->Spec.Aggregates, [&](const std::string& name, const types::SubAggregate& sub) {
    if (sub.Type.empty()) return;
    addEntityKind(sub.Type, Sprintf("%s.spec.aggregates.%s.type", label, name), "aggregate");
    modules.push_back({name, sub.Type});
  });
  types::InstanceTreeVisitor<types::Subsystem, types::ComponentInstance, int> visitor;
  visitor.Path = [](std::string_view parent, std::string_view name, bool synthesized) {
    return synthesized ? std::string(parent) : std::string(parent) + ".subsystems." + std::string(name);
  };
  visitor.Visit = [this](const types::ComponentInstance& c, std::string_view name, std::string_view path, bool,
                         const int&) -> Error {
    const std::string componentPath = Sprintf("%s.components.%s", path, name);
    if (!c.Type.empty()) {
      const std::string site = componentPath + ".type";
      addEntityKind(c.Type, site, "component");
      addInstance(site, std::string(name), c.Type, false, InstanceDocument::kAggregate);
    }
    walkComponentInstanceFeatures(c, componentPath);
    return nullptr;
  };
  visitor.Leave = [this](const types::Subsystem& s, std::string_view, std::string_view path, const int&) {
    recordFeatures(*this, s.Features, path, InstanceDocument::kAggregate);
  };
  (void)types::WalkInstanceTree(aggregate->Spec.Subsystems, types::SubsystemTree(), std::string(label) + ".spec", 0,
                                visitor);
}

void walkState::walkComponentInstanceFeatures(const types::ComponentInstance& c, std::string_view path) {
  recordFeatures(*this, c.Features, path, InstanceDocument::kAggregate);
  recordAttachments(*this, c, path, InstanceDocument::kAggregate);
}

void walkState::walkManifest(const types::Manifest* m) {
  if (m == nullptr) return;
  if (!m->Spec.Extends.empty()) addEntityKind(m->Spec.Extends, "manifest.spec.extends", "manifest");
  if (m->Spec.Mappings.Components) walkMapping(*m->Spec.Mappings.Components, "components", "component", "recipe");
  if (m->Spec.Mappings.Features) walkMapping(*m->Spec.Mappings.Features, "features", "feature", "feature_recipe");
}

void walkState::walkMapping(const types::MappingTier& tier, std::string_view section, std::string_view keyKind,
                            std::string_view valueKind) {
  auto table = [&](const types::OrderedMap<std::string>& entries, std::string_view name, bool keyIsType) {
    eachEntry(entries, [&](const std::string& key, const std::string& recipe) {
      const std::string site = Sprintf("manifest.spec.mappings.%s.%s.%s", section, name, key);
      if (keyIsType) addEntityKind(key, site, keyKind);
      if (!recipe.empty()) addEntityKind(recipe, site, valueKind);
    });
  };
  table(tier.Name, "name", false);
  table(tier.Type, "type", true);
}

void walkState::addBoundaryFeatures(const types::OrderedMap<types::BoundaryFeature>& features,
                                    std::string_view path) {
  recordFeatures(*this, features, path, InstanceDocument::kRelease);
}

void walkState::walkReleaseAttachments(const types::Release& release) {
  // The state a boundary hands its components is the boundary itself, for their locators.
  types::InstanceTreeVisitor<types::Boundary, types::BoundaryComponent, const types::Boundary*> visitor;
  visitor.Path = [](std::string_view parent, std::string_view name, bool) {
    return std::string(parent) + ".boundaries." + std::string(name);
  };
  visitor.Enter = [](const types::Boundary& b, std::string_view, std::string_view, const types::Boundary* const&) {
    return &b;
  };
  visitor.Visit = [this](const types::BoundaryComponent& c, std::string_view id, std::string_view path, bool,
                         const types::Boundary* const& boundary) -> Error {
    const std::string componentPath =
        Sprintf("%s.%s", path, joinDotted(types::BoundaryComponentLocator(id, *boundary)));
    addBoundaryFeatures(c.Features, componentPath);
    recordAttachments(*this, c, componentPath, InstanceDocument::kRelease);
    return nullptr;
  };
  visitor.Leave = [this](const types::Boundary& b, std::string_view, std::string_view path,
                         const types::Boundary* const&) { addBoundaryFeatures(b.Features, path); };
  (void)types::WalkInstanceTree(release.Spec.Boundaries, types::BoundaryTree(), "release.spec",
                                static_cast<const types::Boundary*>(nullptr), visitor);
}

void walkState::walkWorkspacePlugins(const workspaceconfig::Config& config) {
  for (const workspaceconfig::PluginRef& ref : config.Plugins.TransformGovernanceRefs()) {
    if (ref.URI.empty()) continue;
    addEntityKind(ref.URI, kGovernanceSite, "plugin").pinnedSocket = true;
  }
}

}  // namespace vorlane::closure
