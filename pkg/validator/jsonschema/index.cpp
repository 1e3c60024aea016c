// Cutting the schema into positions and branches ahead of time, each resolved on its own with
// the definitions of the schemas above it, so that the walk can report every position itself.

#include <algorithm>

#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {

namespace {

// Removes a name from the expansion set again when the descent below it is left.
class [[nodiscard]] expansionLeave {
 public:
  expansionLeave(std::set<std::string>* set, std::string name) : set_(set), name_(std::move(name)) {}
  expansionLeave(const expansionLeave&) = delete;
  expansionLeave& operator=(const expansionLeave&) = delete;
  ~expansionLeave() {
    if (set_ != nullptr) set_->erase(name_);
  }

 private:
  std::set<std::string>* set_;
  std::string name_;
};

std::string collapseSpace(std::string_view text) {
  std::string out;
  for (const std::string& field : strings::Fields(text)) {
    if (!out.empty()) out.push_back(' ');
    out += field;
  }
  return out;
}

std::vector<std::string> sortedRequired(const lib::Schema& s) {
  std::vector<std::string> names = s.Required;
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the schema holds anything the walk would evaluate itself below a branch.
bool isLeaf(const lib::Schema& s, const std::optional<positionKeywords>& keywords) {
  return s.Properties.empty() && s.OneOf.empty() && s.AllOf.empty() && s.AnyOf.empty() && !s.Not &&
         s.PatternProperties.empty() && s.DependentSchemas.empty() && !s.AdditionalProperties && !keywords;
}

// A hash of the parts of a record that most often tell two apart, a few levels deep; equal records
// hash alike, and records that collide are told apart by comparison.
void hashInto(size_t& h, std::string_view text) {
  h = (h ^ std::hash<std::string_view>{}(text)) * 0x100000001b3ULL;
}

void hashInto(size_t& h, size_t n) { h = (h ^ n) * 0x100000001b3ULL; }

void hashSchema(size_t& h, const lib::Schema& s, int depth) {
  for (const std::string* text : {&s.ID, &s.Ref, &s.DynamicRef, &s.Anchor, &s.Type, &s.Format, &s.Title}) {
    hashInto(h, *text);
  }
  if (s.Pattern) hashInto(h, *s.Pattern);
  for (const std::string& name : s.Required) hashInto(h, name);
  for (const std::string& type : s.Types) hashInto(h, type);
  for (const auto& [key, value] : s.Extra) hashInto(h, key);
  hashInto(h, s.Defs.size() + 3 * s.PrefixItems.size() + 5 * s.AllOf.size() + 7 * s.AnyOf.size() + 11 * s.OneOf.size());
  hashInto(h, static_cast<size_t>(static_cast<bool>(s.Items)) | static_cast<size_t>(static_cast<bool>(s.Not)) << 1 |
                  static_cast<size_t>(static_cast<bool>(s.AdditionalProperties)) << 2 |
                  static_cast<size_t>(static_cast<bool>(s.If)) << 3);
  for (const auto& [name, sub] : s.Properties) {
    hashInto(h, name);
    if (depth > 0 && sub) hashSchema(h, *sub, depth - 1);
  }
  if (depth > 0) {
    if (s.AdditionalProperties) hashSchema(h, *s.AdditionalProperties, depth - 1);
    if (s.Items) hashSchema(h, *s.Items, depth - 1);
    for (const lib::SchemaList* list : {&s.AllOf, &s.AnyOf, &s.OneOf}) {
      for (const lib::Schema& member : *list) hashSchema(h, member, depth - 1);
    }
  }
}

// How a reference reads for leaving definitions out: nothing, "#/$defs/<name>" (name set), the
// root or an anchor of the same document, or any other form (a pointer may reach into keywords
// read as schemas only when named, so it could lead anywhere).
enum class referenceForm { kNone, kDefinition, kSameDocument, kOther };

referenceForm formOf(std::string_view reference, std::string& name) {
  if (reference.empty()) return referenceForm::kNone;
  if (reference == "#") return referenceForm::kSameDocument;
  if (reference.front() != '#' || reference.find('%') != std::string_view::npos) return referenceForm::kOther;
  constexpr std::string_view kDefs = "#/$defs/";
  if (strings::HasPrefix(reference, kDefs)) {
    const std::string_view rest = reference.substr(kDefs.size());
    if (rest.empty() || rest.find_first_of("/~") != std::string_view::npos) return referenceForm::kOther;
    name = std::string(rest);
    return referenceForm::kDefinition;
  }
  if (reference.find('/') == std::string_view::npos) return referenceForm::kSameDocument;  // an anchor
  return referenceForm::kOther;
}

void gatherFacts(const lib::Schema& s, schemaAdapter::definitionFacts& facts) {
  if (!s.ID.empty() || !s.Anchor.empty() || !s.DynamicAnchor.empty() || !s.SchemaURI.empty() ||
      !s.DynamicRef.empty()) {
    facts.standalone = false;
  }
  for (const std::string* reference : {&s.Ref, &s.DynamicRef}) {
    std::string name;
    switch (formOf(*reference, name)) {
      case referenceForm::kNone: break;
      case referenceForm::kDefinition: facts.names.insert(std::move(name)); break;
      case referenceForm::kSameDocument: facts.standalone = false; break;
      case referenceForm::kOther:
        facts.standalone = false;
        facts.foreignReference = true;
        break;
    }
  }
  forEachSubSchema(s, [&](const lib::Schema& sub) { gatherFacts(sub, facts); });
}

}  // namespace

const schemaAdapter::definitionFacts& schemaAdapter::factsOf(const lib::Box<lib::Schema>& definition) {
  auto [it, added] = definitionFactsByAddress.try_emplace(definition.get());
  if (added) {
    it->second.held = definition;
    it->second.standalone = true;
    gatherFacts(*definition, it->second);
  }
  return it->second;
}

const schemaAdapter::definitionsPlan& schemaAdapter::planFor(const lib::SchemaMap& defs) {
  std::vector<std::pair<std::string, const lib::Schema*>> key;
  key.reserve(defs.size());
  for (const auto& [name, definition] : defs) key.emplace_back(name, definition.get());
  auto [it, added] = definitionPlans.try_emplace(std::move(key));
  if (!added) return it->second;
  // Standalone, and naming only definitions that are standalone too.
  std::set<std::string> standalone;
  for (const auto& [name, definition] : defs) {
    if (definition && factsOf(definition).standalone) standalone.insert(name);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (auto at = standalone.begin(); at != standalone.end();) {
      const definitionFacts& facts = factsOf(defs.at(*at));
      const bool closed = std::all_of(facts.names.begin(), facts.names.end(),
                                      [&](const std::string& n) { return standalone.contains(n); });
      if (closed) {
        ++at;
      } else {
        at = standalone.erase(at);
        changed = true;
      }
    }
  }
  if (standalone.empty()) return it->second;
  // Their resolution depends on nothing but themselves: when they resolve side by side on their
  // own, they resolve inside any record that holds them (and leaving them out changes nothing).
  lib::Schema alone;
  for (const std::string& name : standalone) alone.Defs.emplace(name, defs.at(name));
  if (lib::Resolve(alone, resolveOptions())) it->second.standalone = std::move(standalone);
  return it->second;
}

std::optional<lib::Schema> schemaAdapter::withoutUnreachedDefinitions(const lib::Schema& schema) {
  if (schema.Defs.empty()) return std::nullopt;
  const definitionsPlan& plan = planFor(schema.Defs);
  if (plan.standalone.empty()) return std::nullopt;
  // The definitions named from everywhere but the root's $defs, then from the definitions kept.
  definitionFacts outside;
  lib::Schema rest = schema;
  rest.Defs.clear();
  gatherFacts(rest, outside);
  if (outside.foreignReference) return std::nullopt;
  std::set<std::string> kept;
  std::vector<std::string> pending(outside.names.begin(), outside.names.end());
  for (const auto& [name, definition] : schema.Defs) {
    if (!plan.standalone.contains(name)) pending.push_back(name);
  }
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    auto it = schema.Defs.find(name);
    if (it == schema.Defs.end() || !kept.insert(name).second || !it->second) continue;
    const definitionFacts& facts = factsOf(it->second);
    if (facts.foreignReference) return std::nullopt;
    pending.insert(pending.end(), facts.names.begin(), facts.names.end());
  }
  if (kept.size() == schema.Defs.size()) return std::nullopt;
  for (const auto& [name, definition] : schema.Defs) {
    if (kept.contains(name)) rest.Defs.emplace(name, definition);
  }
  return rest;
}

