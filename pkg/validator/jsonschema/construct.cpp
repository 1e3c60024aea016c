// Building a validator: refusing unsupported formats, collecting the system's own keywords,
// indexing every position and branch; and the validator for the value under one property.

#include "pkg/types/orderedmap.h"
#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strings.h"
#include "platform/jsonschema/uri.h"

namespace vorlane::validator::jsonschema {

namespace {

constexpr std::string_view kDefinitionalKeywords[] = {"$defs", "definitions"};

const types::Any* memberOf(const types::Any& value, std::string_view name) {
  if (const types::MapRef* m = value.As<types::MapRef>()) return *m ? (*m)->Find(name) : nullptr;
  if (const types::PlainMap* p = value.As<types::PlainMap>()) {
    auto it = p->find(std::string(name));
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

bool isObject(const types::Any* v) {
  if (v == nullptr) return false;
  if (const types::MapRef* m = v->As<types::MapRef>()) return *m != nullptr;
  return v->Is<types::PlainMap>();
}

// The entries of an object value, by key.
types::PlainMap entriesOf(const types::Any& v) {
  if (const types::PlainMap* p = v.As<types::PlainMap>()) return *p;
  types::PlainMap out;
  if (const types::MapRef* m = v.As<types::MapRef>(); m != nullptr && *m) {
    for (const std::string& key : (*m)->Keys()) out[key] = *(*m)->Find(key);
  }
  return out;
}

// Whether a fragment reads as part of a URI reference: every percent sign starts an escape.
bool readableFragment(std::string_view fragment) {
  for (size_t i = 0; i < fragment.size(); ++i) {
    if (fragment[i] != '%') continue;
    if (i + 2 >= fragment.size() || !isxdigit(static_cast<unsigned char>(fragment[i + 1])) ||
        !isxdigit(static_cast<unsigned char>(fragment[i + 2]))) {
      return false;
    }
    i += 2;
  }
  return true;
}

}  // namespace

Result<std::shared_ptr<const Validator>> New(const lib::Schema* schema, const std::vector<Option>& opts) {
  return newValidator(schema, opts, kMaxIndexEntries);
}

Result<std::shared_ptr<const Validator>> newValidator(const lib::Schema* schema, const std::vector<Option>& opts,
                                                      size_t indexLimit) {
  if (schema == nullptr) return std::unexpected(Error::Make<AdapterError>("", "", "schema is nil", errSchemaResolve()));
  options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  if (Error err = refuseUnsupportedFormats(*schema, false)) return std::unexpected(err);
  auto a = std::make_shared<schemaAdapter>();
  // A record of its own, sharing nothing with the caller's (see unsharedCopy).
  a->root = unsharedCopy(*schema);
  a->rootDefs = schema->Defs;
  a->withholdSensitive = o.withholdSensitive;
  a->withholdEvery = o.withholdEvery;
  a->indexLimit = indexLimit;
  std::vector<std::string> path;
  if (Error err = a->walk(*a->root, path)) return std::unexpected(err);
  if (Error err = a->indexSubSchemas(&*a->root, "", a->rootDefs, "", true)) return std::unexpected(err);
  if (a->indexCapped) {
    return std::unexpected(Error::Make<AdapterError>(
        "", "",
        Sprintf("the schema expands to more than %d positions and branches through its definitions", indexLimit),
        errSchemaResolve()));
  }
  a->expanding.clear();
  a->resolutions.clear();
  a->definitionFactsByAddress.clear();
  a->definitionPlans.clear();
  sortUnresolved(a->unresolved);
  for (const unresolvedPosition& position : a->unresolved) {
    if (auto inRoot = a->resolveInRoot(position.pointer)) {
      a->unresolvedInRoot.emplace(position.instancePath, std::make_pair(position, std::move(*inRoot)));
    }
  }
  return std::shared_ptr<const Validator>(std::move(a));
}

const types::Any* mergeDefinitional(const types::Any* a, const types::Any* b, types::Any& merged) {
  if (isObject(a) && isObject(b)) {
    types::PlainMap out = entriesOf(*a);
    for (auto& [key, value] : entriesOf(*b)) out[key] = std::move(value);
    merged = types::Any(std::move(out));
    return &merged;
  }
  if (isObject(b)) return b;
  return b != nullptr ? b : a;
}

std::optional<std::string> pointerRootedAt(std::string_view reference, std::string_view prefix) {
  if (reference != "#" && !strings::HasPrefix(reference, "#/")) return std::nullopt;
  if (strings::HasPrefix(reference, "#/$defs/") || strings::HasPrefix(reference, "#/definitions/")) return std::nullopt;
  return "#" + std::string(prefix) + std::string(reference.substr(1));
}

Error rootPointersIn(lib::Schema& schema, const lib::Schema& root, std::string_view name, const std::string& prefix) {
  for (std::string* ref : {&schema.Ref, &schema.DynamicRef}) {
    auto rooted = pointerRootedAt(*ref, prefix);
    if (!rooted) continue;
    const std::string fragment = rooted->substr(1);
    if (!readableFragment(fragment) || schemaAtPointer(root, lib::PercentDecode(fragment)) == nullptr) {
      return Error::Make<AdapterError>(
          "", "$ref",
          Sprintf("the reference %q names nothing in the %s schema it is written in: a pointer is read from the root "
                  "of that schema, as %q is",
                  *ref, name, "#/$defs/<Name>"),
          errSchemaResolve());
    }
    *ref = *rooted;
  }
  // Written through each box, so a sub-schema shared with another record (root among them) is
  // copied before it changes.
  Error err;
  forEachSubSchema(schema, [&](lib::Schema& sub) {
    if (!err) err = rootPointersIn(sub, root, name, prefix);
  });
  return err;
}

Error rootPointersAtProperty(lib::Schema& built, std::string_view name, const types::Any& propertySchema) {
  const std::string prefix = childPointer("", name);
  // Checked against the schema as built, before any reference is rewritten.
  const lib::Schema root = built;
  std::vector<lib::Schema*> targets;
  if (auto it = built.Properties.find(std::string(name)); it != built.Properties.end() && it->second) {
    targets.push_back(it->second.get());
  }
  for (std::string_view keyword : kDefinitionalKeywords) {
    const types::Any* own = memberOf(propertySchema, keyword);
    if (!isObject(own)) continue;
    lib::SchemaMap& defs = keyword == "$defs" ? built.Defs : built.Definitions;
    for (const auto& [key, value] : entriesOf(*own)) {
      if (auto it = defs.find(key); it != defs.end() && it->second) targets.push_back(it->second.get());
    }
  }
  for (lib::Schema* target : targets) {
    if (Error err = rootPointersIn(*target, root, name, prefix)) return err;
  }
  return {};
}

Result<std::shared_ptr<const Validator>> NewUnderProperty(std::string_view name, const types::Any& propertySchema,
                                                          const types::Any& enclosing) {
  types::PlainMap doc;
  doc["type"] = types::Any("object");
  doc["properties"] = types::Any(types::PlainMap{{std::string(name), propertySchema}});
  for (std::string_view keyword : kDefinitionalKeywords) {
    types::Any merged;
    const types::Any* value = mergeDefinitional(memberOf(enclosing, keyword), memberOf(propertySchema, keyword), merged);
    if (value != nullptr) doc[std::string(keyword)] = *value;
  }
  auto text = types::MarshalJSONAny(types::Any(std::move(doc)));
  if (!text) return std::unexpected(text.error());
  auto parsed = json::Value::Parse(*text);
  if (!parsed) return std::unexpected(unreadableSchemaError(parsed.error()));
  auto built = lib::Read(*parsed);
  if (!built) return std::unexpected(unreadableSchemaError(built.error()));
  if (Error err = rootPointersAtProperty(*built, name, propertySchema)) return std::unexpected(err);
  return New(&*built);
}

}  // namespace vorlane::validator::jsonschema
