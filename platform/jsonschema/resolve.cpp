// Resolution: every sub-schema becomes a Node, identifiers and anchors are registered per
// resource, and every $ref and $dynamicRef is bound to its target, loading other documents
// (the embedded meta-schemas, then the caller's loader) as references reach them.

#include <algorithm>
#include <set>
#include <unordered_map>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/jsonschema/compiled.h"
#include "platform/jsonschema/metaschemas.h"
#include "platform/jsonschema/uri.h"

namespace vorlane::jsonschema {

const regex::Regexp* LazyRegex::Get(Error& err) const {
  if (ready_.load(std::memory_order_acquire) && re_) return &*re_;
  std::call_once(once_, [this] {
    auto r = CompilePattern(source_);
    if (r) re_ = std::move(*r);
    else err_ = r.error();
    ready_.store(true, std::memory_order_release);
  });
  if (!re_) {
    err = err_;
    return nullptr;
  }
  return &*re_;
}

void Node::BuildPropertyTable() {
  propTable.clear();
  requiredInTable = false;
  requiredAll = 0;
  if (properties.empty()) return;
  size_t size = 4;
  while (size < properties.size() * 2) size *= 2;
  propTable.assign(size, PropSlot{});
  for (const auto& [name, node] : properties) {
    size_t i = PropHash(name) & (size - 1);
    while (propTable[i].node != nullptr) i = (i + 1) & (size - 1);
    propTable[i] = PropSlot{name, node, -1};
  }
  if (required.empty() || required.size() > 64) return;
  for (size_t r = 0; r < required.size(); ++r) {
    const PropSlot* p = Slot(required[r]);
    if (p == nullptr || p->req >= 0) return;  // undeclared, or named twice
    const_cast<PropSlot*>(p)->req = static_cast<int>(r);
    requiredAll |= uint64_t(1) << r;
  }
  requiredInTable = true;
}

const json::Value* MetaSchema(std::string_view uri) {
  static const std::map<std::string, json::Value, std::less<>>* docs = [] {
    auto* m = new std::map<std::string, json::Value, std::less<>>();
    for (const auto& t : MetaSchemaTexts()) {
      auto v = json::Value::Parse(t.JSON);
      if (!v) Fatal("jsonschema: embedded meta-schema does not parse: " + v.error().Text());
      (*m)[std::string(t.URI)] = std::move(*v);
    }
    return m;
  }();
  auto it = docs->find(StripFragment(uri));
  return it == docs->end() ? nullptr : &it->second;
}

namespace {

constexpr std::string_view kVocabPrefix = "https://json-schema.org/draft/2020-12/vocab/";

bool knownDraft(std::string_view uri) {
  std::string u = StripFragment(uri);
  return u == kDraft202012 || u == "https://json-schema.org/draft/2019-09/schema" ||
         u == "http://json-schema.org/draft-07/schema" || u == "http://json-schema.org/draft-06/schema" ||
         u == "http://json-schema.org/draft-04/schema";
}

uint8_t typeBit(std::string_view t) {
  if (t == "null") return kTypeNull;
  if (t == "boolean") return kTypeBoolean;
  if (t == "integer") return kTypeInteger;
  if (t == "number") return kTypeNumber;
  if (t == "string") return kTypeString;
  if (t == "array") return kTypeArray;
  if (t == "object") return kTypeObject;
  return 0;
}

class Resolver {
 public:
  explicit Resolver(Compiled& c) : c_(c) {}

  Error Run(const Schema& root) {
    c_.schemas.push_back(root);
    std::string uri = StripFragment(ResolveURI(c_.options.BaseURI, root.ID));
    auto doc = compileDocument(&c_.schemas.back(), uri, true);
    if (!doc) return doc.error();
    c_.root = *doc;
    // Nodes appended while binding (loaded documents, read extras) are bound in turn.
    for (size_t i = 0; i < c_.nodes.size(); ++i) {
      if (Error err = bind(c_.nodes[i])) return err;
    }
    for (const Node& n : c_.nodes) {
      if (Error err = checkCycle(&n)) return err;
    }
    markMemoisable();
    return {};
  }