Result<lib::Resolved> schemaAdapter::resolveOnce(const lib::Schema& schema) {
  // Each position is resolved with every definition above it, most of which it never reaches.
  const std::optional<lib::Schema> smaller = withoutUnreachedDefinitions(schema);
  const lib::Schema& s = smaller ? *smaller : schema;
  size_t h = 0xcbf29ce484222325ULL;
  hashSchema(h, s, 2);
  std::vector<resolution>& bucket = resolutions[h];
  for (const resolution& r : bucket) {
    if (r.schema == s) return r.resolved;
  }
  bucket.push_back({s, lib::Resolve(s, resolveOptions())});
  return bucket.back().resolved;
}

lib::Options resolveOptions() {
  lib::Options o;
  o.LocalOnly = true;
  o.AssertFormats = false;
  return o;
}

std::string childPath(const std::string& path, std::string_view name) {
  if (path.empty()) return std::string(name);
  std::string out = path;
  out += '.';
  out += name;
  return out;
}

lib::Schema withDefinitions(const lib::Schema& schema, const lib::SchemaMap& defs) {
  lib::Schema copy = schema;
  if (defs.empty()) return copy;
  lib::SchemaMap merged = defs;
  for (const auto& [name, def] : schema.Defs) merged[name] = def;
  copy.Defs = std::move(merged);
  return copy;
}

