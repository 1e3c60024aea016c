#include <algorithm>
#include <set>
#include <unordered_map>

#include "pkg/anchorcycle/anchorcycle.h"
#include "pkg/compactform/internal.h"
#include "pkg/errors/slot.h"
#include "pkg/refcycle/refcycle.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/record/custom.h"
#include "platform/record/repeatedkeys.h"

namespace vorlane::compactform {

namespace {

constinit errors::Slot kUnknownKeyword("compactform", "unknown-keyword");
constinit errors::Slot kAmbiguousDispatch("compactform", "ambiguous-dispatch");
constinit errors::Slot kEscapeContentInvalid("compactform", "escape-content-invalid");
constinit errors::Slot kConstraintTypeMismatch("compactform", "constraint-type-mismatch");
constinit errors::Slot kReferenceUnresolvable("compactform", "reference-unresolvable");
constinit errors::Slot kUnresolvedSchemaLibraryRef("compactform", "unresolved-schema-library-ref");
constinit errors::Slot kHostInLibraryRef("compactform", "host-in-library-ref");

// The keyword sets, built at start-up and only read afterwards.
struct vocabulary {
  std::set<std::string, std::less<>> known, compact, shape, dataValued;
};
const vocabulary* gVocabulary = nullptr;

const vocabulary& vocab() {
  if (gVocabulary == nullptr) Fatal("compactform: vocabulary used before start-up built it");
  return *gVocabulary;
}

void buildVocabulary() {
  auto* v = new vocabulary();
  const std::vector<std::string> typeIdentity = {"type", "description", "default", "required"};
  const std::vector<std::string> constraint = {"const", "enum", "min", "max", "minLength", "maxLength", "pattern",
                                               "format"};
  const std::vector<std::string> composition = {"allOf", "anyOf", "oneOf", "patternProperties", "valuesType"};
  const std::vector<std::string> container = {"items", "properties", "additionalProperties"};
  const std::vector<std::string> vorlaneSpecific = {"validate", "validateMessage", "when", "sensitive",
                                                    "$jsonschema", "$mode"};
  const std::vector<std::string> reference = {"$ref", "$defs"};
  const std::vector<std::string> reserved = {
      "$schema", "$id", "$comment", "$vocabulary", "$anchor", "$dynamicRef", "$dynamicAnchor", "minimum", "maximum",
      "exclusiveMinimum", "exclusiveMaximum", "multipleOf", "minItems", "maxItems", "uniqueItems", "minProperties",
      "maxProperties", "contains", "minContains", "maxContains", "prefixItems", "if", "then", "else", "not",
      "propertyNames", "dependentRequired", "dependentSchemas", "unevaluatedItems", "unevaluatedProperties",
      "deprecated", "readOnly", "writeOnly", "examples", "title", "contentEncoding", "contentMediaType",
      "contentSchema"};
  if (reserved.size() != 38) Fatal("compactform: the reserved JSON Schema keywords are 38");
  for (const auto* set : {&typeIdentity, &constraint, &composition, &container, &vorlaneSpecific, &reference, &reserved}) {
    v->known.insert(set->begin(), set->end());
  }
  v->compact.insert(typeIdentity.begin(), typeIdentity.end());
  v->compact.insert(constraint.begin(), constraint.end());
  v->compact.insert("valuesType");
  for (const std::string& k : vorlaneSpecific) {
    if (k != "$jsonschema" && k != "$mode") v->compact.insert(k);
  }
  v->shape = {"properties", "items", "additionalProperties", "if", "then", "else", "not", "patternProperties",
              "propertyNames", "prefixItems", "contains", "minContains", "maxContains", "dependentRequired",
              "dependentSchemas", "unevaluatedItems", "unevaluatedProperties"};
  v->dataValued = {"const", "enum", "default", "examples", "dependentRequired", "$vocabulary"};
  gVocabulary = v;
}

Any plainOf(yaml::ScalarValue v) {
  return std::visit([](auto&& x) -> Any {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::monostate>) return Any();
    else return Any(std::move(x));
  }, std::move(v));
}

// Counts one step of the walk into n, charging it (and an aliased scalar's bytes) to the alias
// budget, and one level of nesting; the error when a budget is spent.
Error enter(NodeP n, const std::string& path, const compileCtx& ctx) {
  budget& b = *ctx.spent;
  if (++b.depth > kMaxNestingDepth) {
    return compileError(ErrEscapeContentInvalid(), path, lineOf(n), "",
                        Sprintf("schema nests more than %d levels deep", kMaxNestingDepth));
  }
  if (n != nullptr && !record::Custom::CountNode(b.aliases, *n)) {
    std::string why = b.aliases.fatal.Text();
    if (why.starts_with("yaml: ")) why.erase(0, 6);
    b.aliases.fatal = nullptr;
    return compileError(ErrEscapeContentInvalid(), path, lineOf(n), "",
                        "aliases expand past the reading's budget: " + why);
  }
  return nullptr;
}

struct leave {
  const compileCtx& ctx;
  ~leave() { --ctx.spent->depth; }
};

// Walks into an alias's target with the alias budget charged.
template <class F>
auto throughAlias(const compileCtx& ctx, F&& walk) {
  ++ctx.spent->aliases.aliasDepth;
  auto r = walk();
  --ctx.spent->aliases.aliasDepth;
  return r;
}

}  // namespace

