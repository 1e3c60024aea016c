// Fuzz target for the catalog entity checks: every document of the input is read as a
// Component, a Feature, a Recipe and a FeatureRecipe, and whatever decodes goes through the
// extends composition (over the input's own documents, so chains, cycles and missing bases all
// occur), the recipe rules, the schema-pillar checks and the declared-selector refusals. An
// authored fault comes back as a value: nothing here may abort.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/types/component.h"
#include "pkg/types/recipe.h"
#include "pkg/validator/compose.h"
#include "pkg/validator/declaredselector/declaredselector.h"
#include "pkg/validator/pillars.h"
#include "pkg/validator/recipe.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

namespace {

template <class T>
std::map<std::string, T> fuzzDecodeAll(const std::vector<yaml::NodePtr>& docs) {
  std::map<std::string, T> out;
  for (const yaml::NodePtr& doc : docs) {
    T entity;
    if (!record::DecodeYAML(*doc, entity)) out.emplace(entity.Metadata.Name, std::move(entity));
  }
  return out;
}

template <class T>
validator::EntityLookup<T> fuzzLookupIn(const std::map<std::string, T>& entities) {
  return [&entities](const std::string& reference) -> std::pair<T, bool> {
    auto it = entities.find(reference.substr(0, reference.rfind(':')));
    if (it == entities.end()) return {T{}, false};
    return {it->second, true};
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto docs = yaml::ParseStream(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!docs) return 0;
  const auto components = fuzzDecodeAll<types::Component>(*docs);
  for (const auto& [name, component] : components) {
    (void)validator::ResolveComponentExtends(fuzzLookupIn(components), component);
    (void)validator::ValidateSchemaPillars("Component", name, "f.yaml", component.Spec.Extends,
                                           &component.Spec.Schema, nullptr);
    (void)validator::UnusableSchemaContracts("f.yaml", component.Spec.Extends, &component.Spec.Schema,
                                             component.Spec.UsesSchema.Keys(), component.Spec.UsesSchema, nullptr);
    (void)validator::ValidateSchemaPillarOverlap("Component", name, "f.yaml", &component.Spec.Schema);
    (void)validator::DiscourageDirectXVorlaneInSchema(name, &component.Spec.Schema);
    (void)validator::declaredselector::ComponentRefusals("f.yaml", component);
  }
  const auto features = fuzzDecodeAll<types::Feature>(*docs);
  for (const auto& [name, feature] : features) {
    (void)validator::ResolveFeatureExtends(fuzzLookupIn(features), feature);
    (void)validator::ValidateSchemaPillars("Feature", name, "f.yaml", feature.Spec.Extends, &feature.Spec.Schema,
                                           nullptr);
    (void)validator::declaredselector::FeatureRefusals("f.yaml", feature);
    validator::CatalogEntry entry{name, feature.Spec.Extends, validator::CompileSchemaForMerge({}, feature.Spec.Schema)};
    auto lookup = [&](const std::string& ref) -> std::pair<validator::CatalogEntry, bool> {
      auto [base, found] = fuzzLookupIn(features)(ref);
      if (!found) return {{}, false};
      return {{base.Metadata.Name, base.Spec.Extends, validator::CompileSchemaForMerge({}, base.Spec.Schema)}, true};
    };
    auto [merged, failures] = validator::ResolveFeatureSchemaChain(entry, lookup);
    (void)validator::CompositionFromResult(name, merged);
  }
  for (const auto& [name, recipe] : fuzzDecodeAll<types::Recipe>(*docs)) {
    (void)validator::ValidateRecipe(&recipe, "f.yaml");
  }
  for (const auto& [name, featureRecipe] : fuzzDecodeAll<types::FeatureRecipe>(*docs)) {
    (void)validator::ValidateFeatureRecipe(&featureRecipe, "f.yaml");
  }
  return 0;
}
