#include "internal/documentview/recipe.h"

#include <algorithm>

#include "internal/sourceref/sourceref.h"
#include "pkg/sourcekind/sourcekind.h"
#include "platform/base/fmt.h"

namespace vorlane::documentview {

namespace {

bool isMap(const types::Any& v) { return v.Is<types::PlainMap>() || v.Is<types::MapRef>(); }

}  // namespace

void checkPresented(const char* view, const char* fact, const std::string& asked, const std::string& presented) {
  if (asked == presented) return;
  Fatal(Sprintf("%s.%s asked about document %q while presenting %q: a view presents one document, so present the "
                "document being asked about",
                view, fact, asked, presented));
}

Flagged<std::string> authoredSourceKind(const types::Any& source) {
  if (!isMap(source)) return {"", false};
  // The printed form of every non-null entry, the same rule the source fields follow.
  const auto fields = sourceref::StringFields(source);
  auto it = fields.find("kind");
  if (it == fields.end() || it->second.empty()) return {"", false};
  return {it->second, true};
}

authoredSource readSource(const types::Any& source) {
  authoredSource out;
  out.declared = sourceref::Declared(source);
  std::tie(out.kind, out.kindWritten) = authoredSourceKind(source);
  if (auto reference = sourceref::Reference(source)) {
    out.reference = *reference;
    // The flag says the reference sits under `url` of a mapping.
    out.referenceInURLKey = isMap(source);
  }
  if (isMap(source)) out.fields = sourceref::StringFields(source);
  return out;
}

Recipe NewRecipe(std::string path, const types::Recipe& recipe) {
  const types::RecipeSpec& spec = recipe.Spec;
  Recipe v;
  v.path = std::move(path);
  v.valuesMapping = !spec.ValuesMapping.IsEmpty();
  const authoredSource source = readSource(spec.Source);
  v.source = source.declared;
  v.sourceWritten = !spec.Source.IsAbsent();
  v.workload = !spec.Workload.IsEmpty();
  v.artifacts = spec.Artifacts.Len() > 0;
  v.sourceKind = source.kind;
  v.sourceKindWritten = source.kindWritten;
  v.sourceReference = source.reference;
  v.sourceReferenceInURLKey = source.referenceInURLKey;
  v.sourceFields = source.fields;
  for (const auto& [key, value] : spec.OutputLabels) v.outputLabelKeys.push_back(key);  // the map sorts bytewise
  if (!spec.OutputComponentLabels.empty()) v.outputComponentLabelKeys = spec.OutputComponentLabels;
  if (!spec.Pipeline.empty()) {
    v.pipelineStepIDs.emplace();
    for (const types::PipelineStep& step : spec.Pipeline) v.pipelineStepIDs->push_back(step.ID);
  }
  return v;
}

void Recipe::check(const char* fact, const std::string& asked) const { checkPresented("Recipe", fact, asked, path); }

bool Recipe::RecipeValuesMappingDeclared(const std::string& p) const {
  check("RecipeValuesMappingDeclared", p);
  return valuesMapping;
}

bool Recipe::RecipeSourceDeclared(const std::string& p) const {
  check("RecipeSourceDeclared", p);
  return source;
}

bool Recipe::RecipeSourceEntryWritten(const std::string& p) const {
  check("RecipeSourceEntryWritten", p);
  return sourceWritten;
}

bool Recipe::RecipeWorkloadDeclared(const std::string& p) const {
  check("RecipeWorkloadDeclared", p);
  return workload;
}

bool Recipe::RecipeArtifactsDeclared(const std::string& p) const {
  check("RecipeArtifactsDeclared", p);
  return artifacts;
}

Flagged<std::string> Recipe::RecipeAuthoredSourceKind(const std::string& p) const {
  check("RecipeAuthoredSourceKind", p);
  return {sourceKind, sourceKindWritten};
}

Flagged<std::string> Recipe::RecipeAuthoredSourceReference(const std::string& p) const {
  check("RecipeAuthoredSourceReference", p);
  return {sourceReference, sourceReferenceInURLKey};
}

Flagged<std::string> Recipe::RecipeAuthoredSourceField(const std::string& p, const std::string& fieldName) const {
  check("RecipeAuthoredSourceField", p);
  if (!sourceFields) return {"", false};
  auto it = sourceFields->find(fieldName);
  if (it == sourceFields->end()) return {"", false};
  return {it->second, true};
}

Flagged<bool> Recipe::RecipeSourceKindOciModule(const std::string& kind) const {
  if (auto artifact = sourcekind::OCIArtifactOf(kind)) return {artifact->TakesModuleSubdir, true};
  return {false, false};
}

bool Recipe::RecipeSourceKindServed(const std::string& kind) const { return sourcekind::Served(kind); }

std::vector<std::string> Recipe::RecipeOutputLabelKeys(const std::string& p) const {
  check("RecipeOutputLabelKeys", p);
  return outputLabelKeys;
}

std::vector<std::string> Recipe::RecipeOutputComponentLabelKeys(const std::string& p) const {
  check("RecipeOutputComponentLabelKeys", p);
  return outputComponentLabelKeys.value_or(std::vector<std::string>{});
}

std::vector<std::string> Recipe::RecipePipelineStepIds(const std::string& p) const {
  check("RecipePipelineStepIds", p);
  return pipelineStepIDs.value_or(std::vector<std::string>{});
}

}  // namespace vorlane::documentview