void Init() {
  buildVocabulary();
  kUnknownKeyword.Register("compactform: unknown keyword", "E0120", "", 1, "");
  kAmbiguousDispatch.Register("compactform: ambiguous dispatch — $mode required", "E0115", "", 1, "");
  kEscapeContentInvalid.Register("compactform: $jsonschema content invalid", "E0117", "", 1, "");
  kConstraintTypeMismatch.Register("compactform: constraint not valid for declared type", "E0116", "", 1, "");
  kReferenceUnresolvable.Register("compactform: $ref unresolvable", "E0119", "", 1, "");
  kUnresolvedSchemaLibraryRef.Register("compactform: cross-document $ref target not found", "E0121", "", 1, "");
  kHostInLibraryRef.Register(
      "compactform: cross-document $ref carries a registry host; reference the library by identity", "E0118", "", 1,
      "");
}

const errors::Identity& ErrUnknownKeyword() { return kUnknownKeyword.Get(); }
const errors::Identity& ErrAmbiguousDispatch() { return kAmbiguousDispatch.Get(); }
const errors::Identity& ErrEscapeContentInvalid() { return kEscapeContentInvalid.Get(); }
const errors::Identity& ErrConstraintTypeMismatch() { return kConstraintTypeMismatch.Get(); }
const errors::Identity& ErrReferenceUnresolvable() { return kReferenceUnresolvable.Get(); }
const errors::Identity& ErrUnresolvedSchemaLibraryRef() { return kUnresolvedSchemaLibraryRef.Get(); }
const errors::Identity& ErrHostInLibraryRef() { return kHostInLibraryRef.Get(); }

std::string CompileError::Text() const {
  std::string out = "compactform";
  if (!Path.empty()) out += " at " + Path;
  if (Line > 0) out += ":" + std::to_string(Line);
  if (!Keyword.empty()) out += " (keyword " + strconv::Quote(Keyword) + ")";
  return out + ": " + Message;
}

CompileOption WithSchemaLibraries(const Libraries& libraries) {
  const Libraries* p = &libraries;
  return [p](compileCtx& c) { c.libraries = p; };
}

CompileOption WithConsumerFile(std::string path) {
  return [path = std::move(path)](compileCtx& c) { c.consumerFile = path; };
}

Error compileError(const errors::Identity& condition, std::string path, int line, std::string keyword,
                   std::string message) {
  return Error::Make<CompileError>(std::move(path), line, std::move(keyword), std::move(message), Error(condition));
}

