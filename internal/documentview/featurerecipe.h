#pragma once

// The one-document view of a FeatureRecipe (see recipe.h).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/compiler/constraint/views.h"
#include "internal/documentview/recipe.h"
#include "pkg/types/recipe.h"

namespace vorlane::documentview {

class FeatureRecipe final : public compiler::constraint::FeatureRecipeDocumentBase {
 public:
  bool FeatureRecipeSourceDeclared(const std::string& path) const override;
  bool FeatureRecipeValuesMappingDeclared(const std::string& path) const override;
  Flagged<std::string> FeatureRecipeAuthoredSourceKind(const std::string& path) const override;
  Flagged<std::string> FeatureRecipeAuthoredSourceReference(const std::string& path) const override;
  Flagged<std::string> FeatureRecipeAuthoredSourceField(const std::string& path,
                                                        const std::string& fieldName) const override;
  Flagged<bool> FeatureRecipeSourceKindOciModule(const std::string& sourceKind) const override;
  bool FeatureRecipeSourceKindServed(const std::string& sourceKind) const override;
  std::vector<std::string> FeatureRecipePipelineStepIds(const std::string& path) const override;

 private:
  friend FeatureRecipe NewFeatureRecipe(std::string path, const types::FeatureRecipe& featureRecipe);
  void check(const char* fact, const std::string& asked) const;

  std::string path;
  bool source = false;
  bool valuesMapping = false;
  std::string sourceKind;
  bool sourceKindWritten = false;
  std::string sourceReference;
  bool sourceReferenceInURLKey = false;
  std::optional<std::map<std::string, std::string>> sourceFields;
  std::optional<std::vector<std::string>> pipelineStepIDs;
};

// Never fails: any decoded record gives a view.
FeatureRecipe NewFeatureRecipe(std::string path, const types::FeatureRecipe& featureRecipe);

}  // namespace vorlane::documentview
