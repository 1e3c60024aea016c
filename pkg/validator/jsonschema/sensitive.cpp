// Findings about values a schema declares sensitive, or about any value when the caller asks,
// name the keyword and constraint the value failed and never quote the value.

#include <algorithm>
#include <array>

#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {

namespace {

// Keywords whose findings never carry a value; the withhold-every pass leaves them alone.
constexpr std::array<std::string_view, 9> kShapeOnlyKeywords = {
    "required", "x-vorlane-validate", "additionalProperties", "unevaluatedProperties", "unevaluatedItems",
    "contains", "maxContains", "minProperties", "maxProperties",
};

bool showable(const json::Value& v, bool inList) {
  switch (v.kind()) {
    case json::Value::Kind::kNull:
    case json::Value::Kind::kBool:
    case json::Value::Kind::kNumber:
    case json::Value::Kind::kString: return true;
    case json::Value::Kind::kArray:
      if (inList) return false;
      return std::all_of(v.Items().begin(), v.Items().end(), [](const json::Value& item) { return showable(item, true); });
    default: return false;
  }
}

}  // namespace

bool declaresSensitive(const lib::Schema* schema) {
  if (schema == nullptr) return false;
  auto it = schema->Extra.find("x-vorlane-sensitive");
  return it != schema->Extra.end() && it->second.kind() == json::Value::Kind::kBool && it->second.BoolValue();
}

bool isShapeOnlyKeyword(std::string_view keyword) {
  return std::find(kShapeOnlyKeywords.begin(), kShapeOnlyKeywords.end(), keyword) != kShapeOnlyKeywords.end();
}

sensitiveLeave schemaAdapter::enterSensitive(std::initializer_list<const lib::Schema*> schemas) {
  for (const lib::Schema* s : schemas) {
    if (declaresSensitive(s)) {
      ++sensitiveDepth;
      return sensitiveLeave(&sensitiveDepth);
    }
  }
  return sensitiveLeave();
}

Finding withheldFinding(const lib::Schema* schema, const std::string& definition, std::string_view reason,
                        const Finding& finding) {
  if (findingAccess::withheld(finding)) return finding;
  std::string message;
  if (auto refused = refusedConstraint(schema, definition, finding)) {
    message = refused->keyword + ": " + std::string(kRedacted) + " does not satisfy " + refused->keyword + " " +
              refused->constraint + std::string(reason);
  } else {
    message = std::string(kRedacted) + " does not satisfy the schema declared here" + std::string(reason);
  }
  Finding out(finding.FieldPath, finding.Keyword, definitionPrefixed(definition, std::move(message)));
  findingAccess::markWithheld(out);
  return out;
}

std::optional<refusal> refusedConstraint(const lib::Schema* schema, const std::string& definition,
                                         const Finding& finding) {
  if (schema == nullptr) return std::nullopt;
  auto keywords = schemaKeywords(schema);
  if (!keywords) return std::nullopt;
  if (auto c = constraintOf(*keywords, finding.Keyword)) return refusal{finding.Keyword, *c};
  std::string_view message = finding.Message;
  const std::string prefix = "against /$defs/" + definition + ": ";
  if (!definition.empty() && strings::HasPrefix(message, prefix)) message.remove_prefix(prefix.size());
  // The evaluator's messages begin with the keyword that failed.
  const size_t colon = message.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string keyword(message.substr(0, colon));
  if (auto c = constraintOf(*keywords, keyword)) return refusal{keyword, *c};
  return std::nullopt;
}

std::optional<std::map<std::string, json::Value>> schemaKeywords(const lib::Schema* schema) {
  if (schema == nullptr) return std::nullopt;
  const json::Value written = lib::ToJSON(*schema);
  std::map<std::string, json::Value> out;
  if (written.kind() != json::Value::Kind::kObject) return out;  // true and false write no keyword
  for (const json::Member& m : written.Members()) out.emplace(m.Key, m.Val);
  return out;
}

std::optional<std::string> constraintOf(const std::map<std::string, json::Value>& keywords, std::string_view keyword) {
  if (keyword.empty() || strings::HasPrefix(keyword, "x-")) return std::nullopt;
  auto it = keywords.find(std::string(keyword));
  if (it == keywords.end() || !showable(it->second, false)) return std::nullopt;
  std::string text;
  it->second.AppendJSON(text, /*escapeHTML=*/false);
  return text;
}

Finding schemaAdapter::withheldFindingAt(const lib::Schema* schema, const std::string& definition, bool isSensitive,
                                         const Finding& finding) const {
  if (isSensitive && withholdSensitive) return withheldFinding(schema, definition, kSensitiveReason, finding);
  if (withholdEvery.empty()) return finding;
  return withheldFinding(schema, definition, withholdEvery, finding);
}

void withhold(std::vector<Finding>& findings, std::string_view path, const lib::Schema* schema,
              const std::string& definition) {
  for (Finding& f : findings) {
    if (!atOrBelow(f.FieldPath, path)) continue;
    if (f.FieldPath == path) {
      f = withheldFinding(schema, definition, kSensitiveReason, f);
    } else {
      f = withheldFinding(nullptr, "", kSensitiveReason, f);
    }
  }
}

void withholdBesideWithheld(std::vector<Finding>& findings) {
  std::vector<std::string> paths;
  for (const Finding& f : findings) {
    if (findingAccess::withheld(f)) paths.push_back(f.FieldPath);
  }
  for (const std::string& p : paths) withhold(findings, p, nullptr, "");
}

void schemaAdapter::withholdIndexed(Report& report) const {
  if (!withholdSensitive || sensitive.empty()) return;
  std::vector<const std::string*> paths;
  for (const auto& [path, schema] : sensitive) paths.push_back(&path);
  std::stable_sort(paths.begin(), paths.end(), [](const std::string* a, const std::string* b) {
    if (a->size() != b->size()) return a->size() > b->size();
    return *a < *b;
  });
  for (const std::string* p : paths) {
    auto def = subDefinition.find(*p);
    withhold(report.Findings, *p, &sensitive.at(*p), def == subDefinition.end() ? std::string() : def->second);
  }
}

void schemaAdapter::withholdEveryRemaining(Report& report) const {
  if (withholdEvery.empty()) return;
  for (Finding& f : report.Findings) {
    if (!isShapeOnlyKeyword(f.Keyword)) f = withheldFinding(nullptr, "", withholdEvery, f);
  }
}

std::pair<const lib::Schema*, bool> chainDeclaresSensitive(const lib::Schema& schema,
                                                          const std::vector<std::string>& locations) {
  const lib::Schema* result = nullptr;
  bool isSensitive = false;
  for (const std::string& location : locations) {
    if (location.empty() || location.front() != '/') {
      isSensitive = isSensitive || declaresSensitive(&schema);
      result = &schema;
      continue;
    }
    // Every prefix of the location, from the schema itself to the whole pointer.
    const lib::Schema* named = nullptr;
    for (size_t end = 0; end != std::string::npos;) {
      const std::string_view prefix = std::string_view(location).substr(0, end);
      named = schemaAtPointer(schema, prefix);
      isSensitive = isSensitive || declaresSensitive(named);
      if (end >= location.size()) break;
      const size_t next = location.find('/', end + 1);
      end = next == std::string::npos ? location.size() : next;
    }
    if (named != nullptr) result = named;
  }
  return {result, isSensitive};
}

}  // namespace vorlane::validator::jsonschema
