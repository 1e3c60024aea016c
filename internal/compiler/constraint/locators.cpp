// Turning coordinates into authored segments and locators.

#include "internal/compiler/constraint/constraint_internal.h"
#include "platform/base/strings.h"

namespace vorlane::compiler::constraint {

namespace {

using segmentList = std::vector<std::string>;

segmentList concat(segmentList head, const segmentList& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The segments with the dotted path's parts appended; nothing is appended for an empty path.
segmentList withDottedPath(segmentList segments, std::string_view path) {
  if (path.empty()) return segments;
  for (std::string& part : strings::Split(path, ".")) segments.push_back(std::move(part));
  return segments;
}

}  // namespace

std::optional<nesting> originNesting(std::string_view document) {
  if (document == "release") return boundaryNesting;
  if (document == "aggregate") return subsystemNesting;
  return std::nullopt;
}

std::optional<nesting> pillarNesting(std::string_view pillar) {
  if (pillar == "infra") return boundaryNesting;
  if (pillar == "values") return subsystemNesting;
  return std::nullopt;
}

segmentList nestedScopeSegments(std::string_view key, std::string_view separator, const std::string& path,
                                const segmentList& tail) {
  if (path.empty()) return {};
  segmentList out{"spec"};
  for (std::string& level : strings::Split(path, separator)) {
    out.emplace_back(key);
    out.push_back(std::move(level));
  }
  return concat(std::move(out), tail);
}

segmentList componentAuthoredSegments(const std::string& name, const std::string& subsystemPath, bool synthesized) {
  const std::string& path = synthesized ? std::string() : subsystemPath;
  if (!path.empty()) {
    return nestedScopeSegments(subsystemNesting.key, subsystemNesting.separator, path, {"components", name});
  }
  return {"spec", "components", name};
}

segmentList authoredSiteSegments(std::string_view key, std::string_view separator, const std::string& scopePath,
                                 const std::string& component, const segmentList& tail) {
  segmentList base;
  if (component.empty()) {
    base = nestedScopeSegments(key, separator, scopePath, {});
  } else if (!scopePath.empty()) {
    base = nestedScopeSegments(key, separator, scopePath, {"components", component});
  } else {
    base = {"spec", "components", component};
  }
  if (base.empty()) return {};
  return concat(std::move(base), tail);
}

segmentList componentInnerSegments(const NodeInstance& node, const segmentList& tail) {
  segmentList own = componentAuthoredSegments(node.AuthoredName, node.SubsystemPath, node.SynthesizedSubsystem);
  if (own.empty()) return {};
  return concat(std::move(own), tail);
}

segmentList connectionEntrySegments(std::string_view document, const std::string& scopePath,
                                    const std::string& component, const segmentList& componentKeys,
                                    const std::string& socket, const std::string& alias, const segmentList& tail) {
  std::optional<nesting> n = originNesting(document);
  if (!n) return {};
  segmentList inner = componentKeys;
  inner.insert(inner.end(), {"uses", socket, alias});
  inner = concat(std::move(inner), tail);
  return authoredSiteSegments(n->key, n->separator, scopePath, component, inner);
}

connectionPlace connectionSite(const NodeInstance& node, const ConnectionOrigin& origin, const std::string& socket,
                               const std::string& alias, bool synthesizedAlias) {
  // A derived alias was never written: an empty segment, which the locator rule skips.
  std::string aliasSegment = synthesizedAlias ? std::string() : alias;
  if (origin.Kind.empty() || origin.Kind == "component") {
    return {node.SourceFile, std::string(), componentInnerSegments(node, {"uses", socket, aliasSegment})};
  }
  std::optional<nesting> n = originNesting(origin.Document);
  if (!n) return {origin.SourceFile, origin.Document, {}};
  segmentList inner;
  if (origin.Kind == "attachment") inner = {"features", origin.Attachment};
  inner.insert(inner.end(), {"uses", socket, aliasSegment});
  return {origin.SourceFile, origin.Document,
          authoredSiteSegments(n->key, n->separator, origin.Site.ScopePath, origin.Site.Component, inner)};
}

FileLocator ConnectionLocation(const NodeInstance& node, const ConnectionOrigin& origin, const std::string& socket,
                               const std::string& alias, bool synthesizedAlias) {
  connectionPlace place = connectionSite(node, origin, socket, alias, synthesizedAlias);
  return {std::move(place.file), authoredLocator(place.segments)};
}

segmentList moduleAuthoredSegments(const std::string& modulePath) {
  if (modulePath.empty()) return {};
  // A module is located in the document that declares it, under its own last level.
  segmentList levels = strings::Split(modulePath, moduleNesting.separator);
  return {"spec", std::string(moduleNesting.key), std::move(levels.back())};
}

segmentList attachmentSiteSegments(const AttachmentSite& site, const segmentList& tail) {
  segmentList base;
  if (site.OnConnection()) {
    base = connectionEntrySegments(site.Document, site.Site.ScopePath, site.Site.Component, site.ComponentKeys,
                                   site.Socket, site.Alias, {"features"});
  } else {
    std::optional<nesting> n = originNesting(site.Document);
    if (!n) return {};
    segmentList inner = site.ComponentKeys;
    inner.emplace_back("features");
    base = authoredSiteSegments(n->key, n->separator, site.Site.ScopePath, site.Site.Component, inner);
  }
  if (base.empty()) return {};
  base.push_back(site.Name);
  return concat(std::move(base), tail);
}

std::string AttachmentSite::Locator() const { return authoredLocator(attachmentSiteSegments(*this, {})); }

std::string AttachmentSite::SocketLocator(const std::string& socket) const {
  return authoredLocator(attachmentSiteSegments(*this, {"uses", socket}));
}

AttachmentSite AttachmentSiteInBlock(std::string document, std::string scopePath, std::string component,
                                     std::string name, std::string file) {
  AttachmentSite site;
  site.Document = std::move(document);
  site.Site = {std::move(scopePath), std::move(component)};
  site.Name = std::move(name);
  site.SourceFile = std::move(file);
  return site;
}

segmentList releaseEdgeConfigurationSegments(const ReleaseEdgeConfigurationInstance& instance) {
  return connectionEntrySegments(instance.Configuration.Document, instance.Site.ScopePath, instance.Site.Component,
                                 instance.ComponentKeys, instance.Configuration.Socket, instance.Configuration.Alias,
                                 {});
}

std::string ReleaseEdgeConfigurationInstance::Locator() const {
  return authoredLocator(releaseEdgeConfigurationSegments(*this));
}

std::string ComponentLocator(const NodeInstance& node, std::string_view subPath) {
  segmentList segments = componentInnerSegments(node, {});
  if (segments.empty()) return std::string();
  return authoredLocator(withDottedPath(std::move(segments), subPath));
}

std::string ConnectionLeafLocator(const NodeInstance& node, const std::string& socket, const std::string& alias,
                                  std::string_view leafPath) {
  segmentList segments = componentInnerSegments(node, {"uses", socket, alias});
  if (segments.empty()) return std::string();
  return authoredLocator(withDottedPath(std::move(segments), leafPath));
}

std::string SiteLocator(std::string_view document, const std::string& scopePath, const std::string& component,
                        const segmentList& keys, std::string_view subPath) {
  std::optional<nesting> n = originNesting(document);
  if (!n) return std::string();
  segmentList segments = authoredSiteSegments(n->key, n->separator, scopePath, component, keys);
  if (segments.empty()) return std::string();
  return authoredLocator(withDottedPath(std::move(segments), subPath));
}

std::string ArtifactEntryLocator(const std::string& key) { return authoredLocator({"spec", "artifacts", key}); }

std::string BoundaryArtifactEntryLocator(const std::string& key) {
  return authoredLocator({"spec", "boundary", "artifacts", key});
}

std::shared_ptr<const NodeSubject> newComponentNodeSubject(std::string file, std::string nodeID,
                                                           const std::string& authoredName,
                                                           const std::string& subsystemPath, bool synthesized) {
  return newNodeSubject(std::move(file), componentAuthoredSegments(authoredName, subsystemPath, synthesized),
                        std::move(nodeID));
}

segmentList documentSpecSegments(const segmentList& keys) { return concat({"spec"}, keys); }

segmentList authoredFieldSegments(const TemplateFieldCoordinate& coordinate) {
  return documentSpecSegments(coordinate.AuthoredKeys);
}

std::string JoinBoundaryScope(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string out(parent);
  out += boundaryNesting.separator;
  out += name;
  return out;
}

std::string AuthoredComponentName(std::string_view identity) {
  size_t dot = identity.rfind('.');
  return std::string(dot == std::string_view::npos ? identity : identity.substr(dot + 1));
}

AuthoredSite ComponentSite(const NodeInstance& node) {
  return {node.SynthesizedSubsystem ? std::string() : node.SubsystemPath, node.AuthoredName};
}

segmentList MappingEntrySegments(const std::string& tier, const std::string& axis, const std::string& key) {
  return {"spec", "mappings", tier, axis, key};
}

segmentList AttachmentContainerSegments(const NodeInstance& node) { return componentInnerSegments(node, {"features"}); }

AttachmentSite ConnectionAttachmentSiteInAggregate(const NodeInstance& node, std::string socket, std::string alias) {
  AttachmentSite site;
  site.Document = "aggregate";
  site.Site = ComponentSite(node);
  site.Socket = std::move(socket);
  site.Alias = std::move(alias);
  site.SourceFile = node.SourceFile;
  return site;
}

AttachmentSite ConnectionAttachmentSiteInRelease(const ReleaseEdgeConfigurationInstance& instance) {
  AttachmentSite site;
  site.Document = instance.Configuration.Document;
  site.Site = instance.Site;
  site.ComponentKeys = instance.ComponentKeys;
  site.Socket = instance.Configuration.Socket;
  site.Alias = instance.Configuration.Alias;
  site.SourceFile = instance.SourceFile;
  return site;
}

segmentList ConnectionEntrySegments(const AttachmentSite& site) {
  return connectionEntrySegments(site.Document, site.Site.ScopePath, site.Site.Component, site.ComponentKeys,
                                 site.Socket, site.Alias, {});
}

segmentList ConnectionAttachmentContainerSegments(const AttachmentSite& site) {
  return connectionEntrySegments(site.Document, site.Site.ScopePath, site.Site.Component, site.ComponentKeys,
                                 site.Socket, site.Alias, {"features"});
}

}  // namespace vorlane::compiler::constraint
