#pragma once

// One-document views of a Recipe and of a FeatureRecipe: the facts the recipe rules read, worked
// out once from the decoded record. A view presents exactly one document; asking it about another
// is a programming fault and stops the program. Every fact a recipe document does not carry is
// refused by the framework's base.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/compiler/constraint/views.h"
#include "pkg/types/any.h"
#include "pkg/types/recipe.h"

namespace vorlane::documentview {

using compiler::constraint::Flagged;

class Recipe final : public compiler::constraint::RecipeDocumentBase {
 public:
  bool RecipeValuesMappingDeclared(const std::string& path) const override;
  bool RecipeSourceDeclared(const std::string& path) const override;
  bool RecipeSourceEntryWritten(const std::string& path) const override;
  bool RecipeWorkloadDeclared(const std::string& path) const override;
  bool RecipeArtifactsDeclared(const std::string& path) const override;
  Flagged<std::string> RecipeAuthoredSourceKind(const std::string& path) const override;
  Flagged<std::string> RecipeAuthoredSourceReference(const std::string& path) const override;
  Flagged<std::string> RecipeAuthoredSourceField(const std::string& path, const std::string& fieldName) const override;
  Flagged<bool> RecipeSourceKindOciModule(const std::string& sourceKind) const override;
  bool RecipeSourceKindServed(const std::string& sourceKind) const override;
  std::vector<std::string> RecipeOutputLabelKeys(const std::string& path) const override;
  std::vector<std::string> RecipeOutputComponentLabelKeys(const std::string& path) const override;
  std::vector<std::string> RecipePipelineStepIds(const std::string& path) const override;

 private:
  friend Recipe NewRecipe(std::string path, const types::Recipe& recipe);
  void check(const char* fact, const std::string& asked) const;

  std::string path;
  bool valuesMapping = false;
  bool source = false;
  bool sourceWritten = false;
  bool workload = false;
  bool artifacts = false;
  std::string sourceKind;
  bool sourceKindWritten = false;
  std::string sourceReference;
  bool sourceReferenceInURLKey = false;
  std::optional<std::map<std::string, std::string>> sourceFields;
  std::vector<std::string> outputLabelKeys;
  std::optional<std::vector<std::string>> outputComponentLabelKeys;
  std::optional<std::vector<std::string>> pipelineStepIDs;
};

// Never fails: any decoded record gives a view.
Recipe NewRecipe(std::string path, const types::Recipe& recipe);

// What both views work out of a `source` entry.
struct authoredSource {
  bool declared = false;
  std::string kind;
  bool kindWritten = false;
  std::string reference;
  bool referenceInURLKey = false;
  std::optional<std::map<std::string, std::string>> fields;
};
authoredSource readSource(const types::Any& source);

// The authored source kind of a source entry: only a mapping's non-empty `kind` counts, in its
// printed form when it is not text.
Flagged<std::string> authoredSourceKind(const types::Any& source);

// Stops the program when a view presenting one document is asked about another.
void checkPresented(const char* view, const char* fact, const std::string& asked, const std::string& presented);

}  // namespace vorlane::documentview
