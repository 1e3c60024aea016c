#include "platform/jsonschema/schema.h"

#include "platform/base/fmt.h"
#include "platform/json/errors.h"
#include "platform/jsonschema/decimal.h"

namespace vorlane::jsonschema {

Schema Schema::False() {
  Schema s;
  s.Not = Box<Schema>(Schema{});
  return s;
}

// Compared against one shared instance each: building and dropping a whole record per question
// was most of the cost of asking.
bool Schema::IsTrue() const {
  static const Schema* const empty = new Schema();
  return *this == *empty;
}

bool Schema::IsFalse() const {
  if (!Not || !Not->IsTrue()) return false;
  static const Schema* const onlyNot = new Schema(False());
  return *this == *onlyNot;
}

namespace {

std::string kindWord(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::kNull: return "null";
    case json::Value::Kind::kBool: return "bool";
    case json::Value::Kind::kNumber: return "number";
    case json::Value::Kind::kString: return "string";
    case json::Value::Kind::kArray: return "array";
    case json::Value::Kind::kObject: return "object";
  }
  return "value";
}

class SchemaReader {
 public:
  Result<Schema> schema(const json::Value& v, const std::string& path, int depth) {
    if (depth > kMaxSchemaDepth) {
      return std::unexpected(Errorf("jsonschema: schema nested deeper than %d levels at %s", kMaxSchemaDepth,
                                    path.empty() ? std::string("the top") : path));
    }
    if (v.kind() == json::Value::Kind::kBool) return v.BoolValue() ? Schema::True() : Schema::False();
    if (v.kind() != json::Value::Kind::kObject) return mismatch(v, path, "jsonschema.Schema", json::ExpectedKind::kMap);
    Schema s;
    for (const json::Member& m : v.Members()) {
      if (Error err = keyword(s, m.Key, m.Val, join(path, m.Key), depth)) return std::unexpected(err);
    }
    return s;
  }

 private:
  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  static std::unexpected<Error> mismatch(const json::Value& v, const std::string& path, std::string type,
                                         json::ExpectedKind kind, std::string found = "") {
    auto e = std::make_shared<json::UnmarshalTypeError>();
    e->Value = found.empty() ? kindWord(v) : std::move(found);
    e->Type = std::move(type);
    e->Kind = kind;
    e->Field = path;
    e->Offset = -1;
    return std::unexpected(Error(std::move(e)));
  }

  Error text(std::string& out, const json::Value& v, const std::string& path) {
    if (v.kind() != json::Value::Kind::kString) return mismatch(v, path, "string", json::ExpectedKind::kText).error();
    out = v.StringValue();
    return {};
  }

  Error flag(bool& out, const json::Value& v, const std::string& path) {
    if (v.kind() != json::Value::Kind::kBool) return mismatch(v, path, "bool", json::ExpectedKind::kBool).error();
    out = v.BoolValue();
    return {};
  }

  Error number(std::optional<Number>& out, const json::Value& v, const std::string& path) {
    if (v.kind() != json::Value::Kind::kNumber) return mismatch(v, path, "number", json::ExpectedKind::kNumber).error();
    out = Number{v.NumberText()};
    return {};
  }

  // A non-negative integer, 2.0 included (the meta-schema's nonNegativeInteger).
  Error count(std::optional<int64_t>& out, const json::Value& v, const std::string& path) {
    if (v.kind() != json::Value::Kind::kNumber) return mismatch(v, path, "int", json::ExpectedKind::kNumber).error();
    auto d = Decimal::Parse(v.NumberText());
    if (!d || !d->IsInteger() || d->Negative()) {
      return mismatch(v, path, "nonNegativeInteger", json::ExpectedKind::kNumber, "number " + v.NumberText()).error();
    }
    // Counts beyond any document's size saturate.
    const double f = d->ToDouble();
    out = f >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(f);
    return {};
  }

