// The traversals over authored scopes: subsystems, boundaries, modules and assembly paths, with
// the attachments written in them and the items those attachments' feature recipes bring.

#include "internal/compiler/constraint/traversal_internal.h"
#include "internal/compiler/constraint/traversals.h"
#include "internal/compiler/constraint/views.h"

namespace vorlane::compiler::constraint {

namespace {

// One subject per item of each attachment of the boundary, in the attachments' order and then
// the items'.
template <class S, class Item, class List, class Make>
subjectList<S> boundaryAttachmentItemSubjects(const std::string& boundary,
                                              const BoundaryAttachmentEnumerator& attachments, List list,
                                              Make make) {
  subjectList<S> out;
  for (const std::string& attachment : attachments.BoundaryAttachments(boundary)) {
    for (const Item& item : list(boundary, attachment)) out.push_back(make(attachment, item));
  }
  return out;
}

}  // namespace

template <class V>
Objections RunOnSubsystemAttachments(const Cancellation& cancellation, const SubsystemEnumerator& subsystems,
                                     const SubsystemAttachmentEnumerator& attachments,
                                     const std::type_identity_t<V>& view,
                                     Check<V, SubsystemAttachmentSubject> check) {
  return runOverAuthoredScopes<V, SubsystemAttachmentSubject>(
      cancellation, subsystems.Subsystems(), view, check.Run,
      [&attachments](const std::string& path, const std::string& file) {
        subjectList<SubsystemAttachmentSubject> out;
        for (const std::string& attachment : attachments.SubsystemAttachments(path)) {
          out.push_back(newSubsystemAttachmentSubject(
              file,
              nestedScopeSegments(subsystemNesting.key, subsystemNesting.separator, path, {"features", attachment}),
              attachment, path));
        }
        return out;
      });
}

template <class V>
Objections RunOnBoundaryAttachments(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                    const BoundaryAttachmentEnumerator& attachments,
                                    const std::type_identity_t<V>& view, Check<V, BoundaryAttachmentSubject> check) {
  return runOverAuthoredScopes<V, BoundaryAttachmentSubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&attachments](const std::string& path, const std::string& file) {
        subjectList<BoundaryAttachmentSubject> out;
        for (const std::string& attachment : attachments.BoundaryAttachments(path)) {
          out.push_back(newBoundaryAttachmentSubject(
              file,
              nestedScopeSegments(boundaryNesting.key, boundaryNesting.separator, path, {"features", attachment}),
              attachment, path));
        }
        return out;
      });
}

template <class V>
Objections RunOnModules(const Cancellation& cancellation, const ModuleEnumerator& modules,
                        const std::type_identity_t<V>& view, Check<V, ModuleSubject> check) {
  return runOverAuthoredScopes<V, ModuleSubject>(
      cancellation, modules.Modules(), view, check.Run, [](const std::string& path, const std::string& file) {
        return subjectList<ModuleSubject>{newModuleSubject(file, moduleAuthoredSegments(path), path)};
      });
}

template <class V>
Objections RunOnAssemblyPathProviders(const Cancellation& cancellation, const AssemblyPathEnumerator& paths,
                                      const AssemblyGroupProviderEnumerator& providers,
                                      const std::type_identity_t<V>& view,
                                      Check<V, AssemblyPathProviderSubject> check) {
  return runOverAuthoredScopes<V, AssemblyPathProviderSubject>(
      cancellation, paths.AssemblyPaths(), view, check.Run,
      [&providers](const std::string& path, const std::string& file) {
        // An assembly path is no authored key: the finding names the file alone.
        subjectList<AssemblyPathProviderSubject> out;
        for (const std::string& provider : providers.AssemblyGroupProviders(path)) {
          out.push_back(newAssemblyPathProviderSubject(file, {}, path, provider));
        }
        return out;
      });
}

template <class V>
Objections RunOnBoundaryPathTemplateFields(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                           const BoundaryPathTemplateFieldEnumerator& fields,
                                           const std::type_identity_t<V>& view,
                                           Check<V, BoundaryPathTemplateFieldSubject> check) {
  return runOverAuthoredScopes<V, BoundaryPathTemplateFieldSubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&fields](const std::string& path, const std::string& file) {
        subjectList<BoundaryPathTemplateFieldSubject> out;
        for (const std::string& field : fields.BoundaryPathTemplateFields(path)) {
          out.push_back(newBoundaryPathTemplateFieldSubject(
              file, nestedScopeSegments(boundaryNesting.key, boundaryNesting.separator, path, {field}), path, field));
        }
        return out;
      });
}