 private:
  Result<Node*> compileDocument(const Schema* s, const std::string& uri, bool main) {
    c_.documents.push_back(Document{uri, main, {}});
    Document* doc = &c_.documents.back();
    auto vocab = vocabularies(*s);
    if (!vocab) return std::unexpected(vocab.error());
    Resource* res = newResource(uri);
    if (res == nullptr) return std::unexpected(Errorf("jsonschema: two schemas have the identifier %q", uri));
    auto n = compile(s, res, doc, "", *vocab, 0);
    if (!n) return std::unexpected(n.error());
    res->root = *n;
    return *n;
  }

  Resource* newResource(const std::string& base) {
    if (c_.byURI.count(base)) return nullptr;
    c_.resources.push_back(Resource{base, nullptr, {}, {}});
    c_.byURI[base] = &c_.resources.back();
    return &c_.resources.back();
  }

  // The vocabularies a resource's $schema turns on: the meta-schema's $vocabulary when it has one.
  Result<Vocabularies> vocabularies(const Schema& s) {
    Vocabularies v;
    v.formatAssertion = c_.options.AssertFormats;
    if (s.SchemaURI.empty() || knownDraft(s.SchemaURI) || c_.options.LocalOnly) return v;
    auto meta = lookup(s.SchemaURI, "$schema");
    if (!meta) return std::unexpected(meta.error());
    const Schema* ms = (*meta)->s;
    if (!ms->Vocabulary) return v;
    v.applicator = v.unevaluated = v.validation = false;
    for (const auto& [uri, required] : *ms->Vocabulary) {
      if (!strings::HasPrefix(uri, kVocabPrefix)) {
        if (required) return std::unexpected(Errorf("jsonschema: meta-schema %q requires the unknown vocabulary %q", s.SchemaURI, uri));
        continue;
      }
      std::string_view name = std::string_view(uri).substr(kVocabPrefix.size());
      if (name == "applicator") v.applicator = true;
      else if (name == "unevaluated") v.unevaluated = true;
      else if (name == "validation") v.validation = true;
      else if (name == "format-assertion") v.formatAssertion = true;
      else if (name != "core" && name != "meta-data" && name != "format-annotation" && name != "content" && required)
        return std::unexpected(Errorf("jsonschema: meta-schema %q requires the unknown vocabulary %q", s.SchemaURI, uri));
    }
    return v;
  }

