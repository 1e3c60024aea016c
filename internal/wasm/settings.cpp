#include "internal/wasm/settings.h"

#include <algorithm>
#include <exception>
#include <set>

#include "pkg/types/orderedmap.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/value.h"

namespace vorlane::wasm {

namespace {

jsonschema::Options settingsOptions() {
  jsonschema::Options o;
  o.BaseURI = std::string(kSettingsSchemaURI);  // and no loader: only this document and the meta-schemas resolve
  return o;
}

// The evaluator compiles patterns when it first meets them; a pattern that cannot compile is a
// schema that does not compile, so it is refused here, before any value is validated.
Error checkPatterns(const json::Value& schema) {
  using K = json::Value::Kind;
  if (schema.kind() != K::kObject) return nullptr;
  static constexpr std::string_view kOne[] = {"additionalProperties", "propertyNames", "items", "contains", "not",
                                              "if", "then", "else", "unevaluatedItems", "unevaluatedProperties",
                                              "additionalItems"};
  static constexpr std::string_view kMap[] = {"properties", "patternProperties", "$defs", "definitions",
                                              "dependentSchemas", "dependencies"};
  static constexpr std::string_view kList[] = {"allOf", "anyOf", "oneOf", "prefixItems", "items"};
  if (const json::Value* p = schema.Find("pattern"); p != nullptr && p->kind() == K::kString) {
    if (auto re = jsonschema::CompilePattern(p->StringValue()); !re) {
      return Errorf("pattern %q: %w", p->StringValue(), re.error());
    }
  }
  for (std::string_view k : kOne) {
    if (const json::Value* v = schema.Find(k)) {
      if (Error err = checkPatterns(*v)) return err;
    }
  }
  for (std::string_view k : kMap) {
    const json::Value* v = schema.Find(k);
    if (v == nullptr || v->kind() != K::kObject) continue;
    for (const json::Member& m : v->Members()) {
      if (k == "patternProperties") {
        if (auto re = jsonschema::CompilePattern(m.Key); !re) return Errorf("pattern %q: %w", m.Key, re.error());
      }
      if (Error err = checkPatterns(m.Val)) return err;
    }
  }
  for (std::string_view k : kList) {
    const json::Value* v = schema.Find(k);
    if (v == nullptr || v->kind() != K::kArray) continue;
    for (const json::Value& item : v->Items()) {
      if (Error err = checkPatterns(item)) return err;
    }
  }
  return nullptr;
}

Result<jsonschema::Resolved> compileUnguarded(std::string_view schema) {
  Result<json::Value> doc = json::Value::Parse(schema);
  if (!doc) return std::unexpected(doc.error());
  const jsonschema::Options options = settingsOptions();
  if (Error err = jsonschema::CheckMetaSchema(*doc, options)) return std::unexpected(orderFailure(err));
  Result<jsonschema::Schema> read = jsonschema::Read(*doc);
  if (!read) return std::unexpected(read.error());
  Result<jsonschema::Resolved> resolved = jsonschema::Resolve(*read, options);
  if (!resolved) return std::unexpected(orderFailure(resolved.error()));
  if (Error err = checkPatterns(*doc)) return std::unexpected(err);
  return resolved;
}

std::vector<std::string> splitFragment(std::string_view fragment) {
  if (fragment.starts_with('/')) fragment.remove_prefix(1);
  std::vector<std::string> tokens;
  if (fragment.empty()) return tokens;
  for (size_t start = 0;;) {
    const size_t slash = fragment.find('/', start);
    tokens.emplace_back(fragment.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return tokens;
}

int compareBytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Error rebuiltTree(const jsonschema::TreeError& tree) {
  jsonschema::Failure root = tree.Root;
  orderCauses(root);
  return Error::Make<jsonschema::TreeError>(std::move(root));
}

void collectLeaves(const jsonschema::Failure& node, std::set<std::string>& entries) {
  if (!node.Causes.empty()) {
    for (const jsonschema::Failure& c : node.Causes) collectLeaves(c, entries);
    return;
  }
  const std::string keyword = node.KeywordPath.empty() ? "the schema" : strings::Join(node.KeywordPath, "/");
  entries.insert(Sprintf("at '/%s': %s", strings::Join(node.InstanceLocation, "/"), keyword));
}

}  // namespace

Result<jsonschema::Resolved> compileSettingsSchema(std::string_view schema) {
  // The evaluator throws nothing of its own; what the standard library may still throw (an
  // allocation that fails) must not escape into the host.
  try {
    return compileUnguarded(schema);
  } catch (const std::exception& e) {
    return std::unexpected(Errorf("compile settings schema: %v", std::string(e.what())));
  }
}

Error ValidateValueAgainstSchema(std::string_view schema, const types::Any& value) {
  if (schema.empty()) return nullptr;
  Result<jsonschema::Resolved> compiled = compileSettingsSchema(schema);
  if (!compiled) return compiled.error();
  Result<std::string> text = types::MarshalJSONAny(value);
  if (!text) return text.error();
  Result<json::Value> instance = json::Value::Parse(*text);
  if (!instance) return instance.error();
  return orderFailure(compiled->ValidateTree(*instance));
}

Error ValidateSettings(const PluginDescriptor& record, const types::PlainMap& settings) {
  return ValidateValueAgainstSchema(record.SettingsSchema.Text, types::Any(settings));
}

Error orderFailure(const Error& err) {
  if (!err) return err;
  if (const auto* meta = dynamic_cast<const jsonschema::MetaSchemaError*>(err.Node())) {
    if (const auto* tree = dynamic_cast<const jsonschema::TreeError*>(meta->Err.Node())) {
      return Error::Make<jsonschema::MetaSchemaError>(rebuiltTree(*tree));
    }
    return err;
  }
  if (const auto* tree = dynamic_cast<const jsonschema::TreeError*>(err.Node())) return rebuiltTree(*tree);
  return err;
}

bool isIndexToken(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int compareTokens(std::string_view a, std::string_view b) {
  const bool ai = isIndexToken(a), bi = isIndexToken(b);
  if (ai && bi) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return compareBytes(a, b);
  }
  if (ai) return -1;
  if (bi) return 1;
  return compareBytes(a, b);
}

int comparePositions(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (int c = compareTokens(a[i], b[i])) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compareCauses(const keyedCause& a, const keyedCause& b) {
  if (int c = comparePositions(a.position, b.position)) return c;
  if (int c = compareBytes(a.document, b.document)) return c;
  if (int c = comparePositions(a.keyword, b.keyword)) return c;
  return compareBytes(a.text, b.text);
}

keyedCause keyOf(const jsonschema::Failure& node) {
  keyedCause k;
  k.cause = &node;
  k.position = node.InstanceLocation;
  std::string_view url = node.SchemaLocation;
  const size_t hash = url.find('#');
  k.document = std::string(url.substr(0, hash));
  if (hash != std::string_view::npos) k.keyword = splitFragment(url.substr(hash + 1));
  k.keyword.insert(k.keyword.end(), node.KeywordPath.begin(), node.KeywordPath.end());
  if (!node.KeywordPath.empty()) k.text = node.Message;
  return k;
}

void orderCauses(jsonschema::Failure& node) {
  if (node.KeywordPath.size() == 1 && node.KeywordPath[0] == "additionalProperties") {
    std::sort(node.Properties.begin(), node.Properties.end());
  }
  for (jsonschema::Failure& c : node.Causes) orderCauses(c);
  if (node.Causes.size() < 2) return;
  std::vector<keyedCause> keys;
  keys.reserve(node.Causes.size());
  for (const jsonschema::Failure& c : node.Causes) keys.push_back(keyOf(c));
  std::stable_sort(keys.begin(), keys.end(),
                   [](const keyedCause& a, const keyedCause& b) { return compareCauses(a, b) < 0; });
  std::vector<jsonschema::Failure> sorted;
  sorted.reserve(keys.size());
  for (const keyedCause& k : keys) sorted.push_back(*k.cause);
  node.Causes = std::move(sorted);
}

std::optional<std::string> WithheldValidationFailure(const Error& err) {
  const jsonschema::TreeError* tree = As<jsonschema::TreeError>(err);
  if (tree == nullptr) return std::nullopt;
  std::set<std::string> entries;  // unique, in byte order
  collectLeaves(tree->Root, entries);
  std::string out;
  for (const std::string& e : entries) {
    if (!out.empty()) out += "; ";
    out += e;
  }
  return out;
}

}  // namespace vorlane::wasm
