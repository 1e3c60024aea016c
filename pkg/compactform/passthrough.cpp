// Content that is JSON Schema already, or close to it: the passthrough, the $jsonschema escape,
// the compositions and in-document references.

#include "pkg/anchorcycle/anchorcycle.h"
#include "pkg/compactform/internal.h"
#include "platform/yaml/parse.h"

namespace vorlane::compactform {

MapResult emitJSONSchemaPassthrough(NodeP n, const std::string& path, const compileCtx& ctx) {
  PlainMap out;
  std::vector<std::string> leafNames;
  for (const keyed& k : scalarKeys(n)) {
    if (k.key == "$mode") continue;
    if (!isKnownKeyword(k.key)) {
      return std::unexpected(compileError(ErrUnknownKeyword(), path, lineOf(n), k.key, "unknown keyword"));
    }
    const std::string at = childPath(path, k.key);
    if (k.key == "$defs" || k.key == "properties" || k.key == "dependentSchemas" || k.key == "patternProperties") {
      auto m = emitSchemaMap(k.value, at, ctx);
      if (!m) return std::unexpected(m.error());
      out.insert_or_assign(k.key, Any(std::move(*m)));
      if (k.key == "properties") leafNames = requiredLeafNames(k.value);
      continue;
    }
    auto v = emitKeywordValue(k.key, k.value, at, ctx);
    if (!v) return std::unexpected(v.error());
    out.insert_or_assign(k.key, std::move(*v));
  }
  mergeRequired(out, leafNames);
  return out;
}

MapResult emitEscape(NodeP n, const std::string& path, const compileCtx& ctx) {
  NodeP value = firstValue(n, "$jsonschema");
  if (value == nullptr) return PlainMap();
  compileCtx escaped = ctx;
  escaped.jsonSchema = true;
  const std::string inner = childPath(path, "$jsonschema");
  if (value->kind == yaml::Kind::kScalar) {
    auto doc = yaml::Parse(value->value);
    if (!doc) {
      return std::unexpected(compileError(ErrEscapeContentInvalid(), path, value->line, "$jsonschema",
                                          "escape content does not parse as YAML: " + doc.error().Text()));
    }
    if (auto name = anchorcycle::Find(doc->get())) {
      return std::unexpected(anchorCycleError(*name, path, value->line, "$jsonschema"));
    }
    if (Error err = refuseRepeatedKey(doc->get(), path, value->line, "$jsonschema")) return std::unexpected(err);
    NodeP root = doc->get();
    if (root->kind == yaml::Kind::kDocument && !root->content.empty()) root = root->content[0].get();
    auto v = compileNode(root, inner, escaped);
    if (!v) return std::unexpected(v.error());
    if (PlainMap* m = v->As<PlainMap>()) return std::move(*m);
    PlainMap wrapped;
    wrapped.emplace("value", std::move(*v));
    return wrapped;
  }
  if (value->kind == yaml::Kind::kMapping) {
    auto v = dispatchMapping(value, inner, escaped);
    if (!v) return std::unexpected(v.error());
    if (PlainMap* m = v->As<PlainMap>()) return std::move(*m);
    return PlainMap();
  }
  return std::unexpected(compileError(ErrEscapeContentInvalid(), path, value->line, "$jsonschema",
                                      "expected block-scalar string or nested mapping"));
}

MapResult emitComposition(NodeP n, std::string_view keyword, const std::string& path, const compileCtx& ctx) {
  PlainMap out;
  for (const keyed& k : scalarKeys(n)) {
    if (k.key == "$mode") continue;
    if (k.key == keyword) {
      if (k.value == nullptr || k.value->kind != yaml::Kind::kSequence) {
        return std::unexpected(compileError(ErrEscapeContentInvalid(), path, lineOf(k.value), k.key,
                                            "expected a sequence of schemas"));
      }
      List items;
      for (size_t i = 0; i < k.value->content.size(); ++i) {
        auto v = compileNode(k.value->content[i].get(), childPath(path, k.key + "[" + std::to_string(i) + "]"), ctx);
        if (!v) return std::unexpected(v.error());
        items.push_back(std::move(*v));
      }
      out.insert_or_assign(k.key, Any(std::move(items)));
      continue;
    }
    if (!isKnownKeyword(k.key)) {
      return std::unexpected(compileError(ErrUnknownKeyword(), path, lineOf(n), k.key, "unknown keyword"));
    }
    auto v = emitKeywordValue(k.key, k.value, childPath(path, k.key), ctx);
    if (!v) return std::unexpected(v.error());
    std::string key = k.key;
    if (key == "when" || key == "validate" || key == "sensitive" || key == "validateMessage") key = "x-vorlane-" + key;
    out.insert_or_assign(key, std::move(*v));
  }
  impliedIf(out);
  return out;
}

MapResult emitReference(NodeP n, const std::string& path, const compileCtx& ctx) {
  for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
    NodeP k = n->content[i].get();
    NodeP v = n->content[i + 1].get();
    if (k->kind != yaml::Kind::kScalar || k->value != "$ref" || v->kind != yaml::Kind::kScalar) continue;
    if (!v->value.empty() && !v->value.starts_with("#")) return emitWithXRefExpand(n, v->value, path, ctx);
    break;
  }
  return emitInDocumentReference(n, path, ctx);
}

MapResult emitInDocumentReference(NodeP n, const std::string& path, const compileCtx& ctx) {
  NodeP v = firstValue(n, "$ref");
  if (v != nullptr && v->kind == yaml::Kind::kScalar && !v->value.empty()) return emitCompactConstraint(n, path, ctx);
  return std::unexpected(compileError(ErrReferenceUnresolvable(), path, lineOf(v), "$ref",
                                      "expected a non-empty reference URL"));
}

}  // namespace vorlane::compactform