  Result<Node*> compile(const Schema* s, Resource* res, Document* doc, const std::string& ptr, Vocabularies vocab,
                        int depth) {
    if (depth > kMaxSchemaDepth) {
      return std::unexpected(Errorf("jsonschema: schema nested deeper than %d levels at %s", kMaxSchemaDepth, ptr));
    }
    if (!s->ID.empty() && !ptr.empty()) {
      std::string base = StripFragment(ResolveURI(res->base, s->ID));
      Resource* sub = newResource(base);
      if (sub == nullptr) return std::unexpected(Errorf("jsonschema: two schemas have the identifier %q", base));
      res = sub;
      if (!s->SchemaURI.empty()) {
        auto v = vocabularies(*s);
        if (!v) return std::unexpected(v.error());
        vocab = *v;
      }
    }
    c_.nodes.emplace_back();
    Node* n = &c_.nodes.back();
    n->s = s;
    n->res = res;
    n->doc = doc;
    n->ptr = ptr;
    n->loc = doc->main ? (ptr.empty() ? std::string("root") : ptr) : doc->uri + "#" + ptr;
    n->abs = doc->uri + "#" + ptr;
    n->vocab = vocab;
    n->alwaysTrue = s->IsTrue();
    n->alwaysFalse = s->IsFalse();
    doc->byPointer[ptr] = n;
    if (res->root == nullptr) res->root = n;
    if (!s->Anchor.empty()) res->anchors[s->Anchor] = n;
    if (!s->DynamicAnchor.empty()) {
      res->dynamicAnchors[s->DynamicAnchor] = n;
      res->anchors[s->DynamicAnchor] = n;
    }

    auto sub = [&](const Box<Schema>& b, const std::string& p) -> Result<const Node*> {
      if (!b) return nullptr;
      auto r = compile(b.get(), res, doc, p, vocab, depth + 1);
      if (!r) return std::unexpected(r.error());
      return *r;
    };
    auto one = [&](const Box<Schema>& b, const char* kw, const Node*& out) -> Error {
      auto r = sub(b, ptr + "/" + kw);
      if (!r) return r.error();
      out = *r;
      return {};
    };
    auto list = [&](const SchemaList& l, const char* kw, std::vector<const Node*>& out) -> Error {
      for (size_t i = 0; i < l.size(); ++i) {
        auto r = compile(&l[i], res, doc, ptr + "/" + kw + "/" + std::to_string(i), vocab, depth + 1);
        if (!r) return r.error();
        out.push_back(*r);
      }
      return {};
    };
    auto map = [&](const SchemaMap& m, const char* kw, std::vector<std::pair<std::string_view, const Node*>>* out) -> Error {
      for (const auto& [k, b] : m) {
        auto r = sub(b, ptr + "/" + kw + "/" + EscapeToken(k));
        if (!r) return r.error();
        if (out != nullptr && *r != nullptr) out->emplace_back(k, *r);
      }
      return {};
    };

    if (Error e = map(s->Defs, "$defs", nullptr)) return std::unexpected(e);
    if (Error e = map(s->Definitions, "definitions", nullptr)) return std::unexpected(e);
    if (!s->Type.empty()) n->types = typeBit(s->Type);
    for (const auto& t : s->Types) n->types |= typeBit(t);
    if (!s->Type.empty() || !s->Types.empty()) {
      if (n->types == 0) return std::unexpected(Errorf("jsonschema: %s: unknown type", n->abs));
      for (const auto& t : s->Types) {
        if (typeBit(t) == 0) return std::unexpected(Errorf("jsonschema: %s: unknown type %q", n->abs, t));
      }
      if (!s->Type.empty() && typeBit(s->Type) == 0) return std::unexpected(Errorf("jsonschema: %s: unknown type %q", n->abs, s->Type));
    }
    auto number = [&](const std::optional<Number>& in, std::optional<Decimal>& out, const char* kw) -> Error {
      if (!in) return {};
      out = Decimal::Parse(in->Text);
      if (!out) return Errorf("jsonschema: %s/%s: %q is not a number", n->abs, kw, in->Text);
      return {};
    };
    if (Error e = number(s->MultipleOf, n->multipleOf, "multipleOf")) return std::unexpected(e);
    if (Error e = number(s->Minimum, n->minimum, "minimum")) return std::unexpected(e);
    if (Error e = number(s->Maximum, n->maximum, "maximum")) return std::unexpected(e);
    if (Error e = number(s->ExclusiveMinimum, n->exclusiveMinimum, "exclusiveMinimum")) return std::unexpected(e);
    if (Error e = number(s->ExclusiveMaximum, n->exclusiveMaximum, "exclusiveMaximum")) return std::unexpected(e);
    n->numeric = n->multipleOf || n->minimum || n->maximum || n->exclusiveMinimum || n->exclusiveMaximum;
    n->smallBounds = n->numeric;
    auto small = [&](const std::optional<Decimal>& d, int64_t& out) {
      if (!d) return;
      auto r = strconv::ParseInt(d->Text(), 10, 64);
      if (d->IsInteger() && r && *r > -1000000000000000000 && *r < 1000000000000000000) out = *r;
      else n->smallBounds = false;
    };
    small(n->multipleOf, n->multipleOfI);
    small(n->minimum, n->minimumI);
    small(n->maximum, n->maximumI);
    small(n->exclusiveMinimum, n->exclusiveMinimumI);
    small(n->exclusiveMaximum, n->exclusiveMaximumI);
    if (n->multipleOf && (n->multipleOf->Negative() || n->multipleOf->IsZero())) {
      return std::unexpected(Errorf("jsonschema: %s/multipleOf: must be greater than 0", n->abs));
    }
    if (s->Pattern) n->pattern = regex(*s->Pattern);
    n->assertFormat = vocab.formatAssertion && !s->Format.empty();

    if (!s->PrefixItems.empty()) {
      if (Error e = list(s->PrefixItems, "prefixItems", n->prefixItems)) return std::unexpected(e);
    } else if (!s->ItemsArray.empty()) {
      if (Error e = list(s->ItemsArray, "items", n->prefixItems)) return std::unexpected(e);
      n->legacyItems = true;
    }
    if (Error e = one(s->Items, "items", n->items)) return std::unexpected(e);
    if (Error e = one(s->AdditionalItems, "additionalItems", n->additionalItems)) return std::unexpected(e);
    if (Error e = one(s->Contains, "contains", n->contains)) return std::unexpected(e);
    if (Error e = one(s->UnevaluatedItems, "unevaluatedItems", n->unevaluatedItems)) return std::unexpected(e);
    if (Error e = map(s->Properties, "properties", &n->properties)) return std::unexpected(e);
    for (const auto& [k, b] : s->PatternProperties) {
      auto r = sub(b, ptr + "/patternProperties/" + EscapeToken(k));
      if (!r) return std::unexpected(r.error());
      if (*r != nullptr) n->patternProperties.emplace_back(regex(k), *r);
    }
    if (Error e = one(s->AdditionalProperties, "additionalProperties", n->additionalProperties)) return std::unexpected(e);
    if (Error e = one(s->PropertyNames, "propertyNames", n->propertyNames)) return std::unexpected(e);
    if (Error e = one(s->UnevaluatedProperties, "unevaluatedProperties", n->unevaluatedProperties)) return std::unexpected(e);
    if (Error e = list(s->AllOf, "allOf", n->allOf)) return std::unexpected(e);
    if (Error e = list(s->AnyOf, "anyOf", n->anyOf)) return std::unexpected(e);
    if (Error e = list(s->OneOf, "oneOf", n->oneOf)) return std::unexpected(e);
    if (Error e = one(s->Not, "not", n->notNode)) return std::unexpected(e);
    if (Error e = one(s->If, "if", n->ifNode)) return std::unexpected(e);
    if (Error e = one(s->Then, "then", n->thenNode)) return std::unexpected(e);
    if (Error e = one(s->Else, "else", n->elseNode)) return std::unexpected(e);
    if (Error e = map(s->DependentSchemas, "dependentSchemas", &n->dependentSchemas)) return std::unexpected(e);
    if (Error e = map(s->DependencySchemas, "dependencies", &n->dependentSchemas)) return std::unexpected(e);
    for (const auto& [k, v] : s->DependentRequired) n->dependentRequired.emplace_back(k, &v);
    for (const auto& [k, v] : s->DependencyStrings) n->dependentRequired.emplace_back(k, &v);
    const Node* ignored = nullptr;
    if (Error e = one(s->ContentSchema, "contentSchema", ignored)) return std::unexpected(e);
    n->tracks = vocab.unevaluated && (n->unevaluatedItems != nullptr || n->unevaluatedProperties != nullptr);
    for (const KeywordHook& h : c_.options.Keywords) {
      auto it = s->Extra.find(h.Name);
      if (it == s->Extra.end() || !h.Compile) continue;
      auto check = h.Compile(it->second);
      if (!check) return std::unexpected(Errorf("jsonschema: %s/%s: %w", n->abs, EscapeToken(h.Name), check.error()));
      n->hooks.emplace_back(h.Name, std::move(*check));
    }
    auto count = [](const std::optional<int64_t>& c) { return c ? *c : -1; };
    n->minLength = count(s->MinLength);
    n->maxLength = count(s->MaxLength);
    n->minItems = count(s->MinItems);
    n->maxItems = count(s->MaxItems);
    n->minProperties = count(s->MinProperties);
    n->maxProperties = count(s->MaxProperties);
    n->uniqueItems = s->UniqueItems;
    for (const auto& r : s->Required) n->required.push_back(r);
    n->flags = flagsOf(*n);
    n->pureRef = n->flags == kHasRef && s->ID.empty() && !ptr.empty() && s->Anchor.empty() && s->DynamicAnchor.empty();
    if (s->Enum || s->Const) {
      n->enumStrings = true;
      auto add = [&](const json::Value& e) {
        if (e.kind() == json::Value::Kind::kString) n->strings.push_back(e.StringValue());
        else n->enumStrings = false;
      };
      if (s->Enum) for (const json::Value& e : *s->Enum) add(e);
      // A const that is a text alone may take the fast path; beside an enum it may not.
      if (s->Const) {
        if (s->Enum) n->enumStrings = false;
        else add(*s->Const);
      }
    }
    n->BuildPropertyTable();
    return n;
  }

