#pragma once

// Inside the merger: the pieces the merge and the provenance walks share.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/validator/merger/merger.h"

namespace vorlane::validator::merger {

// The marker of a merged node.
inline constexpr std::string_view kSourceOrigin = "__source_origin";

// detectNarrowing over two present nodes and their members' sources.
std::vector<NarrowingViolation> narrowingOf(const lib::Schema& parent, const std::string& parentSource,
                                            const lib::Schema& child, const std::string& childSource,
                                            const std::string& path, const provenanceMap& provenance);
// Deep equality of JSON values, numbers by value.
bool jsonEqual(const json::Value& a, const json::Value& b);
// A JSON value as Go's %v prints the decoded value.
std::string valueText(const json::Value& v);
// The provenance keys of the keywords present on the node, the extra keywords last.
std::vector<std::string> presentKeywords(const lib::Schema& s);
// Calls visit for every nested node the provenance walks reach, at its merge path: properties,
// the four single sub-schemas, the composition branches (at the node's own path), not and the
// conditional group (the same), and the definitions.
template <class S, class F>
void forEachNested(S& s, const std::string& path, const F& visit) {
  for (auto& [name, sub] : s.Properties) {
    if (sub) visit(*sub, joinPath(path, name));
  }
  if (s.Items) visit(*s.Items, joinPath(path, "items"));
  if (s.AdditionalProperties) visit(*s.AdditionalProperties, joinPath(path, "additionalProperties"));
  if (s.PropertyNames) visit(*s.PropertyNames, joinPath(path, "propertyNames"));
  if (s.Contains) visit(*s.Contains, joinPath(path, "contains"));
  for (auto* list : {&s.AllOf, &s.AnyOf, &s.OneOf}) {
    for (auto& branch : *list) visit(branch, path);
  }
  for (auto* box : {&s.Not, &s.If, &s.Then, &s.Else}) {
    if (*box) visit(**box, path);
  }
  for (auto& [name, sub] : s.Defs) {
    if (sub) visit(*sub, joinPath(path, "$defs." + name));
  }
  for (auto& [name, sub] : s.Definitions) {
    if (sub) visit(*sub, joinPath(path, "definitions." + name));
  }
}

}  // namespace vorlane::validator::merger
