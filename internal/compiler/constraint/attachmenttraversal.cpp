// The traversals over the attachments of nodes: the attachments themselves, their sockets, the
// leaves they write into pillars, and the items their feature recipes bring.

#include "internal/compiler/constraint/traversal_internal.h"
#include "internal/compiler/constraint/traversals.h"
#include "internal/compiler/constraint/views.h"
#include "platform/base/strings.h"

namespace vorlane::compiler::constraint {

std::vector<std::string> pillarLeafSegments(const std::optional<nesting>& pillarNest, const std::string& attachment,
                                            const std::string& pillar, const AttachmentLeaf& leaf) {
  if (!pillarNest) return {};
  std::vector<std::string> tail{"features", attachment, pillar};
  for (std::string& part : strings::Split(leaf.Value, ".")) tail.push_back(std::move(part));
  return authoredSiteSegments(pillarNest->key, pillarNest->separator, leaf.Site.ScopePath, leaf.Site.Component, tail);
}

namespace {

// One subject per item each attachment of the node lists, in the attachments' order and then the
// items'; an item is located in its own file at spec, the leading key and its value.
template <class S, class List, class Make>
subjectList<S> attachmentItemSubjects(const NodeInstance& node, const AttachmentEnumerator& attachments, List list,
                                      const std::string& lead, Make make) {
  subjectList<S> out;
  for (const std::string& attachment : attachments.Attachments(node.ID)) {
    for (const AuthoredCoordinate& item : list(node.ID, attachment)) {
      out.push_back(make(attachment, item, documentSpecSegments({lead, item.Value})));
    }
  }
  return out;
}

}  // namespace

template <class V>
Objections RunOnNodeAttachments(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                const AttachmentEnumerator& attachments, const std::type_identity_t<V>& view,
                                Check<V, NodeAttachmentSubject> check) {
  const AttachmentSiteEnumerator* sites = attachmentSitesOf(attachments);
  return runOverNodes<V, NodeAttachmentSubject>(
      cancellation, nodes, view, check.Run, [&attachments, sites](const NodeInstance& node) {
        subjectList<NodeAttachmentSubject> out;
        for (const std::string& attachment : attachments.Attachments(node.ID)) {
          if (std::optional<AttachmentSite> site = recordedAttachmentSite(sites, node.ID, attachment)) {
            out.push_back(newNodeAttachmentSubjectWrittenIn(site->Document, site->SourceFile, node.ID, attachment,
                                                            attachmentSiteSegments(*site, {})));
          } else {
            out.push_back(newNodeAttachmentSubject(node.SourceFile,
                                                   componentInnerSegments(node, {"features", attachment}),
                                                   attachment, node.ID));
          }
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeAttachmentSockets(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                      const AttachmentEnumerator& attachments,
                                      const AttachmentSocketEnumerator& sockets, const std::type_identity_t<V>& view,
                                      Check<V, NodeAttachmentSocketSubject> check) {
  const AttachmentSiteEnumerator* sites = attachmentSitesOf(attachments);
  return runOverNodes<V, NodeAttachmentSocketSubject>(
      cancellation, nodes, view, check.Run, [&attachments, &sockets, sites](const NodeInstance& node) {
        subjectList<NodeAttachmentSocketSubject> out;
        for (const std::string& attachment : attachments.Attachments(node.ID)) {
          // Looked up before the sockets are listed, also for an attachment that uses none.
          std::optional<AttachmentSite> site = recordedAttachmentSite(sites, node.ID, attachment);
          for (const std::string& socket : sockets.AttachmentSockets(node.ID, attachment)) {
            if (site) {
              out.push_back(newNodeAttachmentSocketSubjectWrittenIn(site->Document, site->SourceFile, node.ID,
                                                                    attachment, socket,
                                                                    attachmentSiteSegments(*site, {"uses", socket})));
            } else {
              out.push_back(newNodeAttachmentSocketSubject(
                  node.SourceFile, componentInnerSegments(node, {"features", attachment, "uses", socket}),
                  attachment, node.ID, socket));
            }
          }
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeAttachmentPillarLeaves(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                           const AttachmentEnumerator& attachments,
                                           const AttachmentPillarEnumerator& pillars,
                                           const AttachmentPillarLeafEnumerator& leaves,
                                           const std::type_identity_t<V>& view,
                                           Check<V, NodeAttachmentPillarLeafSubject> check) {
  return runOverNodes<V, NodeAttachmentPillarLeafSubject>(
      cancellation, nodes, view, check.Run, [&attachments, &pillars, &leaves](const NodeInstance& node) {
        subjectList<NodeAttachmentPillarLeafSubject> out;
        for (const std::string& attachment : attachments.Attachments(node.ID)) {
          for (const AuthoredCoordinate& pillar : pillars.AttachmentPillars(node.ID, attachment)) {
            std::optional<nesting> pillarNest = pillarNesting(pillar.Value);
            for (const AttachmentLeaf& leaf : leaves.AttachmentPillarLeaves(node.ID, attachment, pillar.Value)) {
              out.push_back(newNodeAttachmentPillarLeafSubject(
                  pillar.SourceFile, pillarLeafSegments(pillarNest, attachment, pillar.Value, leaf), attachment,
                  leaf.Value, node.ID, pillar.Value));
            }
          }
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeAttachmentLocalsKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                         const AttachmentEnumerator& attachments,
                                         const AttachmentLocalsKeyEnumerator& keys,
                                         const std::type_identity_t<V>& view,
                                         Check<V, NodeAttachmentLocalsKeySubject> check) {
  return runOverNodes<V, NodeAttachmentLocalsKeySubject>(
      cancellation, nodes, view, check.Run, [&attachments, &keys](const NodeInstance& node) {
        return attachmentItemSubjects<NodeAttachmentLocalsKeySubject>(
            node, attachments,
            [&keys](const std::string& id, const std::string& a) { return keys.AttachmentLocalsKeys(id, a); },
            "locals",
            [&node](const std::string& attachment, const AuthoredCoordinate& item, std::vector<std::string> seg) {
              return newNodeAttachmentLocalsKeySubject(item.SourceFile, std::move(seg), attachment, item.Value,
                                                       node.ID);
            });
      });
}

template <class V>
Objections RunOnNodeAttachmentTemplateFields(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                             const AttachmentEnumerator& attachments,
                                             const AttachmentTemplateFieldEnumerator& fields,
                                             const std::type_identity_t<V>& view,
                                             Check<V, NodeAttachmentTemplateFieldSubject> check) {
  return runOverNodes<V, NodeAttachmentTemplateFieldSubject>(
      cancellation, nodes, view, check.Run, [&attachments, &fields](const NodeInstance& node) {
        subjectList<NodeAttachmentTemplateFieldSubject> out;
        for (const std::string& attachment : attachments.Attachments(node.ID)) {
          for (const TemplateFieldCoordinate& field : fields.AttachmentTemplateFields(node.ID, attachment)) {
            out.push_back(newNodeAttachmentTemplateFieldSubject(field.SourceFile, authoredFieldSegments(field),
                                                                attachment, node.ID, field.Value));
          }
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeAttachmentArtifacts(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                        const AttachmentEnumerator& attachments,
                                        const AttachmentArtifactEnumerator& artifacts,
                                        const std::type_identity_t<V>& view,
                                        Check<V, NodeAttachmentArtifactSubject> check) {
  return runOverNodes<V, NodeAttachmentArtifactSubject>(
      cancellation, nodes, view, check.Run, [&attachments, &artifacts](const NodeInstance& node) {
        return attachmentItemSubjects<NodeAttachmentArtifactSubject>(
            node, attachments,
            [&artifacts](const std::string& id, const std::string& a) { return artifacts.AttachmentArtifacts(id, a); },
            "artifacts",
            [&node](const std::string& attachment, const AuthoredCoordinate& item, std::vector<std::string> seg) {
              return newNodeAttachmentArtifactSubject(item.SourceFile, std::move(seg), item.Value, attachment,
                                                      node.ID);
            });
      });
}

template <class V>
Objections RunOnNodeAttachmentEmittedPaths(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                           const AttachmentEnumerator& attachments,
                                           const NodeAttachmentEmittedPathEnumerator& paths,
                                           const std::type_identity_t<V>& view,
                                           Check<V, NodeAttachmentPathSubject> check) {
  return runOverNodes<V, NodeAttachmentPathSubject>(
      cancellation, nodes, view, check.Run, [&attachments, &paths](const NodeInstance& node) {
        subjectList<NodeAttachmentPathSubject> out;
        for (const std::string& attachment : attachments.Attachments(node.ID)) {
          // An emitted path is no authored key: the finding names the file alone.
          for (const AuthoredCoordinate& path : paths.NodeAttachmentEmittedPaths(node.ID, attachment)) {
            out.push_back(newNodeAttachmentPathSubject(path.SourceFile, {}, attachment, path.Value, node.ID));
          }
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeAttachmentPipelineSteps(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                            const AttachmentEnumerator& attachments,
                                            const AttachmentPipelineStepEnumerator& steps,
                                            const std::type_identity_t<V>& view,
                                            Check<V, NodeAttachmentPipelineStepSubject> check) {
  return runOverNodes<V, NodeAttachmentPipelineStepSubject>(
      cancellation, nodes, view, check.Run, [&attachments, &steps](const NodeInstance& node) {
        return attachmentItemSubjects<NodeAttachmentPipelineStepSubject>(
            node, attachments,
            [&steps](const std::string& id, const std::string& a) { return steps.AttachmentPipelineSteps(id, a); },
            "pipeline",
            [&node](const std::string& attachment, const AuthoredCoordinate& item, std::vector<std::string> seg) {
              return newNodeAttachmentPipelineStepSubject(item.SourceFile, std::move(seg), attachment, node.ID,
                                                          item.Value);
            });
      });
}

VORLANE_CF_ATTACHMENT_TRAVERSALS()

}  // namespace vorlane::compiler::constraint