  static uint32_t flagsOf(const Node& n) {
    const Schema& s = *n.s;
    uint32_t f = 0;
    if (n.ref != nullptr || !s.Ref.empty()) f |= kHasRef;
    if (!s.DynamicRef.empty()) f |= kHasDynamicRef;
    if (n.vocab.validation) {
      if (n.types != 0) f |= kHasType;
      if (s.Enum || s.Const) f |= kHasEnumConst;
      if (n.numeric) f |= kHasNumeric;
      if (s.MaxLength || s.MinLength || n.pattern != nullptr) f |= kHasString;
      if (s.MaxItems || s.MinItems || s.UniqueItems) f |= kHasArrayChecks;
      if (s.MaxProperties || s.MinProperties || !s.Required.empty() || !n.dependentRequired.empty()) f |= kHasObjectChecks;
    }
    if (n.assertFormat) f |= kHasFormat;
    if (n.vocab.applicator) {
      if (!n.prefixItems.empty() || n.items != nullptr || n.additionalItems != nullptr || n.contains != nullptr) {
        f |= kHasArrayApplicators;
      }
      if (!n.properties.empty() || !n.patternProperties.empty() || n.additionalProperties != nullptr ||
          n.propertyNames != nullptr || !n.dependentSchemas.empty()) {
        f |= kHasObjectApplicators;
      }
      if (!n.allOf.empty() || !n.anyOf.empty() || !n.oneOf.empty() || n.notNode != nullptr || n.ifNode != nullptr) {
        f |= kHasCompositions;
      }
    }
    if (!n.hooks.empty()) f |= kHasHooks;
    if (n.tracks) f |= kHasUnevaluated;
    return f;
  }