Error schemaAdapter::indexSubSchemas(const lib::Schema* schema, const std::string& path, const lib::SchemaMap& defs,
                                     const std::string& pointer, bool isRoot) {
  if (schema == nullptr) return {};
  if (++indexEntries > indexLimit) {
    indexCapped = true;
    return {};
  }
  lib::Schema written = isRoot ? *schema : withDefinitions(*schema, defs);
  substitution sub = substituteRefOnly(written);
  if (sub.substituted && expanding.contains(sub.name)) sub = {};
  sensitiveLeave leaveSensitive = enterSensitive({&written, sub.substituted ? &sub.schema : nullptr});
  std::optional<expansionLeave> leaveExpansion;
  if (sub.substituted) {
    expanding.insert(sub.name);
    leaveExpansion.emplace(&expanding, sub.name);
  }
  const lib::Schema& s = sub.substituted ? sub.schema : written;
  const std::string name = sub.substituted ? sub.name : std::string();
  if (sensitiveDepth > 0) sensitive[path] = s;
  if (!isRoot && sub.substituted) subDefinition[path] = sub.name;

  auto resolved = resolveOnce(s);
  if (!resolved) {
    if (isRoot) {
      return Error::Make<AdapterError>("", "", "schema.Resolve: " + resolved.error().Text(), errSchemaResolve());
    }
    unresolved.push_back({path, pointer});
    unresolvedNodes[path] = s;
    return {};
  }
  subResolved.emplace(path, std::move(*resolved));
  if (!s.Format.empty()) formats[path] = s.Format;
  if (auto r = libraryRegions(*this, &s); !r.empty()) regions[path] = std::move(r);
  if (!s.Required.empty()) required[path] = sortedRequired(s);

  for (const auto& [prop, sub2] : s.Properties) {
    if (Error err = indexSubSchemas(sub2.get(), childPath(path, prop), s.Defs, childPointer(pointer, prop), false)) {
      return err;
    }
  }
  if (s.AdditionalProperties && !isClosedForm(s.AdditionalProperties.get())) {
    if (branchRef b = buildBranchIndex(s.AdditionalProperties.get(), s.Defs, "")) additionalPropsBranch[path] = b;
  }
  auto buildList = [&](const lib::SchemaList& list, std::map<std::string, std::vector<branchRef>>& into) {
    std::vector<branchRef> out;
    for (const lib::Schema& member : list) {
      if (branchRef b = buildBranchIndex(&member, s.Defs, "")) out.push_back(std::move(b));
    }
    if (!out.empty()) into[path] = std::move(out);
  };
  buildList(s.OneOf, oneOfBranches);
  buildList(s.AllOf, allOfBranches);
  buildList(s.AnyOf, anyOfBranches);
  if (s.Not) {
    if (branchRef b = buildBranchIndex(s.Not.get(), s.Defs, "")) notIndexes[path] = b;
  }
  std::vector<patternEntry> patterns;
  for (const auto& [pattern, sub2] : s.PatternProperties) {
    auto re = lib::CompilePattern(pattern);
    if (!re) {
      return Error::Make<AdapterError>(path, "", "patternProperties regex compile: " + re.error().Text(),
                                       errSchemaResolve());
    }
    if (branchRef b = buildBranchIndex(sub2.get(), s.Defs, "")) patterns.push_back({std::move(*re), std::move(b)});
  }
  if (!patterns.empty()) patternPropsResolved[path] = std::move(patterns);
  std::vector<dependentEntry> dependents;
  for (const auto& [trigger, sub2] : s.DependentSchemas) {
    if (branchRef b = buildBranchIndex(sub2.get(), s.Defs, "")) dependents.push_back({trigger, std::move(b)});
  }
  if (!dependents.empty()) dependentSchemas[path] = std::move(dependents);
  auto kw = buildPositionKeywords(&s, s.Defs, isRoot ? std::string() : name);
  if (kw) keywords[path] = *kw;

  pruneFlags drop;
  drop.required = required.contains(path);
  drop.allOf = allOfBranches.contains(path);
  drop.anyOf = anyOfBranches.contains(path);
  drop.oneOf = oneOfBranches.contains(path);
  drop.notBranch = notIndexes.contains(path);
  drop.dependentSchemas = dependentSchemas.contains(path);
  if (auto pruned = pruneOwnKeywords(&s, drop, kw ? &*kw : nullptr)) {
    if (auto r = resolveOnce(*pruned)) subPruned.emplace(path, std::move(*r));
  }
  return {};
}

