#include "pkg/validator/pillars.h"

#include <optional>

#include "internal/nodeorigin/nodeorigin.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/validator/documentviews.h"
#include "pkg/validator/jsonschema/validator.h"
#include "pkg/validator/rules.h"
#include "pkg/validator/validator.h"
#include "platform/base/fmt.h"

namespace vorlane::validator {

namespace {

std::vector<compactform::CompileOption> pillarsCompileOptions(const std::string& path,
                                                              const compactform::Libraries* libraries) {
  std::vector<compactform::CompileOption> options{compactform::WithConsumerFile(path)};
  if (libraries != nullptr) options.push_back(compactform::WithSchemaLibraries(*libraries));
  return options;
}

// The node the block stands for: none when nothing was written, or when it is the marker of an
// extending entity that takes its base's schema.
std::optional<const yaml::Node*> pillarsExamined(const yaml::Node* schema, const std::string& extends) {
  if (schema == nullptr || schema->kind == yaml::Kind::kZero) return std::nullopt;
  const yaml::Node* node = schema;
  if (node->kind == yaml::Kind::kDocument && !node->content.empty()) node = node->content.front().get();
  if (!extends.empty() && node->kind == yaml::Kind::kScalar && node->value == "inherited") return std::nullopt;
  return node;
}

errors::SourceLocation pillarsLocationOf(const yaml::Node& node, const std::string& path) {
  errors::SourceLocation at;
  at.File = nodeorigin::Document(&node).value_or(path);
  at.Line = node.line;
  return at;
}

const char* pillarsNodeWord(const yaml::Node& node) {
  switch (node.kind) {
    case yaml::Kind::kSequence:
      return "sequence";
    case yaml::Kind::kScalar:
      return "scalar / block-scalar string";
    case yaml::Kind::kAlias:
      return "alias";
    default:
      return "unknown YAML node kind";
  }
}

std::vector<std::string> pillarsKeysOf(const yaml::Node& mapping) {
  std::vector<std::string> keys;
  for (size_t i = 0; i + 1 < mapping.content.size(); i += 2) keys.push_back(mapping.content[i]->value);
  return keys;
}

std::optional<UnusableContract> unusableContractAt(const std::string& field, const std::string& pillar,
                                                   const std::string& path, const yaml::Node& body,
                                                   const compactform::Libraries* libraries, bool compileFailuresCount) {
  Result<types::PlainMap> compiled = compactform::Compile(&body, pillarsCompileOptions(path, libraries));
  if (!compiled) {
    if (!compileFailuresCount) return std::nullopt;
    return UnusableContract{field, pillar, body.line, compiled.error()};
  }
  auto built = jsonschema::NewUnderProperty(pillar, types::Any(*std::move(compiled)), types::Any());
  if (!built) return UnusableContract{field, pillar, body.line, built.error()};
  return std::nullopt;
}

}  // namespace

std::vector<cf::Objection> schemaPillarKeyObjections(const cf::DocumentSchemaPillarSubject& subject,
                                                     const std::string& key, const Error& sentinel) {
  if (IsSchemaPillar(key)) return {};
  return {subject.RaiseWithAdvice(
      sentinel, Sprintf("rename %q to one of the pillar keys, or remove it and the contract beneath it; allowed: "
                        "values, infra, provides. See vocabulary/data-pillars.md for the canonical pillar set.",
                        key))};
}

Error unknownSchemaPillarFailure(const std::string& kind, const std::string& name, const std::string& path,
                                 const yaml::Node& mapping) {
  std::vector<std::string> keys = pillarsKeysOf(mapping);
  std::vector<cf::Objection> objections;
  if (kind == "Component") {
    objections = cf::RunOnDocumentSchemaPillars<cf::DocumentView>(path, keys, presentComponentSchemaBlock(path, keys),
                                                                  componentSchemaKeyNamesAPillar());
  } else if (kind == "Feature") {
    objections = cf::RunOnDocumentSchemaPillars<cf::DocumentView>(path, keys, presentFeatureSchemaBlock(path, keys),
                                                                  featureSchemaKeyNamesAPillar());
  } else {
    Fatal(Sprintf("validator: entity kind %q declares no schema block, so its pillar keys cannot be checked; pass "
                  "the kind of an entity that carries one",
                  kind));
  }
  return firstLocatedFailure(shapeRuleErrorsFrom(objections, kind, name, "", "schema-pillars"), objections, path);
}

Error ValidateSchemaPillars(const std::string& kind, const std::string& name, const std::string& path,
                            const std::string& extends, const yaml::Node* schema,
                            const compactform::Libraries* libraries) {
  std::optional<const yaml::Node*> examined = pillarsExamined(schema, extends);
  if (!examined) return nullptr;
  const yaml::Node& node = **examined;
  if (node.kind != yaml::Kind::kMapping) {
    return errors::Unidentified(
        errors::kCatalogError,
        Sprintf("%s %q: spec.schema must be a YAML map of pillars (values / infra / provides), not a %s. Compact-form "
                "authoring uses inline YAML mapping, as vocabulary/compact-form-authoring.md describes.",
                kind, name, pillarsNodeWord(node)),
        {}, Error(), pillarsLocationOf(node, path));
  }
  if (Error err = unknownSchemaPillarFailure(kind, name, path, node)) return err;
  for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
    const yaml::Node& body = *node.content[i + 1];
    Result<types::PlainMap> compiled = compactform::Compile(&body, pillarsCompileOptions(path, libraries));
    if (compiled) continue;
    return errors::Wrap(compiled.error(), errors::kCatalogError,
                        Sprintf("%s %q: %s body failed to compile to JSON Schema 2020-12: %s", kind, name,
                                "spec.schema." + node.content[i]->value, compiled.error().Text()),
                        pillarsLocationOf(body, path));
  }
  return nullptr;
}

