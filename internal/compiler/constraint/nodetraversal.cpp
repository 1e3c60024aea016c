// The traversals over nodes and their own coordinates, and the attachment-site lookup they share
// with the attachment traversals.

#include "internal/compiler/constraint/traversal_internal.h"
#include "internal/compiler/constraint/traversals.h"
#include "internal/compiler/constraint/views.h"

namespace vorlane::compiler::constraint {

const AttachmentSiteEnumerator* attachmentSitesOf(const SlotEnumerator& slots) {
  return dynamic_cast<const AttachmentSiteEnumerator*>(&slots);
}

const AttachmentSiteEnumerator* attachmentSitesOf(const AttachmentEnumerator& attachments) {
  return dynamic_cast<const AttachmentSiteEnumerator*>(&attachments);
}

std::optional<AttachmentSite> recordedAttachmentSite(const AttachmentSiteEnumerator* sites, const std::string& node,
                                                     const std::string& name) {
  if (sites == nullptr) return std::nullopt;
  return sites->AttachmentSite(node, name);
}

namespace {

// One subject per coordinate the enumerator lists for the node, located in the coordinate's own
// file at spec, the leading keys and the coordinate's value.
template <class S, class List, class Make>
subjectList<S> nodeItemSubjects(const NodeInstance& node, List list, std::vector<std::string> lead, Make make) {
  subjectList<S> out;
  std::vector<AuthoredCoordinate> items = list(node.ID);
  out.reserve(items.size());
  for (const AuthoredCoordinate& item : items) {
    std::vector<std::string> keys = lead;
    keys.push_back(item.Value);
    out.push_back(make(item, documentSpecSegments(keys)));
  }
  return out;
}

}  // namespace

template <class V>
Objections RunOnNodes(const Cancellation& cancellation, const NodeEnumerator& nodes,
                      const std::type_identity_t<V>& view, Check<V, NodeSubject> check) {
  return runOverNodes<V, NodeSubject>(cancellation, nodes, view, check.Run, [](const NodeInstance& node) {
    return subjectList<NodeSubject>{newComponentNodeSubject(node.SourceFile, node.ID, node.AuthoredName,
                                                            node.SubsystemPath, node.SynthesizedSubsystem)};
  });
}

template <class V>
Objections RunOnNodeSockets(const Cancellation& cancellation, const NodeEnumerator& nodes,
                            const NodeSocketEnumerator& sockets, const std::type_identity_t<V>& view,
                            Check<V, NodeSocketSubject> check) {
  return runOverNodes<V, NodeSocketSubject>(cancellation, nodes, view, check.Run, [&sockets](const NodeInstance& node) {
    subjectList<NodeSocketSubject> out;
    for (const std::string& socket : sockets.NodeSockets(node.ID)) {
      out.push_back(
          newNodeSocketSubject(node.SourceFile, componentInnerSegments(node, {"uses", socket}), node.ID, socket));
    }
    return out;
  });
}

template <class V>
Objections RunOnNodeSlots(const Cancellation& cancellation, const NodeEnumerator& nodes, const SlotEnumerator& slots,
                          const std::type_identity_t<V>& view, Check<V, NodeSlotSubject> check) {
  const AttachmentSiteEnumerator* sites = attachmentSitesOf(slots);
  return runOverNodes<V, NodeSlotSubject>(cancellation, nodes, view, check.Run, [&slots, sites](const NodeInstance& node) {
    subjectList<NodeSlotSubject> out;
    for (const std::string& slot : slots.Slots(node.ID)) {
      if (std::optional<AttachmentSite> site = recordedAttachmentSite(sites, node.ID, slot)) {
        out.push_back(newNodeSlotSubjectWrittenIn(site->Document, site->SourceFile, node.ID, slot,
                                                  attachmentSiteSegments(*site, {})));
      } else {
        out.push_back(
            newNodeSlotSubject(node.SourceFile, componentInnerSegments(node, {"features", slot}), node.ID, slot));
      }
    }
    return out;
  });
}

template <class V>
Objections RunOnNodeMechanisms(const Cancellation& cancellation, const NodeEnumerator& nodes,
                               const MechanismEnumerator& mechanisms, const std::type_identity_t<V>& view,
                               Check<V, NodeMechanismSubject> check) {
  return runOverNodes<V, NodeMechanismSubject>(
      cancellation, nodes, view, check.Run, [&mechanisms](const NodeInstance& node) {
        subjectList<NodeMechanismSubject> out;
        for (const std::string& mechanism : mechanisms.Mechanisms(node.ID)) {
          out.push_back(newNodeMechanismSubject(node.SourceFile, componentInnerSegments(node, {"inject", mechanism}),
                                                mechanism, node.ID));
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeMechanismDeliveryKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                          const MechanismEnumerator& mechanisms, const DeliveryKeyEnumerator& keys,
                                          const std::type_identity_t<V>& view,
                                          Check<V, NodeMechanismDeliveryKeySubject> check) {
  return runOverNodes<V, NodeMechanismDeliveryKeySubject>(
      cancellation, nodes, view, check.Run, [&mechanisms, &keys](const NodeInstance& node) {
        subjectList<NodeMechanismDeliveryKeySubject> out;
        for (const std::string& mechanism : mechanisms.Mechanisms(node.ID)) {
          for (const std::string& key : keys.DeliveryKeys(node.ID, mechanism)) {
            out.push_back(newNodeMechanismDeliveryKeySubject(
                node.SourceFile, componentInnerSegments(node, {"inject", mechanism, key}), key, mechanism, node.ID));
          }
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeProvidesKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                 const ProvidesKeyEnumerator& keys, const std::type_identity_t<V>& view,
                                 Check<V, NodeProvidesKeySubject> check) {
  return runOverNodes<V, NodeProvidesKeySubject>(cancellation, nodes, view, check.Run, [&keys](const NodeInstance& node) {
    return nodeItemSubjects<NodeProvidesKeySubject>(
        node, [&keys](const std::string& id) { return keys.ProvidesKeys(id); }, {"provides"},
        [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
          return newNodeProvidesKeySubject(item.SourceFile, std::move(segments), node.ID, item.Value);
        });
  });
}

template <class V>
Objections RunOnNodeLocalsKeys(const Cancellation& cancellation, const NodeEnumerator& nodes,
                               const LocalsKeyEnumerator& keys, const std::type_identity_t<V>& view,
                               Check<V, NodeLocalsKeySubject> check) {
  return runOverNodes<V, NodeLocalsKeySubject>(cancellation, nodes, view, check.Run, [&keys](const NodeInstance& node) {
    return nodeItemSubjects<NodeLocalsKeySubject>(
        node, [&keys](const std::string& id) { return keys.LocalsKeys(id); }, {"locals"},
        [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
          return newNodeLocalsKeySubject(item.SourceFile, std::move(segments), item.Value, node.ID);
        });
  });
}

template <class V>
Objections RunOnNodeTemplateFields(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                   const NodeTemplateFieldEnumerator& fields, const std::type_identity_t<V>& view,
                                   Check<V, NodeTemplateFieldSubject> check) {
  return runOverNodes<V, NodeTemplateFieldSubject>(
      cancellation, nodes, view, check.Run, [&fields](const NodeInstance& node) {
        subjectList<NodeTemplateFieldSubject> out;
        for (const TemplateFieldCoordinate& field : fields.NodeTemplateFields(node.ID)) {
          out.push_back(
              newNodeTemplateFieldSubject(field.SourceFile, authoredFieldSegments(field), node.ID, field.Value));
        }
        return out;
      });
}

template <class V>
Objections RunOnNodeArtifacts(const Cancellation& cancellation, const NodeEnumerator& nodes,
                              const ArtifactEnumerator& artifacts, const std::type_identity_t<V>& view,
                              Check<V, NodeArtifactSubject> check) {
  return runOverNodes<V, NodeArtifactSubject>(
      cancellation, nodes, view, check.Run, [&artifacts](const NodeInstance& node) {
        return nodeItemSubjects<NodeArtifactSubject>(
            node, [&artifacts](const std::string& id) { return artifacts.Artifacts(id); }, {"artifacts"},
            [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
              return newNodeArtifactSubject(item.SourceFile, std::move(segments), item.Value, node.ID);
            });
      });
}

template <class V>
Objections RunOnNodeArtifactsEntries(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                     const ArtifactsEntryEnumerator& entries, const std::type_identity_t<V>& view,
                                     Check<V, NodeArtifactsEntrySubject> check) {
  return runOverNodes<V, NodeArtifactsEntrySubject>(
      cancellation, nodes, view, check.Run, [&entries](const NodeInstance& node) {
        return nodeItemSubjects<NodeArtifactsEntrySubject>(
            node, [&entries](const std::string& id) { return entries.ArtifactsEntries(id); }, {"artifacts"},
            [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
              return newNodeArtifactsEntrySubject(item.SourceFile, std::move(segments), item.Value, node.ID);
            });
      });
}

template <class V>
Objections RunOnNodeEmittedPaths(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                 const NodeEmittedPathEnumerator& paths, const std::type_identity_t<V>& view,
                                 Check<V, NodePathSubject> check) {
  return runOverNodes<V, NodePathSubject>(cancellation, nodes, view, check.Run, [&paths](const NodeInstance& node) {
    // The component's place, worked out once for all of the node's paths.
    std::vector<std::string> place =
        componentAuthoredSegments(node.AuthoredName, node.SubsystemPath, node.SynthesizedSubsystem);
    subjectList<NodePathSubject> out;
    for (const std::string& path : paths.NodeEmittedPaths(node.ID)) {
      out.push_back(newNodePathSubject(node.SourceFile, place, path, node.ID));
    }
    return out;
  });
}

template <class V>
Objections RunOnNodePipelineSteps(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                  const PipelineStepEnumerator& steps, const std::type_identity_t<V>& view,
                                  Check<V, NodePipelineStepSubject> check) {
  return runOverNodes<V, NodePipelineStepSubject>(
      cancellation, nodes, view, check.Run, [&steps](const NodeInstance& node) {
        return nodeItemSubjects<NodePipelineStepSubject>(
            node, [&steps](const std::string& id) { return steps.PipelineSteps(id); }, {"pipeline"},
            [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
              return newNodePipelineStepSubject(item.SourceFile, std::move(segments), node.ID, item.Value);
            });
      });
}

template <class V>
Objections RunOnNodeRecipeImportFields(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                       const RecipeImportFieldEnumerator& fields, const std::type_identity_t<V>& view,
                                       Check<V, NodeRecipeImportFieldSubject> check) {
  return runOverNodes<V, NodeRecipeImportFieldSubject>(
      cancellation, nodes, view, check.Run, [&fields](const NodeInstance& node) {
        return nodeItemSubjects<NodeRecipeImportFieldSubject>(
            node, [&fields](const std::string& id) { return fields.RecipeImportFields(id); }, {},
            [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
              return newNodeRecipeImportFieldSubject(item.SourceFile, std::move(segments), node.ID, item.Value);
            });
      });
}

template <class V>
Objections RunOnNodeRecipeBoundaryBlocks(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                         const RecipeBoundaryBlockEnumerator& blocks,
                                         const std::type_identity_t<V>& view,
                                         Check<V, NodeRecipeBoundaryBlockSubject> check) {
  return runOverNodes<V, NodeRecipeBoundaryBlockSubject>(
      cancellation, nodes, view, check.Run, [&blocks](const NodeInstance& node) {
        return nodeItemSubjects<NodeRecipeBoundaryBlockSubject>(
            node, [&blocks](const std::string& id) { return blocks.RecipeBoundaryBlocks(id); }, {},
            [&node](const AuthoredCoordinate& item, std::vector<std::string> segments) {
              return newNodeRecipeBoundaryBlockSubject(item.SourceFile, std::move(segments), node.ID, item.Value);
            });
      });
}

VORLANE_CF_NODE_TRAVERSALS()

}  // namespace vorlane::compiler::constraint
