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

}  // namespace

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

  auto resolved = lib::Resolve(s, resolveOptions());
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
    if (auto r = lib::Resolve(*pruned, resolveOptions())) subPruned.emplace(path, std::move(*r));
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

  auto resolved = lib::Resolve(s, resolveOptions());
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
    if (auto r = lib::Resolve(*pruned, resolveOptions())) b->ownPruned = std::move(*r);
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