branchRef schemaAdapter::buildBranchIndex(const lib::Schema* schema, const lib::SchemaMap& defs,
                                          const std::string& inherited) {
  if (schema == nullptr) return nullptr;
  if (++indexEntries > indexLimit) {
    indexCapped = true;
    return nullptr;
  }
  lib::Schema written = withDefinitions(*schema, defs);
  auto b = std::make_shared<branchIndex>();
  b->description = collapseSpace(written.Description);
  substitution sub = substituteRefOnly(written);
  if (sub.substituted && expanding.contains(sub.name)) sub = {};
  sensitiveLeave leaveSensitive = enterSensitive({&written, sub.substituted ? &sub.schema : nullptr});
  std::optional<expansionLeave> leaveExpansion;
  if (sub.substituted) {
    expanding.insert(sub.name);
    leaveExpansion.emplace(&expanding, sub.name);
  }
  const lib::Schema& s = sub.substituted ? sub.schema : written;
  const std::string name = sub.substituted ? sub.name : inherited;

  auto resolved = resolveOnce(s);
  if (!resolved) return nullptr;
  b->definition = name;
  b->format = s.Format;
  b->regions = libraryRegions(*this, &s);
  if (sensitiveDepth > 0) b->sensitive = s;
  b->keywords = buildPositionKeywords(&s, s.Defs, name);
  if (isLeaf(s, b->keywords)) {
    b->resolved = std::move(*resolved);
    return b;
  }

  const std::string self;
  if (!s.Required.empty()) b->required[self] = sortedRequired(s);
  for (const auto& [prop, sub2] : s.Properties) {
    // A declared property whose schema does not index stays declared: walked as an absent
    // branch, it is neither reported as unexpected nor handed to additionalProperties.
    b->subBranches[prop] = buildBranchIndex(sub2.get(), s.Defs, name);
  }
  if (s.AdditionalProperties && !isClosedForm(s.AdditionalProperties.get())) {
    if (branchRef a = buildBranchIndex(s.AdditionalProperties.get(), s.Defs, name)) b->additionalPropsBranch[self] = a;
  }
  auto buildList = [&](const lib::SchemaList& list, std::map<std::string, std::vector<branchRef>>& into) {
    std::vector<branchRef> out;
    for (const lib::Schema& member : list) {
      if (branchRef m = buildBranchIndex(&member, s.Defs, name)) out.push_back(std::move(m));
    }
    if (!out.empty()) into[self] = std::move(out);
  };
  buildList(s.OneOf, b->oneOfBranches);
  buildList(s.AllOf, b->allOfBranches);
  buildList(s.AnyOf, b->anyOfBranches);
  if (s.Not) {
    if (branchRef n = buildBranchIndex(s.Not.get(), s.Defs, name)) b->notIndexes[self] = n;
  }
  std::vector<patternEntry> patterns;
  for (const auto& [pattern, sub2] : s.PatternProperties) {
    auto re = lib::CompilePattern(pattern);
    if (!re) continue;
    if (branchRef p = buildBranchIndex(sub2.get(), s.Defs, name)) patterns.push_back({std::move(*re), std::move(p)});
  }
  if (!patterns.empty()) b->patternPropsResolved[self] = std::move(patterns);
  std::vector<dependentEntry> dependents;
  for (const auto& [trigger, sub2] : s.DependentSchemas) {
    if (branchRef d = buildBranchIndex(sub2.get(), s.Defs, name)) dependents.push_back({trigger, std::move(d)});
  }
  if (!dependents.empty()) b->dependentSchemas[self] = std::move(dependents);

  pruneFlags drop;
  drop.required = !b->required.empty();
  drop.allOf = !b->allOfBranches.empty();
  drop.anyOf = !b->anyOfBranches.empty();
  drop.oneOf = !b->oneOfBranches.empty();
  drop.notBranch = !b->notIndexes.empty();
  drop.dependentSchemas = !b->dependentSchemas.empty();
  if (auto pruned = pruneOwnKeywords(&s, drop, b->keywords ? &*b->keywords : nullptr)) {
    if (auto r = resolveOnce(*pruned)) b->ownPruned = std::move(*r);
  }
  return b;
}

