#pragma once

// The document traversals: each runs a rule once per authored coordinate of one document (its
// parameters, assertions, schema keys, output labels, mapping entries or annotation bindings),
// on a subject placed at the coordinate's authored place in the file, and returns every
// objection in order. They cannot fail and take no cancellation: a document is small, and a rule
// that faults stops the run itself.
//
// The view is handed to the rule unchanged. The traversals exist for the view types in use:
// DocumentView for all, CatalogView also for the annotation-binding and mapping-entry ones,
// GraphView also for the mapping-entry one. A rule over DocumentView takes any later view as is.

#include <string>
#include <type_traits>
#include <vector>

#include "internal/compiler/constraint/check.h"
#include "internal/compiler/constraint/kinds.h"
#include "internal/compiler/constraint/objection.h"
#include "internal/compiler/constraint/views.h"

namespace vorlane::compiler::constraint {

// One subject with an empty locator.
template <class V>
std::vector<Objection> RunOnDocument(const std::string& file, const std::type_identity_t<V>& view,
                                     const Check<V, DocumentSubject>& check);

// One subject per name, at spec.parameters.<name>.
template <class V>
std::vector<Objection> RunOnDocumentParameters(const std::string& file, const std::vector<std::string>& names,
                                               const std::type_identity_t<V>& view,
                                               const Check<V, DocumentParameterSubject>& check);

// One subject per name, at spec.assertions.<name>.
template <class V>
std::vector<Objection> RunOnDocumentAssertions(const std::string& file, const std::vector<std::string>& names,
                                               const std::type_identity_t<V>& view,
                                               const Check<V, DocumentAssertionSubject>& check);

// One subject per key, at spec.schema.<key>.
template <class V>
std::vector<Objection> RunOnDocumentSchemaPillars(const std::string& file, const std::vector<std::string>& keys,
                                                  const std::type_identity_t<V>& view,
                                                  const Check<V, DocumentSchemaPillarSubject>& check);

// One subject per key of the label block ("outputLabels" or "outputComponentLabels"), at
// spec.<block>.<key>.
template <class V>
std::vector<Objection> RunOnDocumentOutputLabels(const std::string& file, const std::string& block,
                                                 const std::vector<std::string>& keys,
                                                 const std::type_identity_t<V>& view,
                                                 const Check<V, DocumentOutputLabelSubject>& check);

// One subject for the field "source", at spec.source.
template <class V>
std::vector<Objection> RunOnDocumentRecipeSourceField(const std::string& file, const std::type_identity_t<V>& view,
                                                      const Check<V, DocumentRecipeSourceFieldSubject>& check);

// One subject per entry, at spec.mappings.<tier>.<axis>.<key>.
template <class V>
std::vector<Objection> RunOnDocumentMappingEntries(const std::string& file,
                                                   const std::vector<ManifestRecipeMapping>& entries,
                                                   const std::type_identity_t<V>& view,
                                                   const Check<V, DocumentMappingEntrySubject>& check);

// One subject per key, at spec.mappings.features.annotations.<key>.
template <class V>
std::vector<Objection> RunOnDocumentAnnotationBindings(const std::string& file, const std::vector<std::string>& keys,
                                                       const std::type_identity_t<V>& view,
                                                       const Check<V, DocumentAnnotationBindingSubject>& check);

// Instantiated in documenttraversal.cpp.
#define VORLANE_CF_TRAVERSAL(prefix, name, kind, V, ...)                                             \
  prefix template std::vector<Objection> name<V>(const std::string&, __VA_ARGS__ const V&, \
                                                 const Check<V, kind>&);
#define VORLANE_CF_DOCUMENT_TRAVERSALS(prefix)                                                                       \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocument, DocumentSubject, DocumentView, )                                       \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentParameters, DocumentParameterSubject, DocumentView,                      \
                       const std::vector<std::string>&, )                                                            \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentAssertions, DocumentAssertionSubject, DocumentView,                      \
                       const std::vector<std::string>&, )                                                            \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentSchemaPillars, DocumentSchemaPillarSubject, DocumentView,                \
                       const std::vector<std::string>&, )                                                            \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentOutputLabels, DocumentOutputLabelSubject, DocumentView,                  \
                       const std::string&, const std::vector<std::string>&, )                                        \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentRecipeSourceField, DocumentRecipeSourceFieldSubject, DocumentView, )     \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentMappingEntries, DocumentMappingEntrySubject, DocumentView,               \
                       const std::vector<ManifestRecipeMapping>&, )                                                  \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentMappingEntries, DocumentMappingEntrySubject, CatalogView,                \
                       const std::vector<ManifestRecipeMapping>&, )                                                  \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentMappingEntries, DocumentMappingEntrySubject, GraphView,                  \
                       const std::vector<ManifestRecipeMapping>&, )                                                  \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentAnnotationBindings, DocumentAnnotationBindingSubject, DocumentView,      \
                       const std::vector<std::string>&, )                                                            \
  VORLANE_CF_TRAVERSAL(prefix, RunOnDocumentAnnotationBindings, DocumentAnnotationBindingSubject, CatalogView,       \
                       const std::vector<std::string>&, )

VORLANE_CF_DOCUMENT_TRAVERSALS(extern)

}  // namespace vorlane::compiler::constraint
