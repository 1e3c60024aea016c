// Cross-document references into schema libraries: `$ref: <Library>#/schemas/<Entry>`, the
// library named by identity (a version after ":" is the lockfile's business), expanded in place,
// its properties stamped with where they came from, and the consumer's own properties, required
// names and description merged over it.

#include <algorithm>
#include <map>

#include "pkg/anchorcycle/anchorcycle.h"
#include "pkg/compactform/internal.h"
#include "pkg/refcycle/refcycle.h"

namespace vorlane::compactform {

namespace {

struct siblings {
  std::map<std::string, NodeP> properties;  // by name
  std::vector<std::string> propertyOrder;   // names in first-written order, for a stable report
  std::vector<std::string> required;
  Any description;
};

Result<siblings> collectConsumerSiblings(NodeP n, const std::string& path) {
  siblings out;
  std::vector<std::string> explicitRequired, leafNames;
  for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
    NodeP k = n->content[i].get();
    NodeP v = n->content[i + 1].get();
    if (k->kind != yaml::Kind::kScalar) continue;
    const std::string& key = k->value;
    if (key == "$ref" || key == "$mode") continue;
    if (key == "required") {
      if (v->kind == yaml::Kind::kSequence) {
        for (const auto& item : v->content) {
          if (item->kind == yaml::Kind::kScalar) explicitRequired.push_back(item->value);
        }
      }
    } else if (key == "properties") {
      if (v->kind != yaml::Kind::kMapping) {
        return std::unexpected(compileError(ErrEscapeContentInvalid(), path, v->line, "properties",
                                            "expected a mapping of property names to schemas"));
      }
      for (size_t j = 0; j + 1 < v->content.size(); j += 2) {
        NodeP pk = v->content[j].get();
        if (pk->kind != yaml::Kind::kScalar) continue;
        if (!out.properties.contains(pk->value)) out.propertyOrder.push_back(pk->value);
        out.properties[pk->value] = v->content[j + 1].get();
      }
      leafNames = requiredLeafNames(v);
    } else if (key == "description") {
      out.description = decodeScalar(v);
    } else {
      std::string message = "cross-document $ref sibling not allowed (allowed: properties, required, description)";
      if (key == "additionalProperties") {
        message += "; use $jsonschema: to embed an open-object schema if the merged shape must accept arbitrary "
                   "properties";
      }
      return std::unexpected(compileError(ErrUnknownKeyword(), path, k->line, key, message));
    }
  }
  out.required = std::move(explicitRequired);
  out.required.insert(out.required.end(), leafNames.begin(), leafNames.end());
  return out;
}

bool isObjectSchema(const PlainMap& s) {
  if (s.contains("properties")) return true;
  auto t = s.find("type");
  if (t == s.end()) return false;
  if (const std::string* text = t->second.As<std::string>()) return *text == "object";
  if (const List* list = t->second.As<List>()) {
    return std::any_of(list->begin(), list->end(), [](const Any& a) {
      const std::string* text = a.As<std::string>();
      return text != nullptr && *text == "object";
    });
  }
  return false;
}

PlainMap composeXRefSchema(const PlainMap& expanded, PlainMap compiledSiblings, const std::vector<std::string>& required,
                           const Any& description) {
  PlainMap out = expanded;
  if (compiledSiblings.empty() && required.empty() && !isObjectSchema(expanded)) {
    if (!description.IsAbsent()) out.insert_or_assign("description", description);
    return out;
  }
  PlainMap properties;
  if (auto p = expanded.find("properties"); p != expanded.end()) {
    if (const PlainMap* m = p->second.As<PlainMap>()) properties = *m;
  }
  for (auto& [name, schema] : compiledSiblings) properties.insert_or_assign(name, std::move(schema));
  List names;
  auto add = [&](const std::string& name) {
    bool present = std::any_of(names.begin(), names.end(), [&](const Any& a) { return *a.As<std::string>() == name; });
    if (!present) names.push_back(Any(name));
  };
  if (auto r = expanded.find("required"); r != expanded.end()) {
    if (const List* list = r->second.As<List>()) {
      for (const Any& item : *list) {
        if (const std::string* text = item.As<std::string>()) add(*text);
      }
    }
  }
  for (const std::string& name : required) add(name);
  out.insert_or_assign("properties", Any(std::move(properties)));
  out.insert_or_assign("type", Any("object"));
  out.insert_or_assign("additionalProperties", Any(false));
  if (names.empty()) out.erase("required");
  else out.insert_or_assign("required", Any(std::move(names)));
  if (!description.IsAbsent()) out.insert_or_assign("description", description);
  return out;
}

void annotatePropertyRecursive(Any& value, const std::string& source) {
  PlainMap* m = value.As<PlainMap>();
  if (m == nullptr) return;
  m->insert_or_assign("x-vorlane-source", Any(source));
  if (auto p = m->find("properties"); p != m->end()) {
    if (PlainMap* props = p->second.As<PlainMap>()) {
      for (auto& [_, v] : *props) annotatePropertyRecursive(v, source);
    }
  }
  if (auto items = m->find("items"); items != m->end()) annotatePropertyRecursive(items->second, source);
}

void annotateLibrarySource(PlainMap& schema, const std::string& library, const std::string& entry) {
  const std::string source = library + "#/schemas/" + entry;
  if (auto p = schema.find("properties"); p != schema.end()) {
    if (PlainMap* props = p->second.As<PlainMap>(); props != nullptr && !props->empty()) {
      for (auto& [_, v] : *props) annotatePropertyRecursive(v, source);
      return;
    }
  }
  schema.insert_or_assign("x-vorlane-source", Any(source));
}

bool entryPart(std::string_view fragment, std::string& entry) {
  constexpr std::string_view kPrefix = "/schemas/";
  if (!fragment.starts_with(kPrefix) || fragment.size() == kPrefix.size()) return false;
  std::string_view name = fragment.substr(kPrefix.size());
  if (name.find('/') != std::string_view::npos || name.find('#') != std::string_view::npos) return false;
  entry = std::string(name);
  return true;
}

}  // namespace

