#include "internal/documentview/featurerecipe.h"

#include "pkg/sourcekind/sourcekind.h"

namespace vorlane::documentview {

FeatureRecipe NewFeatureRecipe(std::string path, const types::FeatureRecipe& featureRecipe) {
  const types::FeatureRecipeSpec& spec = featureRecipe.Spec;
  FeatureRecipe v;
  v.path = std::move(path);
  const authoredSource source = readSource(spec.Source);
  v.source = source.declared;
  v.valuesMapping = !spec.ValuesMapping.IsEmpty();
  v.sourceKind = source.kind;
  v.sourceKindWritten = source.kindWritten;
  v.sourceReference = source.reference;
  v.sourceReferenceInURLKey = source.referenceInURLKey;
  v.sourceFields = source.fields;
  if (!spec.Pipeline.empty()) {
    v.pipelineStepIDs.emplace();
    for (const types::PipelineStep& step : spec.Pipeline) v.pipelineStepIDs->push_back(step.ID);
  }
  return v;
}

void FeatureRecipe::check(const char* fact, const std::string& asked) const {
  checkPresented("FeatureRecipe", fact, asked, path);
}

bool FeatureRecipe::FeatureRecipeSourceDeclared(const std::string& p) const {
  check("FeatureRecipeSourceDeclared", p);
  return source;
}

bool FeatureRecipe::FeatureRecipeValuesMappingDeclared(const std::string& p) const {
  check("FeatureRecipeValuesMappingDeclared", p);
  return valuesMapping;
}

Flagged<std::string> FeatureRecipe::FeatureRecipeAuthoredSourceKind(const std::string& p) const {
  check("FeatureRecipeAuthoredSourceKind", p);
  return {sourceKind, sourceKindWritten};
}

Flagged<std::string> FeatureRecipe::FeatureRecipeAuthoredSourceReference(const std::string& p) const {
  check("FeatureRecipeAuthoredSourceReference", p);
  return {sourceReference, sourceReferenceInURLKey};
}

Flagged<std::string> FeatureRecipe::FeatureRecipeAuthoredSourceField(const std::string& p,
                                                                     const std::string& fieldName) const {
  check("FeatureRecipeAuthoredSourceField", p);
  if (!sourceFields) return {"", false};
  auto it = sourceFields->find(fieldName);
  if (it == sourceFields->end()) return {"", false};
  return {it->second, true};
}

Flagged<bool> FeatureRecipe::FeatureRecipeSourceKindOciModule(const std::string& kind) const {
  if (auto artifact = sourcekind::OCIArtifactOf(kind)) return {artifact->TakesModuleSubdir, true};
  return {false, false};
}

bool FeatureRecipe::FeatureRecipeSourceKindServed(const std::string& kind) const { return sourcekind::Served(kind); }

std::vector<std::string> FeatureRecipe::FeatureRecipePipelineStepIds(const std::string& p) const {
  check("FeatureRecipePipelineStepIds", p);
  return pipelineStepIDs.value_or(std::vector<std::string>{});
}

}  // namespace vorlane::documentview