std::vector<UnusableContract> UnusableSchemaContracts(const std::string& path, const std::string& extends,
                                                      const yaml::Node* schema,
                                                      const std::vector<std::string>& sockets,
                                                      const types::OrderedMap<types::UsesSchemaEntry>& uses,
                                                      const compactform::Libraries* libraries) {
  std::vector<UnusableContract> out;
  std::optional<const yaml::Node*> examined = pillarsExamined(schema, extends);
  if (examined && (*examined)->kind == yaml::Kind::kMapping) {
    const yaml::Node& node = **examined;
    for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
      const std::string& key = node.content[i]->value;
      if (!IsSchemaPillar(key)) continue;
      if (auto contract = unusableContractAt("spec.schema." + key, key, path, *node.content[i + 1], libraries, false)) {
        out.push_back(*std::move(contract));
      }
    }
  }
  for (const std::string& socket : sockets) {
    const types::UsesSchemaEntry* entry = uses.Find(socket);
    if (entry == nullptr) continue;
    for (const char* pillar : {"values", "infra"}) {
      const yaml::Node* body = entry->PillarNode(pillar);
      if (body == nullptr || body->kind == yaml::Kind::kZero) continue;
      std::string field = "spec.usesSchema." + socket + (std::string_view(pillar) == "values" ? ".valueSchema" : ".infraSchema");
      if (auto contract = unusableContractAt(field, pillar, path, *body, libraries, true)) {
        out.push_back(*std::move(contract));
      }
    }
  }
  return out;
}

std::vector<Error> ValidatePluginProviderSchemas(const std::string& name, const std::string& path,
                                                 const types::PluginSpec* spec) {
  if (spec == nullptr) return {};
  if (Error err = validateProviderSchemaField("Plugin", "provider.workloadSchema", name, path,
                                              spec->Provider.WorkloadSchema)) {
    return {err};
  }
  return {};
}

}  // namespace vorlane::validator
