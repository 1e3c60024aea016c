// The category that goes with an entity kind.

#include "pkg/errors/compiler_error.h"
#include "pkg/errors/errors_internal.h"

namespace vorlane::errors {

Category ClassifyEntityKind(std::string_view kind) {
  if (kind == "Component" || kind == "Feature" || kind == "Recipe" || kind == "FeatureRecipe") {
    return kCatalogError;
  }
  if (kind == "Release" || kind == "Manifest") return kOpsError;
  if (kind == "Aggregate") return kDeveloperError;
  return Category();
}

std::optional<Category> ClassifyEntityCategory(std::string_view text) {
  Category category = ClassifyEntityKind(firstWord(text));
  if (category.Empty()) return std::nullopt;
  return category;
}

}  // namespace vorlane::errors