bool parseCrossDocRefURI(std::string_view ref, std::string& library, std::string& entry) {
  if (ref.empty() || ref.starts_with("#")) return false;
  const size_t hash = ref.find('#');
  if (hash == std::string_view::npos) return false;
  if (!entryPart(ref.substr(hash + 1), entry)) return false;
  library = std::string(ref.substr(0, hash));
  return true;
}

bool parseOCIRefURI(std::string_view ref, std::string& library, std::string& entry) {
  constexpr std::string_view kScheme = "oci://";
  if (!ref.starts_with(kScheme)) return false;
  std::string_view rest = ref.substr(kScheme.size());
  const size_t hash = rest.find('#');
  if (hash == std::string_view::npos) return false;
  if (!entryPart(rest.substr(hash + 1), entry)) return false;
  std::string_view repo = rest.substr(0, hash);
  if (size_t slash = repo.rfind('/'); slash != std::string_view::npos) repo = repo.substr(slash + 1);
  repo = repo.substr(0, repo.find_first_of(":@"));
  if (repo.empty()) return false;
  library = std::string(repo);
  return true;
}

Result<expansion> expandSchemaLibraryRef(const std::string& ref, const Libraries& libraries,
                                         const std::vector<std::string>& stack, const std::string& consumerFile) {
  auto fail = [&](const errors::Identity& condition, std::string message) {
    return std::unexpected(compileError(condition, consumerFile, 0, "$ref", std::move(message)));
  };
  if (ref.starts_with("oci://")) {
    std::string message = "cross-document $ref carries a registry host; reference the library by identity";
    std::string library, entry;
    if (parseOCIRefURI(ref, library, entry)) message += " (use `" + library + "#/schemas/" + entry + "`)";
    return fail(ErrHostInLibraryRef(), message + ": " + ref);
  }
  std::string libraryPart, entry;
  if (!parseCrossDocRefURI(ref, libraryPart, entry)) {
    return fail(ErrReferenceUnresolvable(),
                "cross-document $ref shape must be `<LibraryName>#/schemas/<EntryName>`: " + ref);
  }
  const std::string library = libraryPart.substr(0, libraryPart.find(':'));
  if (library.find('@') != std::string::npos) {
    std::string suggestion = ref;
    suggestion[suggestion.find('@')] = ':';
    return fail(ErrReferenceUnresolvable(),
                "cross-document $ref version separator is ':', not '@' — use `" + suggestion + "`: " + ref);
  }
  const std::string key = library + "#/schemas/" + entry;
  if (std::find(stack.begin(), stack.end(), key) != stack.end()) {
    std::string chain;
    for (const std::string& k : stack) chain += k + " -> ";
    return fail(refcycle::ErrReferenceCycle(), "circular cross-document $ref expansion: " + chain + key);
  }
  auto lib = libraries.find(library);
  if (lib == libraries.end()) {
    return fail(ErrUnresolvedSchemaLibraryRef(),
                "SchemaLibrary " + library + " not found in catalog (referenced from " + consumerFile + "): " + ref);
  }
  const types::SchemaEntry* found = lib->second.Spec.Schemas.Find(entry);
  if (found == nullptr) {
    return fail(ErrUnresolvedSchemaLibraryRef(), "entry " + entry + " not found in SchemaLibrary " + library + ": " + ref);
  }
  return expansion{found->Content, library, entry};
}

MapResult emitWithXRefExpand(NodeP n, const std::string& ref, const std::string& path, const compileCtx& ctx) {
  if (ctx.libraries == nullptr) {
    return std::unexpected(compileError(ErrUnresolvedSchemaLibraryRef(), path, n->line, "$ref",
                                        "cross-document $ref but no SchemaLibrary catalog supplied: " + ref));
  }
  auto found = expandSchemaLibraryRef(ref, *ctx.libraries, ctx.resolutionStack, ctx.consumerFile);
  if (!found) return std::unexpected(found.error());
  const std::string inner = childPath(path, "$ref");
  // An entry is content of another document: one that aliases an anchor inside itself would
  // expand without end, so it is refused as the consumer's own document is.
  if (auto name = anchorcycle::Find(&found->node)) {
    return std::unexpected(anchorCycleError(*name, inner, found->node.line, "$ref"));
  }
  compileCtx expanding;
  expanding.libraries = ctx.libraries;
  expanding.consumerFile = ctx.consumerFile;
  expanding.resolutionStack = ctx.resolutionStack;
  expanding.resolutionStack.push_back(found->library + "#/schemas/" + found->entry);
  expanding.spent = ctx.spent;
  auto v = compileNode(&found->node, inner, expanding);
  if (!v) return std::unexpected(v.error());
  PlainMap expanded;
  if (PlainMap* m = v->As<PlainMap>()) expanded = std::move(*m);
  annotateLibrarySource(expanded, found->library, found->entry);
  auto sib = collectConsumerSiblings(n, path);
  if (!sib) return std::unexpected(sib.error());
  // Written order, so that one input always reports the same error.
  PlainMap compiled;
  const std::string propertiesPath = childPath(path, "properties");
  for (const std::string& name : sib->propertyOrder) {
    auto p = compileNode(sib->properties[name], childPath(propertiesPath, name), ctx);
    if (!p) return std::unexpected(p.error());
    compiled.insert_or_assign(name, std::move(*p));
  }
  return composeXRefSchema(expanded, std::move(compiled), sib->required, sib->description);
}

}  // namespace vorlane::compactform
