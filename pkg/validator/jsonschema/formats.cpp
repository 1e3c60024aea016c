// Formats are checked by the adapter, not by the evaluator (which treats them as annotations):
// the refusal of names nobody checks, the check at each position and branch, and the sweep of
// the sub-schemas the walk does not index position by position.

#include <algorithm>

#include "pkg/types/orderedmap.h"
#include "pkg/validator/jsonschema/adapter.h"
#include "pkg/validator/stringformat/stringformat.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {

namespace {

constexpr std::string_view kSource = "x-vorlane-source";

}  // namespace

std::optional<unsupportedFormat> firstUnsupportedFormat(const lib::Schema* schema, const std::string& pointer,
                                                        const std::string& definition, bool authored) {
  if (schema == nullptr) return std::nullopt;
  if (authored && schema->Extra.contains(std::string(kSource))) return std::nullopt;
  if (!schema->Format.empty() && stringformat::CheckName(schema->Format)) {
    return unsupportedFormat{pointer, definition, schema->Format};
  }
  for (const subSchema& sub : subSchemas(*schema)) {
    auto found = firstUnsupportedFormat(sub.schema, pointer + "/" + sub.segment,
                                        sub.definition.empty() ? definition : sub.definition, authored);
    if (found) return found;
  }
  return std::nullopt;
}

Error refuseUnsupportedFormats(const lib::Schema& schema, bool authored) {
  auto found = firstUnsupportedFormat(&schema, "", "", authored);
  if (!found) return {};
  return Error::Make<AdapterError>(instancePathFromPointer(found->pointer), "format",
                                   definitionPrefixed(found->definition, stringformat::CheckName(found->format).Text()),
                                   errSchemaResolve());
}

Error RefuseUnsupportedAuthoredFormats(const types::PlainMap& schema) {
  auto text = types::MarshalJSONAny(types::Any(schema));
  if (!text) return text.error();
  auto doc = json::Value::Parse(*text);
  if (!doc) return unreadableSchemaError(doc.error());
  auto read = lib::Read(*doc);
  if (!read) return unreadableSchemaError(read.error());
  return refuseUnsupportedFormats(*read, true);
}

std::vector<lib::Schema> libraryRegions(const schemaAdapter& adapter, const lib::Schema* schema) {
  std::vector<lib::Schema> out;
  if (schema == nullptr) return out;
  if (!schema->Ref.empty()) {
    if (const lib::Schema* target = referenceTarget(adapter, schema->Ref, schema->Defs)) {
      out.push_back(unsharedCopy(*target));
    }
  }
  if (schema->Extra.contains("x-vorlane-when") && schema->Then && isTrueSchema(schema->If.get())) {
    out.push_back(unsharedCopy(*schema->Then));
  }
  return out;
}

std::optional<Finding> formatFinding(std::string_view format, lib::Value value, const std::string& fieldPath,
                                     const std::string& definition) {
  if (format.empty() || !value.Present() || value.kind() != lib::Kind::kString) return std::nullopt;
  Error err = stringformat::Check(format, value.String());
  if (!err) return std::nullopt;
  return Finding(fieldPath, "format", definitionPrefixed(definition, "value " + err.Text()));
}

void addUnique(Report& report, Finding finding) {
  for (const Finding& f : report.Findings) {
    if (f.FieldPath == finding.FieldPath && f.Keyword == finding.Keyword && f.Message == finding.Message) return;
  }
  report.Findings.push_back(std::move(finding));
}

void schemaAdapter::checkFormatAt(const std::string& path, lib::Value value, Report& report,
                                  const std::string& definition) const {
  if (auto it = formats.find(path); it != formats.end()) {
    if (auto f = formatFinding(it->second, value, path, definition)) addUnique(report, std::move(*f));
  }
  if (auto it = regions.find(path); it != regions.end()) sweepRegions(it->second, value, path, report, definition);
}

void schemaAdapter::checkBranchFormat(const branchIndex& branch, lib::Value value, const std::string& path,
                                      Report& report) const {
  if (auto f = formatFinding(branch.format, value, path, branch.definition)) addUnique(report, std::move(*f));
  sweepRegions(branch.regions, value, path, report, branch.definition);
}

