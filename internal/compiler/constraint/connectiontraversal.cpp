// The traversals over connections, Release edge configurations, boundary placements, component
// references, authored annotations and inject deliveries: each instance is one subject, located
// where its author wrote it.

#include "internal/compiler/constraint/traversal_internal.h"
#include "internal/compiler/constraint/traversals.h"
#include "internal/compiler/constraint/views.h"

namespace vorlane::compiler::constraint {

namespace {

// The site under the document's nesting, then the tail; nothing for a document word that names
// neither a Release nor an Aggregate.
std::vector<std::string> documentSiteSegments(std::string_view document, const AuthoredSite& site,
                                              const std::vector<std::string>& tail) {
  std::optional<nesting> n = originNesting(document);
  if (!n) return {};
  return authoredSiteSegments(n->key, n->separator, site.ScopePath, site.Component, tail);
}

std::vector<std::string> injectDeliverySegments(const InjectDeliveryInstance& instance) {
  std::vector<std::string> tail = instance.ComponentKeys;
  if (!instance.Attachment.empty()) tail.insert(tail.end(), {"features", instance.Attachment});
  if (!instance.Socket.empty()) tail.insert(tail.end(), {"uses", instance.Socket, instance.Alias});
  tail.insert(tail.end(), {"inject", instance.Mechanism});
  return documentSiteSegments(instance.Document, instance.Site, tail);
}

}  // namespace

template <class V>
Objections RunOnEdges(const Cancellation& cancellation, const EdgeEnumerator& edges,
                      const std::type_identity_t<V>& view, Check<V, EdgeSubject> check) {
  return runOverInstances<V, EdgeSubject>(cancellation, edges.Edges(), view, check.Run, [](const EdgeInstance& edge) {
    connectionPlace place = connectionSite(edge.Node, edge.Origin, edge.Socket, edge.Alias, edge.SynthesizedAlias);
    // The subject keeps the alias as enumerated, also a derived one the locator leaves out.
    return newEdgeSubjectWrittenIn(std::move(place.document), std::move(place.file), edge.Node.ID, edge.Socket,
                                   edge.Alias, std::move(place.segments));
  });
}

template <class V>
Objections RunOnOriginatedConnections(const Cancellation& cancellation,
                                      const OriginatedConnectionEnumerator& connections,
                                      const std::type_identity_t<V>& view,
                                      Check<V, OriginatedConnectionSubject> check) {
  return runOverInstances<V, OriginatedConnectionSubject>(
      cancellation, connections.OriginatedConnections(), view, check.Run,
      [](const OriginatedConnectionInstance& c) {
        connectionPlace place = connectionSite(c.Node, c.Origin, c.Socket, c.Alias, c.SynthesizedAlias);
        return newOriginatedConnectionSubjectWrittenIn(std::move(place.document), std::move(place.file), c.Node.ID,
                                                       c.Origin.Kind, c.Origin.Attachment, c.Socket, c.Alias,
                                                       c.Target, std::move(place.segments));
      });
}

template <class V>
Objections RunOnReleaseEdgeConfigurations(const Cancellation& cancellation,
                                          const ReleaseEdgeConfigurationEnumerator& configurations,
                                          const std::type_identity_t<V>& view,
                                          Check<V, ReleaseEdgeConfigurationSubject> check) {
  return runOverInstances<V, ReleaseEdgeConfigurationSubject>(
      cancellation, configurations.ReleaseEdgeConfigurations(), view, check.Run,
      [](const ReleaseEdgeConfigurationInstance& instance) {
        const ReleaseEdgeConfiguration& c = instance.Configuration;
        return newReleaseEdgeConfigurationSubject(instance.SourceFile, releaseEdgeConfigurationSegments(instance),
                                                  c.Alias, c.Document, c.BoundaryPath, c.Node, c.Socket);
      });
}

template <class V>
Objections RunOnBoundaryPlacements(const Cancellation& cancellation, const BoundaryPlacementEnumerator& placements,
                                   const std::type_identity_t<V>& view, Check<V, BoundaryPlacementSubject> check) {
  return runOverInstances<V, BoundaryPlacementSubject>(
      cancellation, placements.BoundaryPlacements(), view, check.Run, [](const BoundaryPlacementInstance& instance) {
        const BoundaryPlacement& p = instance.Placement;
        return newBoundaryPlacementSubject(instance.SourceFile,
                                           documentSiteSegments(p.Document, instance.Site, instance.RoutedKeys),
                                           p.Document, p.BoundaryPath, p.Axis, p.Reference);
      });
}

template <class V>
Objections RunOnBoundaryComponentReferences(const Cancellation& cancellation,
                                            const BoundaryComponentReferenceEnumerator& references,
                                            const std::type_identity_t<V>& view,
                                            Check<V, BoundaryComponentReferenceSubject> check) {
  return runOverInstances<V, BoundaryComponentReferenceSubject>(
      cancellation, references.BoundaryComponentReferences(), view, check.Run,
      [](const BoundaryComponentReferenceInstance& instance) {
        // Component references stand only in Release boundaries.
        return newBoundaryComponentReferenceSubject(
            instance.SourceFile,
            authoredSiteSegments(boundaryNesting.key, boundaryNesting.separator, instance.Site.ScopePath,
                                 instance.Site.Component, instance.RoutedKeys),
            instance.ID);
      });
}

template <class V>
Objections RunOnAuthoredAnnotations(const Cancellation& cancellation,
                                    const AuthoredAnnotationEnumerator& annotations,
                                    const std::type_identity_t<V>& view, Check<V, AuthoredAnnotationSubject> check) {
  return runOverInstances<V, AuthoredAnnotationSubject>(
      cancellation, annotations.AuthoredAnnotations(), view, check.Run,
      [](const AuthoredAnnotationInstance& instance) {
        // The sub-key is no key of its own in the document: the rule tells sub-keys apart.
        std::vector<std::string> tail = instance.RoutedKeys;
        tail.insert(tail.end(), {"annotations", instance.Key});
        return newAuthoredAnnotationSubject(instance.SourceFile,
                                            documentSiteSegments(instance.Document, instance.Site, tail),
                                            instance.Component, instance.Key, instance.Site.ScopePath,
                                            instance.Subkey, instance.Document);
      });
}

template <class V>
Objections RunOnInjectDeliveries(const Cancellation& cancellation, const InjectDeliveryEnumerator& deliveries,
                                 const std::type_identity_t<V>& view, Check<V, InjectDeliverySubject> check) {
  return runOverInstances<V, InjectDeliverySubject>(
      cancellation, deliveries.InjectDeliveries(), view, check.Run, [](const InjectDeliveryInstance& instance) {
        return newInjectDeliverySubject(instance.SourceFile, instance.Document, instance.Block, instance.Mechanism,
                                        injectDeliverySegments(instance));
      });
}

VORLANE_CF_CONNECTION_TRAVERSALS()

}  // namespace vorlane::compiler::constraint
