// Pruning a position's schema to the keywords the evaluator judges, $ref-only substitution, and
// the positions the evaluator cannot resolve on their own.

#include <algorithm>

#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/errors.h"

namespace vorlane::validator::jsonschema {

Error unreadableSchemaError(const Error& decodingError) {
  if (const auto* mismatch = As<json::UnmarshalTypeError>(decodingError); mismatch != nullptr && !mismatch->Value.empty()) {
    return Errorf("the contract writes a %s where a nested schema is required", mismatch->Value);
  }
  return ::vorlane::New("the contract is not readable as a schema");
}

std::string childPointer(std::string_view parent, std::string_view name) {
  return std::string(parent) + "/properties/" + escapePointerSegment(name);
}

bool isClosedForm(const lib::Schema* schema) {
  return schema != nullptr && schema->Not && schema->Not->IsTrue();
}

std::optional<lib::Schema> pruneOwnKeywords(const lib::Schema* schema, pruneFlags drop, const positionKeywords* keywords) {
  if (schema == nullptr) return std::nullopt;
  lib::Schema s = *schema;
  if (drop.required) s.Required.clear();
  if (drop.allOf) s.AllOf.clear();
  if (drop.anyOf) s.AnyOf.clear();
  if (drop.oneOf) s.OneOf.clear();
  if (drop.notBranch) s.Not = nullptr;
  if (drop.dependentSchemas) {
    s.DependentSchemas.clear();
    s.DependencySchemas.clear();
  }
  // The walk matches properties itself; the names stay declared for the keywords that read them.
  for (auto& [name, sub] : s.Properties) sub = lib::Box<lib::Schema>(lib::Schema::True());
  for (auto it = s.PatternProperties.begin(); it != s.PatternProperties.end();) {
    // A key that does not compile was left out of the index and can match nothing the walk acts
    // on; kept, it would fail the evaluator on every value.
    if (!lib::CompilePattern(it->first)) {
      it = s.PatternProperties.erase(it);
      continue;
    }
    it->second = lib::Box<lib::Schema>(lib::Schema::True());
    ++it;
  }
  if (s.AdditionalProperties && !isClosedForm(s.AdditionalProperties.get())) {
    s.AdditionalProperties = lib::Box<lib::Schema>(lib::Schema::True());
  }
  pruneWalkedKeywords(s, keywords);
  s.UnevaluatedProperties = nullptr;
  s.UnevaluatedItems = nullptr;
  return s;
}

void pruneWalkedKeywords(lib::Schema& s, const positionKeywords* keywords) {
  if (keywords == nullptr) return;
  if (!keywords->prefixItems.empty() || keywords->items) {
    s.PrefixItems.clear();
    s.Items = nullptr;
  }
  if (keywords->contains) {
    s.Contains = nullptr;
    s.MinContains.reset();
    s.MaxContains.reset();
  }
  if (keywords->propertyNames) s.PropertyNames = nullptr;
  if (keywords->minProperties) s.MinProperties.reset();
  if (keywords->maxProperties) s.MaxProperties.reset();
  if (keywords->conditional) {
    s.If = nullptr;
    s.Then = nullptr;
    s.Else = nullptr;
  }
  // The walk reports unexpected keys of a closed position itself.
  if (keywords->closed) s.AdditionalProperties = nullptr;
}

namespace {

// Nothing but a reference, identifiers and annotations (the fields refOnly lets through are
// not looked at).
bool onlyReferenceAndAnnotations(const lib::Schema& s) {
  return s.DynamicRef.empty() && s.Type.empty() && s.Types.empty() && !s.Enum && !s.Const && !s.MultipleOf &&
         !s.Minimum && !s.Maximum && !s.ExclusiveMinimum && !s.ExclusiveMaximum && !s.MinLength && !s.MaxLength &&
         !s.Pattern && !s.MinItems && !s.MaxItems && !s.UniqueItems && !s.MinContains && !s.MaxContains &&
         !s.MinProperties && !s.MaxProperties && s.Required.empty() && s.DependentRequired.empty() &&
         s.PrefixItems.empty() && !s.Items && s.ItemsArray.empty() && !s.AdditionalItems && !s.Contains &&
         s.Properties.empty() && s.PatternProperties.empty() && !s.AdditionalProperties && !s.PropertyNames &&
         s.AllOf.empty() && s.AnyOf.empty() && s.OneOf.empty() && !s.Not && !s.If && !s.Then && !s.Else &&
         s.DependentSchemas.empty() && s.DependencySchemas.empty() && s.DependencyStrings.empty() &&
         !s.UnevaluatedItems && !s.UnevaluatedProperties && s.Format.empty() && s.ContentEncoding.empty() &&
         s.ContentMediaType.empty() && !s.ContentSchema;
}

}  // namespace

bool refOnly(const lib::Schema* schema) {
  if (schema == nullptr || schema->Ref.empty()) return false;
  if (schema->Extra.contains("x-vorlane-when") || schema->Extra.contains("x-vorlane-validate")) return false;
  return onlyReferenceAndAnnotations(*schema);
}

std::optional<std::pair<std::string, const lib::Schema*>> localDefsTarget(std::string_view reference,
                                                                          const lib::SchemaMap* definitions) {
  constexpr std::string_view kPrefix = "#/$defs/";
  if (definitions == nullptr || !strings::HasPrefix(reference, kPrefix)) return std::nullopt;
  const std::string name(reference.substr(kPrefix.size()));
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  auto it = definitions->find(name);
  if (it == definitions->end() || !it->second) return std::nullopt;
  return std::make_pair(name, it->second.get());
}

substitution substituteRefOnly(const lib::Schema& schema) {
  if (!refOnly(&schema)) return {};
  auto target = localDefsTarget(schema.Ref, &schema.Defs);
  if (!target) return {};
  substitution out;
  out.name = target->first;
  out.schema = *target->second;
  lib::SchemaMap defs = schema.Defs;
  for (const auto& [name, def] : target->second->Defs) defs[name] = def;
  out.schema.Defs = std::move(defs);
  out.substituted = true;
  return out;
}

std::string locationBeforeMove(const std::vector<std::string>& locations, std::string_view pointer) {
  auto within = [](std::string_view location, std::string_view base) {
    return location == base || (strings::HasPrefix(location, base) && location.size() > base.size() &&
                                location[base.size()] == '/');
  };
  std::string result;
  for (const std::string& location : locations) {
    if (result.empty()) {
      if (within(location, pointer)) result = location;
      continue;
    }
    if (!within(location, result)) break;
    result = location;
  }
  return result;
}

void sortUnresolved(std::vector<unresolvedPosition>& positions) {
  std::stable_sort(positions.begin(), positions.end(),
                   [](const unresolvedPosition& a, const unresolvedPosition& b) { return a.pointer < b.pointer; });
}

namespace {

// Where resolveInRoot holds the root schema, and the resource name it gives a root without one.
constexpr std::string_view kRootHeld = "/$defs/vorlane-root";
constexpr std::string_view kRootResource = "urn:vorlane:validator:root";

// A JSON Pointer written as a URI fragment.
std::string fragmentOf(std::string_view pointer) {
  static constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
  std::string out;
  for (const char c : pointer) {
    const auto u = static_cast<unsigned char>(c);
    if (isalnum(u) != 0 || kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += Sprintf("%%%02X", static_cast<unsigned>(u));
    }
  }
  return out;
}

}  // namespace

std::optional<lib::Resolved> schemaAdapter::resolveInRoot(const std::string& pointer) const {
  if (!root) return std::nullopt;
  // The root becomes a resource held in a definition, so its pointer references still read from
  // it, and the schema validated is a reference to the position inside it.
  lib::Schema held = *root;
  if (held.ID.empty()) held.ID = std::string(kRootResource);
  lib::Schema entry;
  entry.Ref = held.ID + "#" + fragmentOf(pointer);
  entry.Defs.emplace(std::string(kRootHeld.substr(kRootHeld.rfind('/') + 1)), lib::Box<lib::Schema>(std::move(held)));
  auto resolved = lib::Resolve(entry, resolveOptions());
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

void schemaAdapter::checkInRoot(const lib::Resolved& inRoot, const unresolvedPosition& position, lib::Value value,
                                Report& report) const {
  Error err = inRoot.Validate(value);
  if (!err) return;
  // The position's own path as indexed (its pointer holds escaped names), and below it the path
  // the failure's location leads to.
  const std::string held = std::string(kRootHeld) + position.pointer;
  const std::string location = locationBeforeMove(schemaLocations(err), held);
  std::string path = position.instancePath;
  if (location.size() > held.size()) {
    if (const std::string below = instancePathFromPointer(location.substr(held.size())); !below.empty()) {
      path = childPath(path, below);
    }
  }
  auto def = subDefinition.find(position.instancePath);
  report.Findings.push_back(
      libraryFinding(err, &inRoot, value, path, def == subDefinition.end() ? std::string() : def->second));
}

void schemaAdapter::checkUnresolvedPositions(lib::Value value, Report& report) const {
  if (unresolved.size() == unresolvedInRoot.size()) return;
  auto rootIt = subResolved.find("");
  if (rootIt == subResolved.end()) return;
  const lib::Resolved& rootResolved = rootIt->second;
  Error err = rootResolved.Validate(value);
  if (!err) return;
  const std::vector<std::string> locations = schemaLocations(err);
  for (const unresolvedPosition& position : unresolved) {
    if (unresolvedInRoot.contains(position.instancePath)) continue;
    const std::string location = locationBeforeMove(locations, position.pointer);
    if (location.empty()) continue;
    auto def = subDefinition.find(position.instancePath);
    report.Findings.push_back(libraryFinding(err, &rootResolved, value, instancePathFromPointer(location),
                                             def == subDefinition.end() ? std::string() : def->second));
    return;
  }
}

}  // namespace vorlane::validator::jsonschema
