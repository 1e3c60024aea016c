// The document traversals and their instances for the view types in use.

#include "internal/compiler/constraint/documenttraversal.h"

#include <utility>

#include "internal/compiler/constraint/constraint_internal.h"

namespace vorlane::compiler::constraint {

namespace {

// Runs the rule on each subject the builder makes for an item, in the items' order. Items are
// taken as given: a repeated one runs the rule again.
template <class V, class S, class Item, class Make>
std::vector<Objection> traverseDocumentItems(const std::vector<Item>& items, const V& view, const Check<V, S>& check,
                                             Make make) {
  std::vector<Objection> out;
  for (const Item& item : items) {
    std::vector<Objection> found = check.Run(view, make(item));
    for (Objection& o : found) out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

template <class V>
std::vector<Objection> RunOnDocument(const std::string& file, const std::type_identity_t<V>& view,
                                     const Check<V, DocumentSubject>& check) {
  return check.Run(view, newDocumentSubject(file, {}));
}

template <class V>
std::vector<Objection> RunOnDocumentParameters(const std::string& file, const std::vector<std::string>& names,
                                               const std::type_identity_t<V>& view,
                                               const Check<V, DocumentParameterSubject>& check) {
  return traverseDocumentItems(names, view, check, [&file](const std::string& name) {
    return newDocumentParameterSubject(file, {"spec", "parameters", name}, name);
  });
}

template <class V>
std::vector<Objection> RunOnDocumentAssertions(const std::string& file, const std::vector<std::string>& names,
                                               const std::type_identity_t<V>& view,
                                               const Check<V, DocumentAssertionSubject>& check) {
  return traverseDocumentItems(names, view, check, [&file](const std::string& name) {
    return newDocumentAssertionSubject(file, {"spec", "assertions", name}, name);
  });
}

template <class V>
std::vector<Objection> RunOnDocumentSchemaPillars(const std::string& file, const std::vector<std::string>& keys,
                                                  const std::type_identity_t<V>& view,
                                                  const Check<V, DocumentSchemaPillarSubject>& check) {
  return traverseDocumentItems(keys, view, check, [&file](const std::string& key) {
    return newDocumentSchemaPillarSubject(file, {"spec", "schema", key}, key);
  });
}

template <class V>
std::vector<Objection> RunOnDocumentOutputLabels(const std::string& file, const std::string& block,
                                                 const std::vector<std::string>& keys,
                                                 const std::type_identity_t<V>& view,
                                                 const Check<V, DocumentOutputLabelSubject>& check) {
  return traverseDocumentItems(keys, view, check, [&file, &block](const std::string& key) {
    return newDocumentOutputLabelSubject(file, {"spec", block, key}, block, key);
  });
}

template <class V>
std::vector<Objection> RunOnDocumentRecipeSourceField(const std::string& file, const std::type_identity_t<V>& view,
                                                      const Check<V, DocumentRecipeSourceFieldSubject>& check) {
  return check.Run(view, newDocumentRecipeSourceFieldSubject(file, {"spec", "source"}, "source"));
}

template <class V>
std::vector<Objection> RunOnDocumentMappingEntries(const std::string& file,
                                                   const std::vector<ManifestRecipeMapping>& entries,
                                                   const std::type_identity_t<V>& view,
                                                   const Check<V, DocumentMappingEntrySubject>& check) {
  return traverseDocumentItems(entries, view, check, [&file](const ManifestRecipeMapping& entry) {
    return newDocumentMappingEntrySubject(file, MappingEntrySegments(entry.Tier, entry.Axis, entry.Key), entry.Axis,
                                          entry.Key, entry.Tier);
  });
}

template <class V>
std::vector<Objection> RunOnDocumentAnnotationBindings(const std::string& file, const std::vector<std::string>& keys,
                                                       const std::type_identity_t<V>& view,
                                                       const Check<V, DocumentAnnotationBindingSubject>& check) {
  return traverseDocumentItems(keys, view, check, [&file](const std::string& key) {
    return newDocumentAnnotationBindingSubject(file, {"spec", "mappings", "features", "annotations", key}, key);
  });
}

VORLANE_CF_DOCUMENT_TRAVERSALS()

}  // namespace vorlane::compiler::constraint