  Error strings(std::vector<std::string>& out, const json::Value& v, const std::string& path) {
    if (v.kind() != json::Value::Kind::kArray) return mismatch(v, path, "[]string", json::ExpectedKind::kList).error();
    out.clear();
    for (size_t i = 0; i < v.Items().size(); ++i) {
      const json::Value& it = v.Items()[i];
      if (it.kind() != json::Value::Kind::kString) {
        return mismatch(it, path + "[" + std::to_string(i) + "]", "string", json::ExpectedKind::kText).error();
      }
      out.push_back(it.StringValue());
    }
    return {};
  }

  Error stringListMap(StringListMap& out, const json::Value& v, const std::string& path) {
    if (v.kind() != json::Value::Kind::kObject) {
      return mismatch(v, path, "map[string][]string", json::ExpectedKind::kMap).error();
    }
    for (const json::Member& m : v.Members()) {
      if (Error err = strings(out[m.Key], m.Val, join(path, m.Key))) return err;
    }
    return {};
  }

  Error one(Box<Schema>& out, const json::Value& v, const std::string& path, int depth) {
    auto s = schema(v, path, depth + 1);
    if (!s) return s.error();
    out = Box<Schema>(std::move(*s));
    return {};
  }

  Error list(SchemaList& out, const json::Value& v, const std::string& path, int depth) {
    if (v.kind() != json::Value::Kind::kArray) {
      return mismatch(v, path, "[]*jsonschema.Schema", json::ExpectedKind::kList).error();
    }
    out.clear();
    for (size_t i = 0; i < v.Items().size(); ++i) {
      auto s = schema(v.Items()[i], path + "[" + std::to_string(i) + "]", depth + 1);
      if (!s) return s.error();
      out.push_back(std::move(*s));
    }
    return {};
  }

  Error map(SchemaMap& out, const json::Value& v, const std::string& path, int depth,
            std::vector<std::string>* order = nullptr) {
    if (v.kind() != json::Value::Kind::kObject) {
      return mismatch(v, path, "map[string]*jsonschema.Schema", json::ExpectedKind::kMap).error();
    }
    for (const json::Member& m : v.Members()) {
      auto s = schema(m.Val, join(path, m.Key), depth + 1);
      if (!s) return s.error();
      out[m.Key] = Box<Schema>(std::move(*s));
      if (order != nullptr) order->push_back(m.Key);
    }
    return {};
  }

