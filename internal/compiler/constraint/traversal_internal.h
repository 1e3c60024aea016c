#pragma once

// The walks the traversals over a compiled stage share: over nodes, over authored scopes, and the
// short loop over whole instances. Each consults the cancellation check once per node, scope or
// instance, before that one's subjects are built, and returns its error alone: objections
// gathered before a cancellation are dropped, so a caller never acts on half a stage. Also the
// attachment-site lookup and the segments of a pillar leaf.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/compiler/constraint/constraint_internal.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

template <class S>
using subjectList = std::vector<std::shared_ptr<const S>>;

// The rule function of a Check.
template <class V, class S>
using ruleOf = decltype(Check<V, S>::Run);

// Runs the rule on each subject in order and appends what it returns, in its order.
template <class V, class S>
void runRuleOn(const subjectList<S>& subjects, const V& view, const ruleOf<V, S>& run, std::vector<Objection>& out) {
  for (const std::shared_ptr<const S>& subject : subjects) {
    std::vector<Objection> found = run(view, subject);
    for (Objection& o : found) out.push_back(std::move(o));
  }
}

// Every node the enumerator lists, in its order: the check, then all of the node's subjects, then
// the rule on each of them.
template <class V, class S, class Build>
Result<std::vector<Objection>> runOverNodes(const Cancellation& cancellation, const NodeEnumerator& nodes,
                                            const V& view, const ruleOf<V, S>& run, Build build) {
  std::vector<NodeInstance> listed = nodes.Nodes();
  std::vector<Objection> out;
  for (const NodeInstance& node : listed) {
    if (Error err = frameworkAccess::cancellationErr(cancellation)) return std::unexpected(std::move(err));
    subjectList<S> subjects = build(node);
    runRuleOn<V, S>(subjects, view, run, out);
  }
  return out;
}

// Every scope of the list, in order: the check, then the step's subjects for the scope's value
// and file, then the rule on each of them.
template <class V, class S, class Step>
Result<std::vector<Objection>> runOverAuthoredScopes(const Cancellation& cancellation,
                                                     const std::vector<AuthoredCoordinate>& scopes, const V& view,
                                                     const ruleOf<V, S>& run, Step step) {
  std::vector<Objection> out;
  for (const AuthoredCoordinate& scope : scopes) {
    if (Error err = frameworkAccess::cancellationErr(cancellation)) return std::unexpected(std::move(err));
    subjectList<S> subjects = step(scope.Value, scope.SourceFile);
    runRuleOn<V, S>(subjects, view, run, out);
  }
  return out;
}

// The loop of the connection, placement and annotation traversals: every instance yields exactly
// one subject, built just before its rule runs.
template <class V, class S, class Instance, class Build>
Result<std::vector<Objection>> runOverInstances(const Cancellation& cancellation,
                                                const std::vector<Instance>& instances, const V& view,
                                                const ruleOf<V, S>& run, Build build) {
  std::vector<Objection> out;
  for (const Instance& instance : instances) {
    if (Error err = frameworkAccess::cancellationErr(cancellation)) return std::unexpected(std::move(err));
    std::shared_ptr<const S> subject = build(instance);
    std::vector<Objection> found = run(view, std::move(subject));
    for (Objection& o : found) out.push_back(std::move(o));
  }
  return out;
}

// The attachment-site side of a slot or attachment enumerator, or none when it does not know
// where its names are written. Asked once per traversal call.
const AttachmentSiteEnumerator* attachmentSitesOf(const SlotEnumerator& slots);
const AttachmentSiteEnumerator* attachmentSitesOf(const AttachmentEnumerator& attachments);

// Where the slot or attachment of the node is written, when the stage knows.
std::optional<AttachmentSite> recordedAttachmentSite(const AttachmentSiteEnumerator* sites, const std::string& node,
                                                     const std::string& name);

// The segments of one leaf an attachment writes into a pillar: the leaf's site under the pillar's
// nesting, then features, the attachment, the pillar and the leaf's dotted parts; none without a
// nesting.
std::vector<std::string> pillarLeafSegments(const std::optional<nesting>& pillarNest, const std::string& attachment,
                                            const std::string& pillar, const AttachmentLeaf& leaf);

}  // namespace vorlane::compiler::constraint
