#include "pkg/resolver/schema_readers.h"

#include "pkg/resolver/pillar_property_maps.h"

namespace vorlane::resolver {

std::vector<EdgeValues> EdgeValuesOf(const std::vector<std::string>& compact,
                                     const types::OrderedMap<types::VerboseUsesEntry>& verbose) {
  std::vector<EdgeValues> out;
  if (!compact.empty()) {
    for (const std::string& target : compact) {
      if (!target.empty()) out.push_back(EdgeValues{target, {}});
    }
    return out;
  }
  for (const std::string& alias : verbose.KeyList()) out.push_back(EdgeValues{alias, verbose.Find(alias)->Values});
  return out;
}

std::set<std::string> pillarKeysFromSchema(const std::string& pillar, const compactform::Libraries* libraries,
                                           const yaml::Node& schema) {
  const yaml::Node* node = &schema;
  if (node->kind == yaml::Kind::kDocument) {
    if (node->content.empty()) return {};
    node = node->content.front().get();
  }
  if (node->kind != yaml::Kind::kMapping) return {};
  const yaml::Node* value = nullptr;
  for (size_t i = 0; i + 1 < node->content.size(); i += 2) {
    const yaml::Node& key = *node->content[i];
    if (key.kind == yaml::Kind::kScalar && key.value == pillar) {
      value = node->content[i + 1].get();
      break;
    }
  }
  if (value == nullptr) return {};
  std::vector<compactform::CompileOption> options;
  if (libraries != nullptr) options.push_back(compactform::WithSchemaLibraries(*libraries));
  Result<types::PlainMap> compiled = compactform::Compile(value, options);
  if (!compiled) return {};
  std::set<std::string> keys;
  for (const PillarPropertyMap& map : pillarPropertyMaps(*compiled, {})) {
    for (const auto& [name, property] : *map.Properties) keys.insert(name);
  }
  return keys;
}

std::vector<fromEntry> decodeFromEntries(const types::Any& payload) {
  const types::List* list = payload.As<types::List>();
  if (list == nullptr) return {};
  std::vector<fromEntry> out;
  for (const types::Any& element : *list) {
    types::VerboseInjectEntry entry = types::DecodeVerboseInjectEntry(element);
    if (entry.Read && entry.FromGiven && !entry.From.empty()) out.push_back(fromEntry{entry.In, entry.From});
  }
  return out;
}

}  // namespace vorlane::resolver
