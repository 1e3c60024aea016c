#include "pkg/resolver/schema_compile.h"

#include <memory>

#include "pkg/compactform/compactform.h"
#include "platform/yaml/node.h"

namespace vorlane::resolver {

namespace {

ContractCompileResult schemaCompileDeclared(const yaml::Node& node, const CatalogLookup& catalog) {
  compactform::Libraries libraries = schemaLibrariesOf(catalog);
  std::vector<compactform::CompileOption> options;
  if (!libraries.empty()) options.push_back(compactform::WithSchemaLibraries(libraries));
  Result<types::PlainMap> compiled = compactform::Compile(&node, options);
  if (!compiled) return ContractCompileResult{std::nullopt, true, compiled.error()};
  return ContractCompileResult{std::move(*compiled), true, Error()};
}

Flagged<types::PlainMap> schemaCompiledOnly(ContractCompileResult result) {
  if (!result.Schema) return {types::PlainMap(), false};
  return {std::move(*result.Schema), true};
}

}  // namespace

ContractCompileResult compileComponentSchema(const std::string& componentType, const CatalogLookup& catalog) {
  if (!catalog.Component) return {};
  auto [component, found] = catalog.Component(componentType);
  if (!found || component.Spec.Schema.kind == yaml::Kind::kZero) return {};
  return schemaCompileDeclared(component.Spec.Schema, catalog);
}

ContractCompileResult compileFeatureSchema(const std::string& featureType, const CatalogLookup& catalog) {
  if (catalog.EffectiveSchema) {
    auto [schema, found] = catalog.EffectiveSchema(featureType);
    if (found) return ContractCompileResult{std::move(schema), true, Error()};
  }
  std::optional<types::Feature> feature = lookupFeature(featureType, catalog);
  if (!feature || feature->Spec.Schema.kind == yaml::Kind::kZero) return {};
  return schemaCompileDeclared(feature->Spec.Schema, catalog);
}

ContractCompileResult compileSocketPillarSchema(const std::string& componentType, const std::string& socket,
                                                const std::string& pillar, const CatalogLookup& catalog) {
  if (!catalog.Component) return {};
  auto [component, found] = catalog.Component(componentType);
  if (!found) return {};
  const types::UsesSchemaEntry* entry = component.Spec.UsesSchema.Find(socket);
  if (entry == nullptr) return {};
  const yaml::Node* declared = entry->PillarNode(pillar);
  if (declared == nullptr || declared->kind == yaml::Kind::kZero) return {};
  yaml::Node wrapper;
  wrapper.kind = yaml::Kind::kMapping;
  wrapper.tag = "!!map";
  auto key = std::make_shared<yaml::Node>();
  key->kind = yaml::Kind::kScalar;
  key->tag = "!!str";
  key->value = pillar;
  wrapper.content.push_back(std::move(key));
  wrapper.content.push_back(std::make_shared<yaml::Node>(*declared));
  ContractCompileResult result = schemaCompileDeclared(wrapper, catalog);
  if (result.Err) result.Err = socketPillarCompileError(result.Err, pillar);
  return result;
}

Flagged<types::PlainMap> CompileComponentSchema(const std::string& componentType, const CatalogLookup& catalog) {
  return schemaCompiledOnly(compileComponentSchema(componentType, catalog));
}

Flagged<types::PlainMap> CompileFeatureSchema(const std::string& featureType, const CatalogLookup& catalog) {
  return schemaCompiledOnly(compileFeatureSchema(featureType, catalog));
}

Flagged<types::PlainMap> CompileSocketPillarSchema(const std::string& componentType, const std::string& socket,
                                                   const std::string& pillar, const CatalogLookup& catalog) {
  return schemaCompiledOnly(compileSocketPillarSchema(componentType, socket, pillar, catalog));
}

Error socketPillarCompileError(const Error& err, const std::string& pillar) {
  const auto* compile = dynamic_cast<const compactform::CompileError*>(err.Node());
  if (compile == nullptr) return err;
  std::string prefix = pillar + ".";
  if (compile->Path.compare(0, prefix.size(), prefix) != 0) return err;
  return Error::Make<compactform::CompileError>(compile->Path.substr(prefix.size()), compile->Line, compile->Keyword,
                                                compile->Message, compile->Err);
}

}  // namespace vorlane::resolver