  Error keyword(Schema& s, const std::string& k, const json::Value& v, const std::string& p, int d) {
    using K = json::Value::Kind;
    if (k == "$schema") return text(s.SchemaURI, v, p);
    if (k == "$id") return text(s.ID, v, p);
    if (k == "$ref") return text(s.Ref, v, p);
    if (k == "$anchor") return text(s.Anchor, v, p);
    if (k == "$dynamicAnchor") return text(s.DynamicAnchor, v, p);
    if (k == "$dynamicRef") return text(s.DynamicRef, v, p);
    if (k == "$comment") return text(s.Comment, v, p);
    if (k == "$vocabulary") {
      if (v.kind() != K::kObject) return mismatch(v, p, "map[string]bool", json::ExpectedKind::kMap).error();
      std::map<std::string, bool> vocab;
      for (const json::Member& m : v.Members()) {
        if (Error err = flag(vocab[m.Key], m.Val, join(p, m.Key))) return err;
      }
      s.Vocabulary = std::move(vocab);
      return {};
    }
    if (k == "$defs") return map(s.Defs, v, p, d);
    if (k == "definitions") return map(s.Definitions, v, p, d);
    if (k == "title") return text(s.Title, v, p);
    if (k == "description") return text(s.Description, v, p);
    if (k == "default") {
      s.Default = v;
      return {};
    }
    if (k == "deprecated") return flag(s.Deprecated, v, p);
    if (k == "readOnly") return flag(s.ReadOnly, v, p);
    if (k == "writeOnly") return flag(s.WriteOnly, v, p);
    if (k == "examples") {
      if (v.kind() != K::kArray) return mismatch(v, p, "[]any", json::ExpectedKind::kList).error();
      s.Examples = v.Items();
      return {};
    }
    if (k == "type") {
      if (v.kind() == K::kString) return text(s.Type, v, p);
      if (v.kind() == K::kArray) return strings(s.Types, v, p);
      return mismatch(v, p, "string or []string", json::ExpectedKind::kOther).error();
    }
    if (k == "enum") {
      if (v.kind() != K::kArray) return mismatch(v, p, "[]any", json::ExpectedKind::kList).error();
      s.Enum = v.Items();
      return {};
    }
    if (k == "const") {
      s.Const = v;
      return {};
    }
    if (k == "multipleOf") {
      if (Error err = number(s.MultipleOf, v, p)) return err;
      auto m = Decimal::Parse(s.MultipleOf->Text);
      if (!m || m->Negative() || m->IsZero()) {
        return mismatch(v, p, "positive number", json::ExpectedKind::kNumber, "number " + v.NumberText()).error();
      }
      return {};
    }
    if (k == "minimum") return number(s.Minimum, v, p);
    if (k == "maximum") return number(s.Maximum, v, p);
    if (k == "exclusiveMinimum") return number(s.ExclusiveMinimum, v, p);
    if (k == "exclusiveMaximum") return number(s.ExclusiveMaximum, v, p);
    if (k == "minLength") return count(s.MinLength, v, p);
    if (k == "maxLength") return count(s.MaxLength, v, p);
    if (k == "pattern") {
      std::string pat;
      if (Error err = text(pat, v, p)) return err;
      s.Pattern = std::move(pat);
      return {};
    }
    if (k == "minItems") return count(s.MinItems, v, p);
    if (k == "maxItems") return count(s.MaxItems, v, p);
    if (k == "uniqueItems") return flag(s.UniqueItems, v, p);
    if (k == "minContains") return count(s.MinContains, v, p);
    if (k == "maxContains") return count(s.MaxContains, v, p);
    if (k == "minProperties") return count(s.MinProperties, v, p);
    if (k == "maxProperties") return count(s.MaxProperties, v, p);
    if (k == "required") return strings(s.Required, v, p);
    if (k == "dependentRequired") return stringListMap(s.DependentRequired, v, p);
    if (k == "prefixItems") return list(s.PrefixItems, v, p, d);
    if (k == "items") {
      if (v.kind() == K::kArray) return list(s.ItemsArray, v, p, d);
      return one(s.Items, v, p, d);
    }
    if (k == "additionalItems") return one(s.AdditionalItems, v, p, d);
    if (k == "contains") return one(s.Contains, v, p, d);
    if (k == "properties") {
      s.PropertyOrder.clear();
      return map(s.Properties, v, p, d, &s.PropertyOrder);
    }
    if (k == "patternProperties") return map(s.PatternProperties, v, p, d);
    if (k == "additionalProperties") return one(s.AdditionalProperties, v, p, d);
    if (k == "propertyNames") return one(s.PropertyNames, v, p, d);
    if (k == "allOf") return list(s.AllOf, v, p, d);
    if (k == "anyOf") return list(s.AnyOf, v, p, d);
    if (k == "oneOf") return list(s.OneOf, v, p, d);
    if (k == "not") return one(s.Not, v, p, d);
    if (k == "if") return one(s.If, v, p, d);
    if (k == "then") return one(s.Then, v, p, d);
    if (k == "else") return one(s.Else, v, p, d);
    if (k == "dependentSchemas") return map(s.DependentSchemas, v, p, d);
    if (k == "dependencies") {
      if (v.kind() != K::kObject) return mismatch(v, p, "map[string]any", json::ExpectedKind::kMap).error();
      for (const json::Member& m : v.Members()) {
        const std::string mp = join(p, m.Key);
        if (m.Val.kind() == K::kArray) {
          if (Error err = strings(s.DependencyStrings[m.Key], m.Val, mp)) return err;
          continue;
        }
        auto sub = schema(m.Val, mp, d + 1);
        if (!sub) return sub.error();
        s.DependencySchemas[m.Key] = Box<Schema>(std::move(*sub));
      }
      return {};
    }
    if (k == "unevaluatedItems") return one(s.UnevaluatedItems, v, p, d);
    if (k == "unevaluatedProperties") return one(s.UnevaluatedProperties, v, p, d);
    if (k == "format") return text(s.Format, v, p);
    if (k == "contentEncoding") return text(s.ContentEncoding, v, p);
    if (k == "contentMediaType") return text(s.ContentMediaType, v, p);
    if (k == "contentSchema") return one(s.ContentSchema, v, p, d);
    s.Extra[k] = v;
    return {};
  }
};

// Writing.
void put(json::Value& obj, std::string key, json::Value v) { obj.Members().push_back({std::move(key), std::move(v)}); }
void putText(json::Value& obj, const char* key, const std::string& v) {
  if (!v.empty()) put(obj, key, json::Value::String(v));
}
void putFlag(json::Value& obj, const char* key, bool v) {
  if (v) put(obj, key, json::Value::Bool(true));
}
void putNumber(json::Value& obj, const char* key, const std::optional<Number>& v) {
  if (v) put(obj, key, *json::Value::Number(v->Text));
}
void putCount(json::Value& obj, const char* key, const std::optional<int64_t>& v) {
  if (v) put(obj, key, json::Value::Int(*v));
}
json::Value stringList(const std::vector<std::string>& v) {
  json::Value::Array a;
  for (const auto& s : v) a.push_back(json::Value::String(s));
  return json::Value::MakeArray(std::move(a));
}
void putStrings(json::Value& obj, const char* key, const std::vector<std::string>& v) {
  if (!v.empty()) put(obj, key, stringList(v));
}
void putStringListMap(json::Value& obj, const char* key, const StringListMap& m) {
  if (m.empty()) return;
  json::Value o = json::Value::MakeObject();
  for (const auto& [k, v] : m) put(o, k, stringList(v));
  put(obj, key, std::move(o));
}
void putOne(json::Value& obj, const char* key, const Box<Schema>& s) {
  if (s) put(obj, key, ToJSON(*s));
}
void putList(json::Value& obj, const char* key, const SchemaList& l) {
  if (l.empty()) return;
  json::Value::Array a;
  for (const auto& s : l) a.push_back(ToJSON(s));
  put(obj, key, json::Value::MakeArray(std::move(a)));
}
void putMap(json::Value& obj, const char* key, const SchemaMap& m, const std::vector<std::string>* order = nullptr) {
  if (m.empty()) return;
  json::Value o = json::Value::MakeObject();
  std::map<std::string_view, bool> done;
  if (order != nullptr) {
    for (const auto& k : *order) {
      auto it = m.find(k);
      if (it == m.end() || !it->second || done[k]) continue;
      done[k] = true;
      put(o, k, ToJSON(*it->second));
    }
  }
  for (const auto& [k, v] : m) {
    if (!v || done.count(k)) continue;
    put(o, k, ToJSON(*v));
  }
  put(obj, key, std::move(o));
}

}  // namespace