Error anchorCycleError(const std::string& name, std::string path, int line, std::string keyword) {
  return compileError(refcycle::ErrReferenceCycle(), std::move(path), line, std::move(keyword),
                      Sprintf("anchor &%s is aliased by *%s inside its own content, so the document expands without "
                              "end; point that alias at content declared outside &%s, or write the content out in full",
                              name, name, name));
}

std::string childPath(const std::string& parent, std::string_view segment) {
  if (parent.empty()) return std::string(segment);
  std::string out = parent;
  out += '.';
  out += segment;
  return out;
}

int lineOf(NodeP n) { return n == nullptr ? 0 : n->line; }

std::vector<keyed> scalarKeys(NodeP m) {
  std::vector<keyed> out;
  if (m == nullptr || m->kind != yaml::Kind::kMapping) return out;
  // One index per mapping, so a mapping of many keys costs one pass.
  std::unordered_map<std::string_view, NodeP> first;
  first.reserve(m->content.size() / 2);
  for (size_t i = 0; i + 1 < m->content.size(); i += 2) {
    NodeP k = m->content[i].get();
    if (k->kind == yaml::Kind::kScalar) first.try_emplace(k->value, m->content[i + 1].get());
  }
  out.reserve(first.size());
  for (size_t i = 0; i + 1 < m->content.size(); i += 2) {
    NodeP k = m->content[i].get();
    if (k->kind == yaml::Kind::kScalar) out.push_back({k->value, k, first.at(k->value)});
  }
  return out;
}

NodeP firstValue(NodeP m, std::string_view key) {
  if (m == nullptr || m->kind != yaml::Kind::kMapping) return nullptr;
  for (size_t i = 0; i + 1 < m->content.size(); i += 2) {
    NodeP k = m->content[i].get();
    if (k->kind == yaml::Kind::kScalar && k->value == key) return m->content[i + 1].get();
  }
  return nullptr;
}

Error refuseRepeatedKey(NodeP root, const std::string& path, int line, const std::string& keyword) {
  const std::vector<record::RepeatedKey> repeated = record::RepeatedKeysIn(*root);
  if (repeated.empty()) return nullptr;
  const record::RepeatedKey& k = repeated.front();
  // Inside escape text the caller's place is given and the text's own line is in the message.
  if (line > 0) return compileError(ErrEscapeContentInvalid(), path, line, keyword, record::RepeatedKeyLine(k));
  return compileError(ErrEscapeContentInvalid(), path, k.again->line, k.again->value, record::RepeatedKeyText(k));
}

bool isVorlaneExtension(std::string_view key) { return key.size() >= 10 && key.starts_with("x-vorlane-"); }
bool isKnownKeyword(std::string_view key) { return vocab().known.contains(key) || isVorlaneExtension(key); }
bool isCompactKey(std::string_view key) { return vocab().compact.contains(key); }
bool isShapeKeyword(std::string_view key) { return vocab().shape.contains(key); }
bool isDataValued(std::string_view key) { return vocab().dataValued.contains(key); }

Result<PlainMap> Compile(const yaml::Node* node, const std::vector<CompileOption>& options) {
  if (node == nullptr) return std::unexpected(compileError(ErrEscapeContentInvalid(), "", 0, "", "input is nil"));
  if (auto name = anchorcycle::Find(node)) return std::unexpected(anchorCycleError(*name, "", node->line, ""));
  if (Error err = refuseRepeatedKey(node, "", 0, "")) return std::unexpected(err);
  budget spent;
  compileCtx ctx;
  ctx.spent = &spent;
  for (const CompileOption& option : options) {
    if (option) option(ctx);
  }
  if (node->kind == yaml::Kind::kDocument && !node->content.empty()) node = node->content[0].get();
  auto v = compileNode(node, "", ctx);
  if (!v) return std::unexpected(v.error());
  if (PlainMap* m = v->As<PlainMap>()) return std::move(*m);
  PlainMap wrapped;
  wrapped.emplace("value", std::move(*v));
  return wrapped;
}