void schemaAdapter::sweepSchema(const lib::Schema* schema, lib::Value value, const std::string& path,
                                const std::string& definition, Report& report) const {
  const size_t before = report.Findings.size();
  std::set<sweepKey> visited;
  sweepFormats(schema, value, path, definition, report, visited, false);
  std::vector<Finding> added(report.Findings.begin() + static_cast<ptrdiff_t>(before), report.Findings.end());
  withholdBesideWithheld(added);
  std::copy(added.begin(), added.end(), report.Findings.begin() + static_cast<ptrdiff_t>(before));
}

void schemaAdapter::sweepRegions(const std::vector<lib::Schema>& list, lib::Value value, const std::string& path,
                                 Report& report, const std::string& definition) const {
  if (list.empty()) return;
  const size_t before = report.Findings.size();
  std::set<sweepKey> visited;
  for (const lib::Schema& region : list) sweepFormats(&region, value, path, definition, report, visited, false);
  std::vector<Finding> added(report.Findings.begin() + static_cast<ptrdiff_t>(before), report.Findings.end());
  withholdBesideWithheld(added);
  std::copy(added.begin(), added.end(), report.Findings.begin() + static_cast<ptrdiff_t>(before));
}

void schemaAdapter::sweepFormats(const lib::Schema* schema, lib::Value value, const std::string& path,
                                 const std::string& definition, Report& report, std::set<sweepKey>& visited,
                                 bool inheritedSensitive) const {
  if (schema == nullptr || !value.Present()) return;
  // Conditional schemas are judged by the predicate phase.
  if (schema->Extra.contains("x-vorlane-when")) return;
  const bool isSensitive = inheritedSensitive || declaresSensitive(schema);
  if (!visited.insert(sweepKey{schema, path, isSensitive}).second) return;
  auto recurse = [&](const lib::Schema* sub, lib::Value v, const std::string& p, const std::string& def) {
    sweepFormats(sub, v, p, def, report, visited, isSensitive);
  };

  if (auto f = formatFinding(schema->Format, value, path, definition)) {
    addUnique(report, withheldFindingAt(schema, definition, isSensitive, *f));
  }
  if (!schema->Ref.empty()) {
    std::string def = definition;
    constexpr std::string_view kDefs = "#/$defs/";
    if (strings::HasPrefix(schema->Ref, kDefs)) {
      const std::string name = schema->Ref.substr(kDefs.size());
      if (name.find('/') == std::string::npos) def = name;
    }
    recurse(referenceTarget(*this, schema->Ref, schema->Defs), value, path, def);
  }
  for (const lib::Schema& member : schema->AllOf) recurse(&member, value, path, definition);

  if (value.kind() == lib::Kind::kObject) {
    std::vector<std::pair<std::string_view, lib::Value>> members;
    value.Members([&](std::string_view key, lib::Value v) {
      members.emplace_back(key, v);
      return true;
    });
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Patterns in ascending order (the map keeps them so); one that does not compile is passed over.
    std::vector<std::pair<regex::Regexp, const lib::Schema*>> patterns;
    for (const auto& [pattern, sub] : schema->PatternProperties) {
      if (!sub) continue;
      if (auto re = lib::CompilePattern(pattern)) patterns.emplace_back(std::move(*re), sub.get());
    }
    for (const auto& [key, member] : members) {
      const std::string child = childPath(path, key);
      bool applied = false;
      if (auto it = schema->Properties.find(std::string(key)); it != schema->Properties.end() && it->second) {
        recurse(it->second.get(), member, child, definition);
        applied = true;
      }
      for (const auto& [re, sub] : patterns) {
        if (re.MatchString(key)) {
          recurse(sub, member, child, definition);
          applied = true;
        }
      }
      if (!applied && schema->AdditionalProperties && !isClosedForm(schema->AdditionalProperties.get())) {
        recurse(schema->AdditionalProperties.get(), member, child, definition);
      }
    }
  } else if (value.kind() == lib::Kind::kArray) {
    for (size_t i = 0; i < value.Size(); ++i) {
      const std::string child = path + "[" + std::to_string(i) + "]";
      const lib::Value item = value.Item(i);
      if (i < schema->PrefixItems.size()) {
        recurse(&schema->PrefixItems[i], item, child, definition);
      } else if (schema->Items) {
        recurse(schema->Items.get(), item, child, definition);
      } else if (i < schema->ItemsArray.size()) {
        recurse(&schema->ItemsArray[i], item, child, definition);
      } else if (!schema->ItemsArray.empty() && schema->AdditionalItems) {
        recurse(schema->AdditionalItems.get(), item, child, definition);
      }
    }
  }
}

}  // namespace vorlane::validator::jsonschema
