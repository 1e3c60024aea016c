// Moving around inside a schema record: its sub-schemas in a fixed keyword order, JSON Pointers
// and in-document references.

#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {

namespace {

void addOne(std::vector<subSchema>& out, keywordField field, const lib::Box<lib::Schema>& s) {
  if (s) out.push_back({std::string(schemaKeyword(field)), s.get(), ""});
}

void addList(std::vector<subSchema>& out, keywordField field, const lib::SchemaList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    out.push_back({std::string(schemaKeyword(field)) + "/" + std::to_string(i), &list[i], ""});
  }
}

void addMap(std::vector<subSchema>& out, keywordField field, const lib::SchemaMap& map, bool definitions) {
  // std::map keeps its keys in byte order.
  for (const auto& [key, s] : map) {
    if (!s) continue;
    out.push_back({std::string(schemaKeyword(field)) + "/" + escapePointerSegment(key), s.get(),
                   definitions ? key : std::string()});
  }
}

}  // namespace

std::string_view schemaKeyword(keywordField field) {
  switch (field) {
    case keywordField::kDefs: return "$defs";
    case keywordField::kDefinitions: return "definitions";
    case keywordField::kDependencies: return "dependencies";
    case keywordField::kPrefixItems: return "prefixItems";
    case keywordField::kItems:
    case keywordField::kItemsArray: return "items";
    case keywordField::kAdditionalItems: return "additionalItems";
    case keywordField::kContains: return "contains";
    case keywordField::kUnevaluatedItems: return "unevaluatedItems";
    case keywordField::kProperties: return "properties";
    case keywordField::kPatternProperties: return "patternProperties";
    case keywordField::kAdditionalProperties: return "additionalProperties";
    case keywordField::kPropertyNames: return "propertyNames";
    case keywordField::kUnevaluatedProperties: return "unevaluatedProperties";
    case keywordField::kAllOf: return "allOf";
    case keywordField::kAnyOf: return "anyOf";
    case keywordField::kOneOf: return "oneOf";
    case keywordField::kNot: return "not";
    case keywordField::kIf: return "if";
    case keywordField::kThen: return "then";
    case keywordField::kElse: return "else";
    case keywordField::kDependentSchemas: return "dependentSchemas";
    case keywordField::kContentSchema: return "contentSchema";
  }
  return "";
}

std::vector<subSchema> subSchemas(const lib::Schema& s) {
  using F = keywordField;
  std::vector<subSchema> out;
  addMap(out, F::kDefs, s.Defs, true);
  addMap(out, F::kDefinitions, s.Definitions, true);
  addMap(out, F::kDependencies, s.DependencySchemas, false);
  addList(out, F::kPrefixItems, s.PrefixItems);
  addOne(out, F::kItems, s.Items);
  addList(out, F::kItemsArray, s.ItemsArray);
  addOne(out, F::kAdditionalItems, s.AdditionalItems);
  addOne(out, F::kContains, s.Contains);
  addOne(out, F::kUnevaluatedItems, s.UnevaluatedItems);
  addMap(out, F::kProperties, s.Properties, false);
  addMap(out, F::kPatternProperties, s.PatternProperties, false);
  addOne(out, F::kAdditionalProperties, s.AdditionalProperties);
  addOne(out, F::kPropertyNames, s.PropertyNames);
  addOne(out, F::kUnevaluatedProperties, s.UnevaluatedProperties);
  addList(out, F::kAllOf, s.AllOf);
  addList(out, F::kAnyOf, s.AnyOf);
  addList(out, F::kOneOf, s.OneOf);
  addOne(out, F::kNot, s.Not);
  addOne(out, F::kIf, s.If);
  addOne(out, F::kThen, s.Then);
  addOne(out, F::kElse, s.Else);
  addMap(out, F::kDependentSchemas, s.DependentSchemas, false);
  addOne(out, F::kContentSchema, s.ContentSchema);
  return out;
}

std::string escapePointerSegment(std::string_view text) {
  return strings::ReplaceAll(strings::ReplaceAll(text, "~", "~0"), "/", "~1");
}

const lib::Schema* schemaAtPointer(const lib::Schema& schema, std::string_view pointer) {
  if (pointer.empty()) return &schema;
  if (pointer.front() != '/') return nullptr;
  const std::vector<std::string> tokens = strings::Split(pointer.substr(1), "/");
  const lib::Schema* current = &schema;
  for (size_t i = 0; i < tokens.size();) {
    const lib::Schema* next = nullptr;
    size_t used = 0;
    for (const subSchema& sub : subSchemas(*current)) {
      const std::string_view seg = sub.segment;
      const size_t slash = seg.find('/');
      if (seg.substr(0, slash) != tokens[i]) continue;
      if (slash == std::string_view::npos) {
        next = sub.schema;
        used = 1;
        break;
      }
      if (i + 1 < tokens.size() && seg.substr(slash + 1) == tokens[i + 1]) {
        next = sub.schema;
        used = 2;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    current = next;
    i += used;
  }
  return current;
}

const lib::Schema* referenceTarget(const schemaAdapter& adapter, std::string_view reference, const lib::SchemaMap& defs) {
  for (std::string_view prefix : {std::string_view("#/$defs/"), std::string_view("#/definitions/")}) {
    if (!strings::HasPrefix(reference, prefix)) continue;
    const std::string_view name = reference.substr(prefix.size());
    if (name.empty() || name.find('/') != std::string_view::npos) continue;
    if (auto it = defs.find(std::string(name)); it != defs.end() && it->second) return it->second.get();
  }
  if (!reference.empty() && reference.front() == '#') {
    if (!adapter.root) return nullptr;
    return schemaAtPointer(*adapter.root, reference.substr(1));
  }
  return nullptr;
}

lib::Schema unsharedCopy(const lib::Schema& schema) {
  lib::Schema out = schema;
  auto detach = [](lib::Schema& sub) { sub = unsharedCopy(std::as_const(sub)); };
  forEachSubSchema(out, detach);
  return out;
}

bool isTrueSchema(const lib::Schema* schema) { return schema != nullptr && schema->IsTrue(); }

}  // namespace vorlane::validator::jsonschema