  const LazyRegex* regex(const std::string& src) {
    c_.regexes.emplace_back(src);
    return &c_.regexes.back();
  }

  Error bind(Node& n) {
    if (!n.s->Ref.empty()) {
      auto t = lookup(ResolveURI(n.res->base, n.s->Ref), "$ref");
      if (!t) return Errorf("jsonschema: %s: %w", n.abs, t.error());
      n.ref = *t;
    }
    if (!n.s->DynamicRef.empty()) {
      std::string uri = ResolveURI(n.res->base, n.s->DynamicRef);
      auto t = lookup(uri, "$dynamicRef");
      if (!t) return Errorf("jsonschema: %s: %w", n.abs, t.error());
      n.dynRef = *t;
      std::string frag = Fragment(uri);
      // Dynamic only when the first target carries the matching $dynamicAnchor.
      if (!frag.empty() && frag[0] != '/' && (*t)->s->DynamicAnchor == frag) n.dynName = frag;
    }
    return {};
  }

  // The node an absolute URI reference names.
  Result<const Node*> lookup(const std::string& uri, const char* kw) {
    const std::string base = StripFragment(uri);
    const std::string frag = Fragment(uri);
    auto it = c_.byURI.find(base);
    Resource* r = nullptr;
    if (it != c_.byURI.end()) {
      r = it->second;
    } else {
      auto loaded = load(base, kw, uri);
      if (!loaded) return std::unexpected(loaded.error());
      r = *loaded;
    }
    const Node* target = nullptr;
    if (frag.empty()) {
      target = r->root;
    } else if (frag[0] == '/') {
      target = pointer(r, frag);
    } else {
      auto a = r->anchors.find(frag);
      if (a != r->anchors.end()) target = a->second;
    }
    if (target == nullptr) return std::unexpected(Errorf("%s %q names no schema", kw, uri));
    return target;
  }

