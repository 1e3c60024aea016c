// The validation walk: one document checked against the index position by position, in a fixed
// order, with the evaluator asked only about the keywords local to each position and the
// composition keywords evaluated branch by branch.

#include <algorithm>

#include "pkg/types/any_schema.h"
#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {

namespace {

const std::string kSelf;

template <class M>
const typename M::mapped_type* lookup(const M& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// An object's member names in ascending byte order.
std::vector<std::string_view> sortedKeys(lib::Value object) {
  std::vector<std::string_view> keys;
  object.Members([&](std::string_view key, lib::Value) {
    keys.push_back(key);
    return true;
  });
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool isObject(lib::Value v) { return v.Present() && v.kind() == lib::Kind::kObject; }

std::string kindWord(lib::Value v) {
  if (!v.Present()) return "null";
  switch (v.kind()) {
    case lib::Kind::kNull: return "null";
    case lib::Kind::kBool: return "boolean";
    case lib::Kind::kNumber: return "number";
    case lib::Kind::kString: return "string";
    case lib::Kind::kArray: return "array";
    default: return "value";
  }
}

std::string elementPath(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

void append(Report& report, Report&& more) {
  for (Finding& f : more.Findings) report.Findings.push_back(std::move(f));
}

std::string summarizeBranchFindings(const Report& report) {
  std::vector<std::string> parts;
  for (const Finding& f : report.Findings) parts.push_back(f.Keyword + ": " + f.Message);
  return strings::Join(parts, ", ");
}

std::string formatOneOfFailure(const std::vector<size_t>& matched, size_t count, const std::vector<std::string>& failures) {
  if (!matched.empty()) {
    std::vector<std::string> numbers;
    for (size_t i : matched) numbers.push_back(std::to_string(i));
    return Sprintf("multiple oneOf branches matched (branches [%s] of %d): expected exactly one",
                   strings::Join(numbers, ", "), count);
  }
  return Sprintf("no oneOf branch matched (%d branches tried): %s", count, strings::Join(failures, "; "));
}

std::string countOf(int64_t n, std::string_view one, std::string_view many) {
  if (n == 1) return "1 " + std::string(one);
  return std::to_string(n) + " " + std::string(many);
}

std::string unexpectedPropertyMessage(std::string_view key) { return "unexpected property: " + strconv::Quote(key); }

std::string propertyShortfallMessage(int64_t n, int64_t min) {
  return "object has " + countOf(n, "property", "properties") + "; at least " + std::to_string(min) + " required";
}

std::string propertyExcessMessage(int64_t n, int64_t max) {
  return "object has " + countOf(n, "property", "properties") + "; at most " + std::to_string(max) + " allowed";
}

std::string containsShortfallMessage(int64_t n, int64_t min, const std::string& name) {
  const std::string shape = name.empty() ? "the required shape" : strconv::Quote(name);
  if (min == 1) return "no element matches " + shape;
  return "only " + countOf(n, "element", "elements") + " " + (n == 1 ? "matches" : "match") + " " + shape +
         "; at least " + std::to_string(min) + " must";
}

std::string containsExcessMessage(int64_t n, int64_t max, const std::string& name) {
  const std::string shape = name.empty() ? "the restricted shape" : strconv::Quote(name);
  return countOf(n, "element", "elements") + " " + (n == 1 ? "matches" : "match") + " " + shape + "; at most " +
         std::to_string(max) + " may";
}

// A finding of a position keyword walk, led by the keywords' definition.
Finding keywordFinding(const positionKeywords& k, const std::string& path, std::string keyword, std::string message) {
  return Finding(path, std::move(keyword), definitionPrefixed(k.definition, std::move(message)));
}

}  // namespace

Result<Report> schemaAdapter::Validate(const types::Any& value, const Context* context) const {
  const types::AnySchemaView view(value);
  const lib::Value root = view.Root();
  Report report;
  if (Error err = validateOwnKeywords("", root)) {
    report.Findings.push_back(libraryFinding(err, ownSchema(""), root, "", ""));
  }
  checkFormatAt("", root, report, "");
  deterministicWalk(root, "", report);
  checkUnresolvedPositions(root, report);
  if (Error err = predicatePhase(value, root, view, report, context)) return std::unexpected(err);
  withholdIndexed(report);
  withholdEveryRemaining(report);
  sort(report);
  return report;
}

const lib::Resolved* schemaAdapter::ownSchema(const std::string& path) const {
  if (const lib::Resolved* p = lookup(subPruned, path)) return p;
  return lookup(subResolved, path);
}

Error schemaAdapter::validateOwnKeywords(const std::string& path, lib::Value value) const {
  const lib::Resolved* own = ownSchema(path);
  if (own == nullptr) return {};
  return own->Validate(value);
}

void schemaAdapter::deterministicWalk(lib::Value value, const std::string& path, Report& report) const {
  const bool object = isObject(value);
  const std::string* definition = lookup(subDefinition, path);
  if (const auto* names = lookup(required, path); names != nullptr && object) {
    for (const std::string& name : *names) {
      if (value.Find(name).Present()) continue;
      report.Findings.emplace_back(childPath(path, name), "required",
                                   definitionPrefixed(definition ? *definition : kSelf, "missing required property: " + name));
    }
  }
  const positionKeywords* kw = lookup(keywords, path);
  if (object) {
    const auto* patterns = lookup(patternPropsResolved, path);
    const branchRef* additional = lookup(additionalPropsBranch, path);
    std::vector<std::string_view> unmatched;
    for (std::string_view key : sortedKeys(value)) {
      const std::string child = childPath(path, key);
      const lib::Value member = value.Find(key);
      if (subResolved.contains(child)) {
        const std::string* childDef = lookup(subDefinition, child);
        const std::string def = childDef ? *childDef : kSelf;
        if (Error err = validateOwnKeywords(child, member)) {
          report.Findings.push_back(libraryFinding(err, ownSchema(child), member, child, def));
        }
        checkFormatAt(child, member, report, def);
        deterministicWalk(member, child, report);
        continue;
      }
      if (const lib::Schema* node = lookup(unresolvedNodes, child)) {
        if (const auto* inRoot = lookup(unresolvedInRoot, child)) checkInRoot(inRoot->second, inRoot->first, member, report);
        const std::string* childDef = lookup(subDefinition, child);
        sweepSchema(node, member, child, childDef ? *childDef : kSelf, report);
        continue;
      }
      bool matched = false;
      if (patterns != nullptr) {
        for (const patternEntry& e : *patterns) {
          if (!e.pattern.MatchString(key)) continue;
          append(report, walkBranch(e.branch.get(), member, child));
          matched = true;
        }
      }
      if (matched) continue;
      if (additional != nullptr) {
        append(report, walkBranch(additional->get(), member, child));
        continue;
      }
      unmatched.push_back(key);
    }
    reportUnmatchedKeys(kw, unmatched, value, path, report);
  }
  walkPositionKeywords(kw, value, path, report);
  if (const auto* b = lookup(oneOfBranches, path)) evaluateOneOf(*b, value, path, report);
  if (const auto* b = lookup(allOfBranches, path)) evaluateAllOf(*b, value, path, report);
  if (const auto* b = lookup(anyOfBranches, path)) evaluateAnyOf(*b, value, path, report);
  if (const branchRef* b = lookup(notIndexes, path)) evaluateNot(b->get(), value, path, report);
  if (const auto* deps = lookup(dependentSchemas, path); deps != nullptr && object) {
    for (const dependentEntry& e : *deps) {
      if (!value.Find(e.triggerKey).Present()) continue;
      Report sub = walkBranch(e.branch.get(), value, path);
      for (Finding& f : sub.Findings) {
        f.Keyword = "dependentSchemas/" + e.triggerKey + "/" + f.Keyword;
        report.Findings.push_back(std::move(f));
      }
    }
  }
}

Report schemaAdapter::walkBranch(const branchIndex* branch, lib::Value value, const std::string& path) const {
  Report report = walkBranchPosition(branch, value, path);
  if (withholdSensitive && branch != nullptr && branch->sensitive) {
    withhold(report.Findings, path, &*branch->sensitive, branch->definition);
  }
  return report;
}

Report schemaAdapter::walkBranchPosition(const branchIndex* branch, lib::Value value, const std::string& path) const {
  Report report;
  if (branch == nullptr) return report;
  const branchIndex& b = *branch;
  if (b.resolved) {
    if (Error err = b.resolved->Validate(value)) {
      report.Findings.push_back(libraryFinding(err, &*b.resolved, value, path, b.definition));
    }
    checkBranchFormat(b, value, path, report);
    return report;
  }
  const bool object = isObject(value);
  if (!object && (!b.subBranches.empty() || !b.patternPropsResolved.empty() || !b.additionalPropsBranch.empty() ||
                  !b.dependentSchemas.empty())) {
    report.Findings.emplace_back(path, "type", "expected object, got " + kindWord(value));
    return report;
  }
  if (b.ownPruned) {
    if (Error err = b.ownPruned->Validate(value)) {
      report.Findings.push_back(libraryFinding(err, &*b.ownPruned, value, path, b.definition));
    }
  }
  checkBranchFormat(b, value, path, report);
  if (const auto* names = lookup(b.required, kSelf); names != nullptr && object) {
    for (const std::string& name : *names) {
      if (value.Find(name).Present()) continue;
      report.Findings.emplace_back(childPath(path, name), "required",
                                   definitionPrefixed(b.definition, "missing required property: " + name));
    }
  }
  const positionKeywords* kw = b.keywords ? &*b.keywords : nullptr;
  if (object) {
    const auto* patterns = lookup(b.patternPropsResolved, kSelf);
    const branchRef* additional = lookup(b.additionalPropsBranch, kSelf);
    std::vector<std::string_view> unmatched;
    for (std::string_view key : sortedKeys(value)) {
      const std::string child = childPath(path, key);
      const lib::Value member = value.Find(key);
      if (auto it = b.subBranches.find(std::string(key)); it != b.subBranches.end()) {
        append(report, walkBranch(it->second.get(), member, child));
        continue;
      }
      bool matched = false;
      if (patterns != nullptr) {
        for (const patternEntry& e : *patterns) {
          if (!e.pattern.MatchString(key)) continue;
          append(report, walkBranch(e.branch.get(), member, child));
          matched = true;
        }
      }
      if (matched) continue;
      if (additional != nullptr) {
        append(report, walkBranch(additional->get(), member, child));
        continue;
      }
      unmatched.push_back(key);
    }
    reportUnmatchedKeys(kw, unmatched, value, path, report);
  }
  walkPositionKeywords(kw, value, path, report);
  if (const auto* l = lookup(b.oneOfBranches, kSelf)) evaluateOneOf(*l, value, path, report);
  if (const auto* l = lookup(b.allOfBranches, kSelf)) evaluateAllOf(*l, value, path, report);
  if (const auto* l = lookup(b.anyOfBranches, kSelf)) evaluateAnyOf(*l, value, path, report);
  if (const branchRef* n = lookup(b.notIndexes, kSelf)) evaluateNot(n->get(), value, path, report);
  if (const auto* deps = lookup(b.dependentSchemas, kSelf); deps != nullptr && object) {
    for (const dependentEntry& e : *deps) {
      if (!value.Find(e.triggerKey).Present()) continue;
      Report sub = walkBranch(e.branch.get(), value, path);
      for (Finding& f : sub.Findings) {
        f.Keyword = "dependentSchemas/" + e.triggerKey + "/" + f.Keyword;
        report.Findings.push_back(std::move(f));
      }
    }
  }
  return report;
}

void schemaAdapter::evaluateOneOf(const std::vector<branchRef>& branches, lib::Value value, const std::string& path,
                                  Report& report) const {
  std::vector<size_t> matched;
  std::vector<std::string> failures;
  for (size_t i = 0; i < branches.size(); ++i) {
    Report sub = walkBranch(branches[i].get(), value, path);
    if (sub.Findings.empty()) matched.push_back(i);
    else failures.push_back(Sprintf("branch[%d]: %s", i, summarizeBranchFindings(sub)));
  }
  if (matched.size() == 1) return;
  report.Findings.emplace_back(path, "oneOf", formatOneOfFailure(matched, branches.size(), failures));
}

void schemaAdapter::evaluateAllOf(const std::vector<branchRef>& branches, lib::Value value, const std::string& path,
                                  Report& report) const {
  for (size_t i = 0; i < branches.size(); ++i) {
    Report sub = walkBranch(branches[i].get(), value, path);
    for (Finding& f : sub.Findings) {
      f.Keyword = Sprintf("allOf/branch[%d]/%s", i, f.Keyword);
      report.Findings.push_back(std::move(f));
    }
  }
}

void schemaAdapter::evaluateAnyOf(const std::vector<branchRef>& branches, lib::Value value, const std::string& path,
                                  Report& report) const {
  std::vector<std::string> failures;
  for (size_t i = 0; i < branches.size(); ++i) {
    Report sub = walkBranch(branches[i].get(), value, path);
    if (sub.Findings.empty()) return;
    failures.push_back(Sprintf("branch[%d]: %s", i, summarizeBranchFindings(sub)));
  }
  report.Findings.emplace_back(path, "anyOf", "no anyOf branch matched: " + strings::Join(failures, "; "));
}

void schemaAdapter::evaluateNot(const branchIndex* branch, lib::Value value, const std::string& path,
                                Report& report) const {
  if (!walkBranch(branch, value, path).Findings.empty()) return;
  std::string message;
  if (branch != nullptr && !branch->description.empty()) {
    message = branch->description;
  } else if (branch != nullptr && !branch->definition.empty()) {
    message = "value matches " + strconv::Quote(branch->definition) + ", which is not allowed here";
  } else {
    message = "value matches a shape that is not allowed here";
  }
  report.Findings.emplace_back(path, "not", std::move(message));
}

// --- Position keywords ---

void schemaAdapter::walkPositionKeywords(const positionKeywords* keywords, lib::Value value, const std::string& path,
                                         Report& report) const {
  if (keywords == nullptr || !value.Present()) return;
  if (value.kind() == lib::Kind::kObject) walkKeyKeywords(*keywords, value, path, report);
  else if (value.kind() == lib::Kind::kArray) walkArrayKeywords(*keywords, value, path, report);
  if (keywords->conditional) walkConditional(*keywords->conditional, value, path, report);
}

void schemaAdapter::walkArrayKeywords(const positionKeywords& k, lib::Value list, const std::string& path,
                                      Report& report) const {
  const size_t n = list.Size();
  for (size_t i = 0; i < n; ++i) {
    const branchIndex* branch = i < k.prefixItems.size() ? k.prefixItems[i].get() : k.items.get();
    if (branch != nullptr) append(report, walkBranch(branch, list.Item(i), elementPath(path, i)));
  }
  if (k.contains) walkContains(k, list, path, report);
  if (k.unevaluatedItems && !k.items) {
    for (size_t i = k.prefixItems.size(); i < n; ++i) {
      const std::string at = elementPath(path, i);
      if (k.unevaluatedItems->closed) {
        const std::string message =
            k.prefixItems.size() == 1
                ? std::string("unexpected element: only 1 element position is declared here")
                : "unexpected element: only " + std::to_string(k.prefixItems.size()) + " element positions are declared here";
        report.Findings.push_back(keywordFinding(k, at, "unevaluatedItems", message));
      } else {
        append(report, walkBranch(k.unevaluatedItems->branch.get(), list.Item(i), at));
      }
    }
  }
}

void schemaAdapter::walkContains(const positionKeywords& k, lib::Value list, const std::string& path,
                                 Report& report) const {
  int64_t matches = 0;
  for (size_t i = 0; i < list.Size(); ++i) {
    if (walkBranch(k.contains.get(), list.Item(i), elementPath(path, i)).Findings.empty()) ++matches;
  }
  const int64_t min = k.minContains.value_or(1);
  if (matches < min) {
    report.Findings.push_back(
        keywordFinding(k, path, "contains", containsShortfallMessage(matches, min, k.contains->definition)));
  }
  if (k.maxContains && matches > *k.maxContains) {
    report.Findings.push_back(
        keywordFinding(k, path, "maxContains", containsExcessMessage(matches, *k.maxContains, k.contains->definition)));
  }
}

void schemaAdapter::walkKeyKeywords(const positionKeywords& k, lib::Value object, const std::string& path,
                                    Report& report) const {
  const auto count = static_cast<int64_t>(object.Size());
  if (k.minProperties && count < *k.minProperties) {
    report.Findings.push_back(keywordFinding(k, path, "minProperties", propertyShortfallMessage(count, *k.minProperties)));
  }
  if (k.maxProperties && count > *k.maxProperties) {
    report.Findings.push_back(keywordFinding(k, path, "maxProperties", propertyExcessMessage(count, *k.maxProperties)));
  }
  if (k.propertyNames) {
    for (std::string_view key : sortedKeys(object)) {
      const json::Value name = json::Value::String(std::string(key));
      Report inner = walkBranch(k.propertyNames.get(), lib::View(name), path);
      for (const Finding& f : inner.Findings) {
        report.Findings.push_back(keywordFinding(
            k, path, "propertyNames", "property name " + strconv::Quote(key) + " is not allowed here: " + f.Message));
      }
    }
  }
}

void schemaAdapter::walkConditional(const conditionalBranches& c, lib::Value value, const std::string& path,
                                    Report& report) const {
  const bool holds = walkBranch(c.ifBranch.get(), value, path).Findings.empty();
  const branchIndex* chosen = holds ? c.thenBranch.get() : c.elseBranch.get();
  if (chosen != nullptr) append(report, walkBranch(chosen, value, path));
}

void schemaAdapter::reportUnmatchedKeys(const positionKeywords* k, const std::vector<std::string_view>& keys,
                                        lib::Value object, const std::string& path, Report& report) const {
  if (k == nullptr || keys.empty()) return;
  if (k->closed) {
    reportRefusedKeys(*k, keys, "additionalProperties", path, report);
    return;
  }
  if (!k->unevaluatedProperties) return;
  if (k->unevaluatedProperties->closed) {
    reportRefusedKeys(*k, keys, "unevaluatedProperties", path, report);
    return;
  }
  for (std::string_view key : keys) {
    append(report, walkBranch(k->unevaluatedProperties->branch.get(), object.Find(key), childPath(path, key)));
  }
}

void schemaAdapter::reportRefusedKeys(const positionKeywords& k, const std::vector<std::string_view>& keys,
                                      std::string_view keyword, const std::string& path, Report& report) const {
  for (std::string_view key : keys) {
    report.Findings.push_back(keywordFinding(k, childPath(path, key), std::string(keyword), unexpectedPropertyMessage(key)));
  }
}

}  // namespace vorlane::validator::jsonschema