template <class V>
Objections RunOnBoundaryAttachmentTemplateFields(const Cancellation& cancellation,
                                                 const BoundaryEnumerator& boundaries,
                                                 const BoundaryAttachmentEnumerator& attachments,
                                                 const BoundaryAttachmentTemplateFieldEnumerator& fields,
                                                 const std::type_identity_t<V>& view,
                                                 Check<V, BoundaryAttachmentTemplateFieldSubject> check) {
  return runOverAuthoredScopes<V, BoundaryAttachmentTemplateFieldSubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&attachments, &fields](const std::string& path, const std::string&) {
        return boundaryAttachmentItemSubjects<BoundaryAttachmentTemplateFieldSubject, TemplateFieldCoordinate>(
            path, attachments,
            [&fields](const std::string& b, const std::string& a) { return fields.BoundaryAttachmentTemplateFields(b, a); },
            [&path](const std::string& attachment, const TemplateFieldCoordinate& c) {
              return newBoundaryAttachmentTemplateFieldSubject(c.SourceFile, authoredFieldSegments(c), attachment, path,
                                                               c.Value);
            });
      });
}

template <class V>
Objections RunOnBoundaryAttachmentLocalsKeys(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                             const BoundaryAttachmentEnumerator& attachments,
                                             const BoundaryAttachmentLocalsKeyEnumerator& keys,
                                             const std::type_identity_t<V>& view,
                                             Check<V, BoundaryAttachmentLocalsKeySubject> check) {
  return runOverAuthoredScopes<V, BoundaryAttachmentLocalsKeySubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&attachments, &keys](const std::string& path, const std::string&) {
        return boundaryAttachmentItemSubjects<BoundaryAttachmentLocalsKeySubject, AuthoredCoordinate>(
            path, attachments,
            [&keys](const std::string& b, const std::string& a) { return keys.BoundaryAttachmentLocalsKeys(b, a); },
            [&path](const std::string& attachment, const AuthoredCoordinate& c) {
              return newBoundaryAttachmentLocalsKeySubject(c.SourceFile, documentSpecSegments({"locals", c.Value}),
                                                           attachment, path, c.Value);
            });
      });
}

template <class V>
Objections RunOnBoundaryAttachmentPipelineSteps(const Cancellation& cancellation,
                                                const BoundaryEnumerator& boundaries,
                                                const BoundaryAttachmentEnumerator& attachments,
                                                const BoundaryAttachmentPipelineStepEnumerator& steps,
                                                const std::type_identity_t<V>& view,
                                                Check<V, BoundaryAttachmentPipelineStepSubject> check) {
  return runOverAuthoredScopes<V, BoundaryAttachmentPipelineStepSubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&attachments, &steps](const std::string& path, const std::string&) {
        return boundaryAttachmentItemSubjects<BoundaryAttachmentPipelineStepSubject, AuthoredCoordinate>(
            path, attachments,
            [&steps](const std::string& b, const std::string& a) { return steps.BoundaryAttachmentPipelineSteps(b, a); },
            [&path](const std::string& attachment, const AuthoredCoordinate& c) {
              return newBoundaryAttachmentPipelineStepSubject(
                  c.SourceFile, documentSpecSegments({"pipeline", c.Value}), attachment, path, c.Value);
            });
      });
}

template <class V>
Objections RunOnBoundaryAttachmentArtifacts(const Cancellation& cancellation, const BoundaryEnumerator& boundaries,
                                            const BoundaryAttachmentEnumerator& attachments,
                                            const BoundaryAttachmentArtifactEnumerator& artifacts,
                                            const std::type_identity_t<V>& view,
                                            Check<V, BoundaryAttachmentArtifactSubject> check) {
  return runOverAuthoredScopes<V, BoundaryAttachmentArtifactSubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&attachments, &artifacts](const std::string& path, const std::string&) {
        return boundaryAttachmentItemSubjects<BoundaryAttachmentArtifactSubject, AuthoredCoordinate>(
            path, attachments,
            [&artifacts](const std::string& b, const std::string& a) {
              return artifacts.BoundaryAttachmentArtifacts(b, a);
            },
            [&path](const std::string& attachment, const AuthoredCoordinate& c) {
              return newBoundaryAttachmentArtifactSubject(c.SourceFile, documentSpecSegments({"artifacts", c.Value}),
                                                          c.Value, attachment, path);
            });
      });
}

template <class V>
Objections RunOnBoundaryAttachmentEmittedPaths(const Cancellation& cancellation,
                                               const BoundaryEnumerator& boundaries,
                                               const BoundaryAttachmentEnumerator& attachments,
                                               const BoundaryAttachmentEmittedPathEnumerator& paths,
                                               const std::type_identity_t<V>& view,
                                               Check<V, BoundaryAttachmentPathSubject> check) {
  return runOverAuthoredScopes<V, BoundaryAttachmentPathSubject>(
      cancellation, boundaries.Boundaries(), view, check.Run,
      [&attachments, &paths](const std::string& path, const std::string&) {
        return boundaryAttachmentItemSubjects<BoundaryAttachmentPathSubject, AuthoredCoordinate>(
            path, attachments,
            [&paths](const std::string& b, const std::string& a) { return paths.BoundaryAttachmentEmittedPaths(b, a); },
            [&path](const std::string& attachment, const AuthoredCoordinate& c) {
              // An emitted path is no authored key: the finding names the file alone.
              return newBoundaryAttachmentPathSubject(c.SourceFile, {}, attachment, path, c.Value);
            });
      });
}

VORLANE_CF_SCOPE_TRAVERSALS()

}  // namespace vorlane::compiler::constraint