  Result<Resource*> load(const std::string& base, const char* kw, const std::string& uri) {
    if (c_.options.LocalOnly) return std::unexpected(Errorf("%s %q names another document", kw, uri));
    json::Value fetched;
    if (const json::Value* meta = MetaSchema(base)) {
      fetched = *meta;
    } else if (c_.options.Loader) {
      auto v = c_.options.Loader(base);
      if (!v) return std::unexpected(Errorf("%s %q: load %s: %w", kw, uri, base, v.error()));
      fetched = std::move(*v);
    } else {
      return std::unexpected(Errorf("%s %q names another document and no loader is set", kw, uri));
    }
    auto s = Read(fetched);
    if (!s) return std::unexpected(Errorf("%s %q: read %s: %w", kw, uri, base, s.error()));
    c_.schemas.push_back(std::move(*s));
    const Schema* root = &c_.schemas.back();
    std::string docURI = root->ID.empty() ? base : StripFragment(ResolveURI(base, root->ID));
    if (c_.byURI.count(docURI)) docURI = base;
    auto n = compileDocument(root, docURI, false);
    if (!n) return std::unexpected(n.error());
    Resource* r = (*n)->res;
    if (!c_.byURI.count(base)) c_.byURI[base] = r;
    return r;
  }

  // A JSON Pointer fragment from a resource's root, reaching into keywords the record does not
  // model by reading the JSON found there as a schema.
  const Node* pointer(Resource* r, const std::string& frag) {
    Document* doc = r->root->doc;
    const std::string full = r->root->ptr + frag;
    auto it = doc->byPointer.find(full);
    if (it != doc->byPointer.end()) return it->second;
    auto tokens = PointerTokens(frag);
    if (!tokens) return nullptr;
    // The deepest schema on the way, then the rest through its extra keywords.
    std::string prefix = r->root->ptr;
    Node* at = r->root;
    size_t used = 0;
    for (size_t i = 0; i < tokens->size(); ++i) {
      prefix += "/" + EscapeToken((*tokens)[i]);
      auto f = doc->byPointer.find(prefix);
      if (f != doc->byPointer.end()) {
        at = f->second;
        used = i + 1;
      }
    }
    if (used >= tokens->size()) return nullptr;
    // Keywords that hold plain JSON: the unmodelled ones and the few of the draft.
    const std::string& kw = (*tokens)[used];
    json::Value held;
    if (auto ex = at->s->Extra.find(kw); ex != at->s->Extra.end()) held = ex->second;
    else if (kw == "examples" && at->s->Examples) held = json::Value::MakeArray(*at->s->Examples);
    else if (kw == "enum" && at->s->Enum) held = json::Value::MakeArray(*at->s->Enum);
    else if (kw == "default" && at->s->Default) held = *at->s->Default;
    else if (kw == "const" && at->s->Const) held = *at->s->Const;
    else return nullptr;
    const json::Value* v = &held;
    for (size_t i = used + 1; i < tokens->size() && v != nullptr; ++i) {
      const std::string& t = (*tokens)[i];
      if (v->kind() == json::Value::Kind::kObject) {
        v = v->Find(t);
      } else if (v->kind() == json::Value::Kind::kArray) {
        auto idx = std::stoull(t.empty() || t.find_first_not_of("0123456789") != std::string::npos ? "99999999999" : t);
        v = idx < v->Items().size() ? &v->Items()[idx] : nullptr;
      } else {
        v = nullptr;
      }
    }
    if (v == nullptr) return nullptr;
    auto s = Read(*v);
    if (!s) return nullptr;
    c_.schemas.push_back(std::move(*s));
    auto n = compile(&c_.schemas.back(), at->res, doc, full, at->vocab, 0);
    return n ? *n : nullptr;
  }

