// Turning an evaluator failure into a finding an author can read, and reading the failure's
// location chain.

#include <algorithm>

#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {

namespace {

constexpr std::string_view kValidating = "validating ";

// Reads the chain off the front of text: each accepted location is handed to take; returns the
// text after the chain.
template <class Take>
std::string_view readChain(std::string_view text, Take&& take) {
  while (strings::HasPrefix(text, kValidating)) {
    const std::string_view rest = text.substr(kValidating.size());
    const size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) break;
    const std::string_view location = rest.substr(0, colon);
    if (location.find(' ') != std::string_view::npos) break;
    take(location);
    text = rest.substr(colon + 2);
  }
  return text;
}

}  // namespace

std::string definitionPrefixed(const std::string& definition, std::string message) {
  if (definition.empty()) return message;
  return "against /$defs/" + definition + ": " + message;
}

std::string findingMessage(const Error& libraryError, lib::Value value, const std::string& definition) {
  if (!libraryError) return "";
  return definitionPrefixed(definition, stripLocationChain(sanitizeMessage(libraryError.Text(), value)));
}

std::string stripLocationChain(std::string_view text) {
  return std::string(readChain(text, [](std::string_view) {}));
}

std::vector<std::string> schemaLocations(const Error& libraryError) {
  std::vector<std::string> out;
  if (!libraryError) return out;
  const std::string text = libraryError.Text();
  readChain(text, [&](std::string_view location) { out.emplace_back(location); });
  return out;
}

// The evaluator writes an absent value as null and containers as their kind words, so its
// renderings are already what an author should read and each replacement keeps the text.
std::string sanitizeMessage(std::string text, lib::Value value) {
  for (const containerRendering& r : containerRenderings(value)) {
    if (r.text != r.jsonType) text = strings::ReplaceAll(text, r.text, r.jsonType);
  }
  return text;
}

std::vector<containerRendering> containerRenderings(lib::Value value) {
  std::vector<containerRendering> list;
  collectContainerRenderings(value, list);
  std::stable_sort(list.begin(), list.end(), [](const containerRendering& a, const containerRendering& b) {
    if (a.text.size() != b.text.size()) return a.text.size() > b.text.size();
    return a.text < b.text;
  });
  return list;
}

void collectContainerRenderings(lib::Value value, std::vector<containerRendering>& list) {
  if (!value.Present()) return;
  switch (value.kind()) {
    case lib::Kind::kArray:
      list.push_back({"array", "array"});
      for (size_t i = 0; i < value.Size(); ++i) collectContainerRenderings(value.Item(i), list);
      return;
    case lib::Kind::kObject:
      list.push_back({"object", "object"});
      value.Members([&](std::string_view, lib::Value member) {
        collectContainerRenderings(member, list);
        return true;
      });
      return;
    default:
      return;
  }
}

std::string instancePathFromPointer(std::string_view pointer) {
  const std::vector<std::string> segments = strings::Split(pointer, "/");
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i] != "properties" || i + 1 >= segments.size()) continue;
    if (!out.empty()) out += ".";
    out += segments[i + 1];
    ++i;
  }
  return out;
}

Finding schemaAdapter::libraryFinding(const Error& libraryError, const lib::Resolved* resolved, lib::Value value,
                                      const std::string& path, const std::string& definition) const {
  Finding f(path, "validation", findingMessage(libraryError, value, definition));
  if ((withholdSensitive || !withholdEvery.empty()) && resolved != nullptr) {
    auto [schema, isSensitive] = chainDeclaresSensitive(resolved->Root(), schemaLocations(libraryError));
    return withheldFindingAt(schema, definition, isSensitive, f);
  }
  return f;
}

bool atOrBelow(std::string_view fieldPath, std::string_view path) {
  if (path.empty()) return true;
  if (!strings::HasPrefix(fieldPath, path)) return false;
  if (fieldPath.size() == path.size()) return true;
  const char next = fieldPath[path.size()];
  return next == '.' || next == '[';
}

std::vector<Finding> filterOutPath(const std::vector<Finding>& findings, std::string_view path) {
  std::vector<Finding> kept;
  for (const Finding& f : findings) {
    if (!atOrBelow(f.FieldPath, path)) kept.push_back(f);
  }
  return kept;
}

void libraryErrorToFindingsWithPathPrefix(Report& report, const Error& libraryError, const std::string& prefix,
                                          lib::Value value) {
  if (!libraryError) return;
  const std::string relative = extractPath(libraryError);
  std::string path = prefix;
  if (!relative.empty()) path = prefix.empty() ? relative : prefix + "." + relative;
  report.Findings.emplace_back(path, "validation", findingMessage(libraryError, value, ""));
}

std::string extractPath(const Error& libraryError) {
  if (!libraryError) return "";
  const std::string text = libraryError.Text();
  const size_t at = text.rfind(kValidating);
  if (at == std::string::npos) return "";
  const std::string_view rest = std::string_view(text).substr(at + kValidating.size());
  const std::string_view location = rest.substr(0, rest.find_first_of(" :\n"));
  if (location == "root") return "";
  return instancePathFromPointer(location);
}

}  // namespace vorlane::validator::jsonschema