Value compileNode(NodeP n, const std::string& path, const compileCtx& ctx) {
  if (n == nullptr) return Any();
  if (Error err = enter(n, path, ctx)) {
    --ctx.spent->depth;
    return std::unexpected(err);
  }
  leave guard{ctx};
  switch (n->kind) {
    case yaml::Kind::kSequence: {
      auto list = emitSequence(n, path, ctx);
      if (!list) return std::unexpected(list.error());
      return Any(std::move(*list));
    }
    case yaml::Kind::kMapping: return dispatchMapping(n, path, ctx);
    case yaml::Kind::kScalar: return decodeScalar(n);
    case yaml::Kind::kAlias:
      if (n->alias == nullptr) return Any();
      return throughAlias(ctx, [&] { return compileNode(n->alias, path, ctx); });
    default:
      return std::unexpected(
          compileError(ErrEscapeContentInvalid(), path, n->line, "", "unsupported YAML node kind"));
  }
}

Result<List> emitSequence(NodeP n, const std::string& path, const compileCtx& ctx) {
  List out;
  if (n == nullptr) return out;
  out.reserve(n->content.size());
  for (size_t i = 0; i < n->content.size(); ++i) {
    auto v = compileNode(n->content[i].get(), childPath(path, "[" + std::to_string(i) + "]"), ctx);
    if (!v) return std::unexpected(v.error());
    out.push_back(std::move(*v));
  }
  return out;
}

Value dispatchMapping(NodeP n, const std::string& path, const compileCtx& ctx) {
  auto asValue = [](MapResult r) -> Value {
    if (!r) return std::unexpected(r.error());
    return Any(std::move(*r));
  };
  if (n == nullptr || n->kind != yaml::Kind::kMapping) {
    return std::unexpected(compileError(ErrEscapeContentInvalid(), path, lineOf(n), "", "expected mapping node"));
  }
  std::map<std::string, std::string, std::less<>> keys;
  for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
    NodeP k = n->content[i].get();
    if (k->kind != yaml::Kind::kScalar) continue;
    NodeP v = n->content[i + 1].get();
    keys[k->value] = v->kind == yaml::Kind::kScalar ? v->value : std::string();
  }
  if (auto mode = keys.find("$mode"); mode != keys.end() && !mode->second.empty()) {
    if (mode->second == "compact") return asValue(emitCompactConstraint(n, path, ctx));
    if (mode->second == "jsonschema") return asValue(emitJSONSchemaPassthrough(n, path, ctx));
    return std::unexpected(compileError(ErrAmbiguousDispatch(), path, n->line, "$mode",
                                        "value must be `compact` or `jsonschema`"));
  }
  if (keys.contains("$jsonschema")) return asValue(emitEscape(n, path, ctx));
  if (keys.contains("$ref")) return asValue(emitReference(n, path, ctx));
  if (ctx.inJSONSchema()) return asValue(emitCompactConstraint(n, path, ctx));
  for (std::string_view kw : {"allOf", "anyOf", "oneOf"}) {
    if (keys.contains(kw)) return asValue(emitComposition(n, kw, path, ctx));
  }
  for (const auto& [k, _] : keys) {
    if (isCompactKey(k)) return asValue(emitCompactConstraint(n, path, ctx));
  }
  for (const auto& [k, _] : keys) {
    if (isShapeKeyword(k)) return asValue(emitJSONSchemaPassthrough(n, path, ctx));
  }
  return asValue(emitImplicitObject(n, path, ctx));
}