std::optional<positionKeywords> schemaAdapter::buildPositionKeywords(const lib::Schema* schema,
                                                                     const lib::SchemaMap& defs,
                                                                     const std::string& name) {
  if (schema == nullptr) return std::nullopt;
  const lib::Schema& s = *schema;
  positionKeywords k;
  k.closed = isClosedForm(s.AdditionalProperties.get());
  k.propertyNames = buildBranchIndex(s.PropertyNames.get(), defs, "");
  k.contains = buildBranchIndex(s.Contains.get(), defs, "");
  k.minProperties = s.MinProperties;
  k.maxProperties = s.MaxProperties;
  k.minContains = s.MinContains;
  k.maxContains = s.MaxContains;
  k.definition = name;

  // prefixItems and items are taken over together or not at all.
  std::vector<branchRef> prefix;
  bool allIndexed = true;
  for (const lib::Schema& member : s.PrefixItems) {
    branchRef b = buildBranchIndex(&member, defs, name);
    if (!b) {
      allIndexed = false;
      break;
    }
    prefix.push_back(std::move(b));
  }
  branchRef items;
  if (allIndexed && s.Items) {
    items = buildBranchIndex(s.Items.get(), defs, name);
    allIndexed = items != nullptr;
  }
  if (allIndexed) {
    k.prefixItems = std::move(prefix);
    k.items = std::move(items);
  }
  const bool itemsTakenOver = allIndexed;

  if (s.If && !s.Extra.contains("x-vorlane-when")) {
    conditionalBranches c;
    c.ifBranch = buildBranchIndex(s.If.get(), defs, name);
    c.thenBranch = buildBranchIndex(s.Then.get(), defs, name);
    c.elseBranch = buildBranchIndex(s.Else.get(), defs, name);
    if (c.ifBranch && (c.thenBranch != nullptr) == static_cast<bool>(s.Then) &&
        (c.elseBranch != nullptr) == static_cast<bool>(s.Else)) {
      k.conditional = std::move(c);
    }
  }

  if ((s.UnevaluatedProperties || s.UnevaluatedItems) && s.Ref.empty() && s.DynamicRef.empty() && s.AllOf.empty() &&
      s.AnyOf.empty() && s.OneOf.empty() && !s.Not && !s.If && s.DependentSchemas.empty() &&
      s.DependencySchemas.empty() && s.DependencyStrings.empty()) {
    k.unevaluatedProperties = buildTailConstraint(s.UnevaluatedProperties.get(), defs, name);
    // The walk counts the declared element positions from prefixItems alone, so it takes the
    // tail of a list over only when it also walks the positions before it.
    if (!s.Contains && itemsTakenOver && s.ItemsArray.empty()) {
      k.unevaluatedItems = buildTailConstraint(s.UnevaluatedItems.get(), defs, name);
    }
  }
  if (k.isEmpty()) return std::nullopt;
  return k;
}

std::optional<tailConstraint> schemaAdapter::buildTailConstraint(const lib::Schema* schema, const lib::SchemaMap& defs,
                                                                 const std::string& name) {
  if (schema == nullptr) return std::nullopt;
  if (isClosedForm(schema)) return tailConstraint{true, nullptr};
  branchRef b = buildBranchIndex(schema, defs, name);
  if (!b) return std::nullopt;
  return tailConstraint{false, std::move(b)};
}

}  // namespace vorlane::validator::jsonschema