Result<Schema> Read(const json::Value& v) { return SchemaReader().schema(v, "", 0); }

Result<Schema> ReadJSON(std::string_view text) {
  auto v = json::Value::Parse(text);
  if (!v) return std::unexpected(v.error());
  return Read(*v);
}

json::Value ToJSON(const Schema& s) {
  if (s.IsTrue()) return json::Value::Bool(true);
  if (s.IsFalse()) return json::Value::Bool(false);
  json::Value o = json::Value::MakeObject();
  putText(o, "$schema", s.SchemaURI);
  putText(o, "$id", s.ID);
  putText(o, "$ref", s.Ref);
  putText(o, "$anchor", s.Anchor);
  putText(o, "$dynamicAnchor", s.DynamicAnchor);
  putText(o, "$dynamicRef", s.DynamicRef);
  putText(o, "$comment", s.Comment);
  if (s.Vocabulary) {
    json::Value v = json::Value::MakeObject();
    for (const auto& [k, b] : *s.Vocabulary) put(v, k, json::Value::Bool(b));
    put(o, "$vocabulary", std::move(v));
  }
  putMap(o, "$defs", s.Defs);
  putMap(o, "definitions", s.Definitions);
  putText(o, "title", s.Title);
  putText(o, "description", s.Description);
  if (s.Default) put(o, "default", *s.Default);
  putFlag(o, "deprecated", s.Deprecated);
  putFlag(o, "readOnly", s.ReadOnly);
  putFlag(o, "writeOnly", s.WriteOnly);
  if (s.Examples) put(o, "examples", json::Value::MakeArray(*s.Examples));
  if (!s.Type.empty()) put(o, "type", json::Value::String(s.Type));
  else putStrings(o, "type", s.Types);
  if (s.Enum) put(o, "enum", json::Value::MakeArray(*s.Enum));
  if (s.Const) put(o, "const", *s.Const);
  putNumber(o, "multipleOf", s.MultipleOf);
  putNumber(o, "minimum", s.Minimum);
  putNumber(o, "maximum", s.Maximum);
  putNumber(o, "exclusiveMinimum", s.ExclusiveMinimum);
  putNumber(o, "exclusiveMaximum", s.ExclusiveMaximum);
  putCount(o, "minLength", s.MinLength);
  putCount(o, "maxLength", s.MaxLength);
  if (s.Pattern) put(o, "pattern", json::Value::String(*s.Pattern));
  putCount(o, "minItems", s.MinItems);
  putCount(o, "maxItems", s.MaxItems);
  putFlag(o, "uniqueItems", s.UniqueItems);
  putCount(o, "minContains", s.MinContains);
  putCount(o, "maxContains", s.MaxContains);
  putCount(o, "minProperties", s.MinProperties);
  putCount(o, "maxProperties", s.MaxProperties);
  putStrings(o, "required", s.Required);
  putStringListMap(o, "dependentRequired", s.DependentRequired);
  putList(o, "prefixItems", s.PrefixItems);
  putOne(o, "items", s.Items);
  if (!s.Items) putList(o, "items", s.ItemsArray);
  putOne(o, "additionalItems", s.AdditionalItems);
  putOne(o, "contains", s.Contains);
  putMap(o, "properties", s.Properties, &s.PropertyOrder);
  putMap(o, "patternProperties", s.PatternProperties);
  putOne(o, "additionalProperties", s.AdditionalProperties);
  putOne(o, "propertyNames", s.PropertyNames);
  putList(o, "allOf", s.AllOf);
  putList(o, "anyOf", s.AnyOf);
  putList(o, "oneOf", s.OneOf);
  putOne(o, "not", s.Not);
  putOne(o, "if", s.If);
  putOne(o, "then", s.Then);
  putOne(o, "else", s.Else);
  putMap(o, "dependentSchemas", s.DependentSchemas);
  if (!s.DependencySchemas.empty() || !s.DependencyStrings.empty()) {
    json::Value d = json::Value::MakeObject();
    std::map<std::string, json::Value> all;
    for (const auto& [k, v] : s.DependencySchemas) {
      if (v) all[k] = ToJSON(*v);
    }
    for (const auto& [k, v] : s.DependencyStrings) all[k] = stringList(v);
    for (auto& [k, v] : all) put(d, k, std::move(v));
    put(o, "dependencies", std::move(d));
  }
  putOne(o, "unevaluatedItems", s.UnevaluatedItems);
  putOne(o, "unevaluatedProperties", s.UnevaluatedProperties);
  putText(o, "format", s.Format);
  putText(o, "contentEncoding", s.ContentEncoding);
  putText(o, "contentMediaType", s.ContentMediaType);
  putOne(o, "contentSchema", s.ContentSchema);
  for (const auto& [k, v] : s.Extra) put(o, k, v);
  return o;
}

std::string WriteJSON(const Schema& s) { return ToJSON(s).JSON(); }

}  // namespace vorlane::jsonschema
