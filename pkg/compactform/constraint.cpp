// Compact constraints (the short vocabulary translated into JSON Schema keywords) and implicit
// objects (a mapping of property names turned into a closed object).

#include "pkg/compactform/internal.h"
#include "platform/base/fmt.h"

namespace vorlane::compactform {

Result<std::string> minMaxKeyForType(std::string_view declared, bool isMinimum, const std::string& path,
                                     std::string_view keyword, int line) {
  if (declared == "integer" || declared == "number") return std::string(isMinimum ? "minimum" : "maximum");
  if (declared == "string") return std::string(isMinimum ? "minLength" : "maxLength");
  if (declared == "array") return std::string(isMinimum ? "minItems" : "maxItems");
  if (declared.empty()) {
    return std::unexpected(compileError(
        ErrConstraintTypeMismatch(), path, line, std::string(keyword),
        "constraint applies to a single declared type (integer/number/string/array); `type:` is unresolved (union or "
        "absent) — narrow `type:` to a single value or remove this constraint"));
  }
  return std::unexpected(compileError(ErrConstraintTypeMismatch(), path, line, std::string(keyword),
                                      "constraint applies to integer/number/string/array; declared type is `" +
                                          std::string(declared) + "`"));
}

MapResult emitCompactConstraint(NodeP n, const std::string& path, const compileCtx& ctx) {
  const std::vector<keyed> keys = scalarKeys(n);
  PlainMap out;
  std::string declared;
  for (const keyed& k : keys) {
    if (k.key != "type" || k.value == nullptr) continue;
    if (k.value->kind == yaml::Kind::kSequence) {
      auto list = emitSequence(k.value, childPath(path, "type"), ctx);
      if (!list) return std::unexpected(list.error());
      out.insert_or_assign("type", Any(std::move(*list)));
      declared.clear();
    } else if (k.value->kind == yaml::Kind::kScalar) {
      out.insert_or_assign("type", Any(k.value->value));
      declared = k.value->value;
    } else {
      return std::unexpected(compileError(ErrConstraintTypeMismatch(), path, k.value->line, "type",
                                          "expected a scalar type name or a sequence of type names (JSON Schema "
                                          "2020-12 array-of-types); got unsupported node kind"));
    }
  }
  std::vector<std::string> leafNames;
  for (const keyed& k : keys) {
    const std::string at = childPath(path, k.key);
    auto put = [&](const std::string& key, Value v) -> Error {
      if (!v) return v.error();
      out.insert_or_assign(key, std::move(*v));
      return nullptr;
    };
    auto putMap = [&](const std::string& key, MapResult v) -> Error {
      if (!v) return v.error();
      out.insert_or_assign(key, Any(std::move(*v)));
      return nullptr;
    };
    Error err;
    if (k.key == "type" || k.key == "$mode") {
      continue;
    } else if (k.key == "required") {
      if (k.value != nullptr && k.value->kind == yaml::Kind::kSequence) {
        auto list = emitSequence(k.value, at, ctx);
        if (!list) return std::unexpected(list.error());
        out.insert_or_assign("required", Any(std::move(*list)));
      }
    } else if (k.key == "min" || k.key == "max") {
      auto key = minMaxKeyForType(declared, k.key == "min", path, k.key, lineOf(n));
      if (!key) return std::unexpected(key.error());
      out.insert_or_assign(*key, decodeScalar(k.value));
    } else if (k.key == "then" || k.key == "else" || k.key == "items" || k.key == "additionalProperties") {
      err = put(k.key, compileNode(k.value, at, ctx));
    } else if (k.key == "when" || k.key == "validate" || k.key == "validateMessage" || k.key == "sensitive") {
      out.insert_or_assign("x-vorlane-" + k.key, decodeScalar(k.value));
    } else if (k.key == "$ref") {
      out.insert_or_assign("$ref", k.value != nullptr && k.value->kind == yaml::Kind::kScalar ? Any(k.value->value)
                                                                                               : decodeScalar(k.value));
    } else if (k.key == "$defs" || k.key == "definitions" || k.key == "dependentSchemas" ||
               k.key == "patternProperties") {
      err = putMap(k.key, emitSchemaMap(k.value, at, ctx));
    } else if (k.key == "properties") {
      err = putMap(k.key, emitSchemaMap(k.value, at, ctx));
      leafNames = requiredLeafNames(k.value);
    } else if (k.key == "valuesType") {
      if (k.value == nullptr || k.value->kind != yaml::Kind::kScalar) {
        return std::unexpected(compileError(ErrConstraintTypeMismatch(), path, lineOf(n), "valuesType",
                                            "expected a scalar type name"));
      }
      PlainMap values;
      values.emplace("type", Any(k.value->value));
      out.insert_or_assign("additionalProperties", Any(std::move(values)));
    } else if (!isKnownKeyword(k.key)) {
      return std::unexpected(compileError(ErrUnknownKeyword(), path, lineOf(n), k.key, "unknown keyword"));
    } else {
      err = put(k.key, emitKeywordValue(k.key, k.value, at, ctx));
    }
    if (err) return std::unexpected(err);
  }
  mergeRequired(out, leafNames);
  impliedIf(out);
  return out;
}

MapResult emitImplicitObject(NodeP n, const std::string& path, const compileCtx& ctx) {
  PlainMap properties;
  List required;
  std::vector<std::pair<std::string, PlainMap>> setAside;
  for (const keyed& k : scalarKeys(n)) {
    const std::string at = childPath(path, k.key);
    if (k.key == "$defs" || k.key == "definitions") {
      auto m = emitSchemaMap(k.value, at, ctx);
      if (!m) return std::unexpected(m.error());
      setAside.emplace_back(k.key, std::move(*m));
      continue;
    }
    auto v = compileNode(k.value, at, ctx);
    if (!v) return std::unexpected(v.error());
    properties.insert_or_assign(k.key, std::move(*v));
    if (k.value != nullptr && k.value->kind == yaml::Kind::kMapping) {
      bool marked = false;
      for (size_t i = 0; i + 1 < k.value->content.size(); i += 2) {
        NodeP rk = k.value->content[i].get();
        NodeP rv = k.value->content[i + 1].get();
        if (rk->kind == yaml::Kind::kScalar && rk->value == "required" && rv->kind == yaml::Kind::kScalar &&
            rv->value == "true") {
          marked = true;
          break;
        }
      }
      if (marked) required.push_back(Any(k.key));
    }
  }
  PlainMap out;
  out.emplace("type", Any("object"));
  out.emplace("properties", Any(std::move(properties)));
  out.emplace("additionalProperties", Any(false));
  if (!required.empty()) out.emplace("required", Any(std::move(required)));
  for (auto& [key, m] : setAside) out.insert_or_assign(key, Any(std::move(m)));
  return out;
}

}  // namespace vorlane::compactform