  template <class F>
  static void children(const Node& n, F&& f) {
    for (const Node* c : {n.ref, n.dynRef, n.items, n.additionalItems, n.contains, n.additionalProperties,
                          n.propertyNames, n.notNode, n.ifNode, n.thenNode, n.elseNode, n.unevaluatedItems,
                          n.unevaluatedProperties}) {
      if (c != nullptr) f(c);
    }
    for (const auto* list : {&n.prefixItems, &n.allOf, &n.anyOf, &n.oneOf}) {
      for (const Node* c : *list) f(c);
    }
    for (const auto& [name, c] : n.properties) f(c);
    for (const auto& [re, c] : n.patternProperties) f(c);
    for (const auto& [name, c] : n.dependentSchemas) f(c);
  }

  // A node reached through a reference may be evaluated many times over one instance (anyOf over
  // the same definition, level after level): its results are kept per instance, unless a
  // dynamic reference it can reach makes them depend on the path that led there.
  void markMemoisable() {
    std::unordered_map<const Node*, std::vector<Node*>> parents;
    std::vector<Node*> scoped;
    for (Node& n : c_.nodes) {
      if (!n.dynName.empty()) scoped.push_back(&n);
    }
    // The parents are needed only to spread the scope upwards from a dynamic reference.
    if (!scoped.empty()) {
      for (Node& n : c_.nodes) children(n, [&](const Node* c) { parents[c].push_back(&n); });
    }
    for (Node* n : scoped) n->scoped = true;
    while (!scoped.empty()) {
      Node* n = scoped.back();
      scoped.pop_back();
      for (Node* p : parents[n]) {
        if (!p->scoped) {
          p->scoped = true;
          scoped.push_back(p);
        }
      }
    }
    auto mark = [](const Node* target) { const_cast<Node*>(target)->memoise = !target->scoped; };
    for (const Node& n : c_.nodes) {
      if (n.ref != nullptr) mark(n.ref);
      if (n.dynRef != nullptr) mark(n.dynRef);
    }
    for (const Resource& r : c_.resources) {
      for (const auto& [name, target] : r.dynamicAnchors) mark(target);
    }
    constexpr uint32_t kValidationOnly =
        kHasType | kHasEnumConst | kHasNumeric | kHasString | kHasArrayChecks | kHasObjectChecks;
    for (Node& n : c_.nodes) {
      n.leaf = n.flags != 0 && (n.flags & ~kValidationOnly) == 0 && !n.alwaysTrue && !n.alwaysFalse && !n.tracks;
    }
  }

  // $ref applies to the same instance, so a chain of references that comes back to where it
  // began would never end.
  Error checkCycle(const Node* n) {
    if (n->ref == nullptr) return {};
    std::set<const Node*> seen;
    for (const Node* at = n; at != nullptr; at = at->ref) {
      if (!seen.insert(at).second) return Errorf("jsonschema: %s: $ref cycle", n->abs);
    }
    return {};
  }

  Compiled& c_;
};

}  // namespace

Result<Resolved> Resolve(const Schema& root, const Options& options) {
  auto c = std::make_shared<Compiled>();
  c->options = options;
  Resolver r(*c);
  if (Error err = r.Run(root)) return std::unexpected(err);
  c->options.Loader = nullptr;  // not needed once bound
  Resolved out;
  out.c_ = std::move(c);
  return out;
}

const Schema& Resolved::Root() const { return *c_->root->s; }

}  // namespace vorlane::jsonschema