MapResult emitSchemaMap(NodeP n, const std::string& path, const compileCtx& ctx) {
  PlainMap out;
  for (const keyed& k : scalarKeys(n)) {
    auto v = compileNode(k.value, childPath(path, k.key), ctx);
    if (!v) return std::unexpected(v.error());
    out.insert_or_assign(k.key, std::move(*v));
  }
  return out;
}

Value emitKeywordValue(std::string_view keyword, NodeP n, const std::string& path, const compileCtx& ctx) {
  if (isDataValued(keyword) || (ctx.inJSONSchema() && isVorlaneExtension(keyword))) return decodeValue(n, path, ctx);
  return compileNode(n, path, ctx);
}

Value decodeValue(NodeP n, const std::string& path, const compileCtx& ctx) {
  if (n == nullptr) return Any();
  if (Error err = enter(n, path, ctx)) {
    --ctx.spent->depth;
    return std::unexpected(err);
  }
  leave guard{ctx};
  switch (n->kind) {
    case yaml::Kind::kDocument:
      if (n->content.empty()) return Any();
      return decodeValue(n->content[0].get(), path, ctx);
    case yaml::Kind::kSequence: {
      List out;
      out.reserve(n->content.size());
      for (const auto& item : n->content) {
        auto v = decodeValue(item.get(), path, ctx);
        if (!v) return v;
        out.push_back(std::move(*v));
      }
      return Any(std::move(out));
    }
    case yaml::Kind::kMapping: {
      PlainMap out;
      for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
        auto v = decodeValue(n->content[i + 1].get(), path, ctx);
        if (!v) return v;
        out.insert_or_assign(n->content[i]->value, std::move(*v));
      }
      return Any(std::move(out));
    }
    case yaml::Kind::kAlias:
      if (n->alias == nullptr) return Any();
      return throughAlias(ctx, [&] { return decodeValue(n->alias, path, ctx); });
    default: return decodeScalar(n);
  }
}

Any decodeScalar(NodeP n) {
  if (n == nullptr || n->kind != yaml::Kind::kScalar) return Any();
  // The YAML reader's own resolution; a tag the text does not fit keeps the text as written.
  record::Custom::YAMLState scratch;
  auto r = record::Custom::ResolveScalar(scratch, *n);
  if (!r) return Any(n->value);
  return plainOf(std::move(r->value));
}

std::vector<std::string> requiredLeafNames(NodeP n) {
  std::vector<std::string> out;
  if (n == nullptr || n->kind != yaml::Kind::kMapping) return out;
  for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
    NodeP k = n->content[i].get();
    NodeP v = n->content[i + 1].get();
    if (k->kind != yaml::Kind::kScalar || v->kind != yaml::Kind::kMapping) continue;
    for (size_t j = 0; j + 1 < v->content.size(); j += 2) {
      NodeP rk = v->content[j].get();
      NodeP rv = v->content[j + 1].get();
      if (rk->kind == yaml::Kind::kScalar && rk->value == "required" && rv->kind == yaml::Kind::kScalar &&
          rv->value == "true") {
        out.push_back(k->value);
        break;
      }
    }
  }
  return out;
}

void mergeRequired(PlainMap& out, const std::vector<std::string>& leafNames) {
  if (leafNames.empty()) return;
  auto it = out.find("required");
  if (it != out.end()) {
    if (List* list = it->second.As<List>()) {
      for (const std::string& name : leafNames) {
        bool present = std::any_of(list->begin(), list->end(), [&](const Any& a) {
          const std::string* s = a.As<std::string>();
          return s != nullptr && *s == name;
        });
        if (!present) list->push_back(Any(name));
      }
      return;
    }
  }
  List names(leafNames.begin(), leafNames.end());
  out.insert_or_assign("required", Any(std::move(names)));
}

void impliedIf(PlainMap& out) {
  if (out.contains("x-vorlane-when") && !out.contains("if") && (out.contains("then") || out.contains("else"))) {
    out.insert_or_assign("if", Any(true));
  }
}

}  // namespace vorlane::compactform
