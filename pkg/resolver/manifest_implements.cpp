#include "pkg/resolver/manifest_implements.h"

#include "pkg/types/reference.h"

namespace vorlane::resolver {

bool ImplementsSatisfies(const std::string& implements, const std::string& requested) {
  if (implements == requested) return true;
  types::VersionPin request = types::ParseVersionPin(requested);
  if (!request.Pinned) return false;
  types::VersionPin offer = types::ParseVersionPin(implements);
  if (offer.Pinned && offer.PinText.starts_with("^") && offer.Base() == request.Base()) {
    return request.Exact && offer.CaretRange && offer.CaretRange->Check(*request.Exact);
  }
  return implements == request.Base();
}

bool manifestMappingConsistent(const std::string& implements, const std::string& key) {
  if (ImplementsSatisfies(implements, key)) return true;
  if (types::ParseVersionPin(key).Pinned) return false;
  return types::ParseVersionPin(implements).Base() == key;
}

bool mappingRefusesRequest(const std::string& implements, const std::string& requested, const std::string& tier,
                           const AncestryWalk& ancestry) {
  if (manifestMappingConsistent(implements, requested)) return false;
  if (tier == "features") return true;
  if (!ancestry) return false;
  auto [ancestors, walked] = ancestry(requested);
  if (!walked) return false;
  for (const std::string& ancestor : ancestors) {
    if (manifestMappingConsistent(implements, ancestor)) return false;
  }
  return true;
}

bool ManifestMappingAccepts(const std::string& implements, const std::string& requested, bool feature,
                            const std::function<Result<std::vector<std::string>>(const std::string&)>& ancestry) {
  AncestryWalk walk;
  if (ancestry) {
    walk = [&ancestry](const std::string& type) {
      Result<std::vector<std::string>> ancestors = ancestry(type);
      if (!ancestors) return std::pair(std::vector<std::string>(), false);
      return std::pair(std::move(*ancestors), true);
    };
  }
  return !mappingRefusesRequest(implements, requested, feature ? "features" : "components", walk);
}

Flagged<std::string> mappedRecipeImplements(const std::string& tier, const std::string& reference,
                                            const CatalogLookup& catalog) {
  if (tier == "features") {
    if (!catalog.FeatureRecipe) return {"", false};
    auto [recipe, found] = catalog.FeatureRecipe(reference);
    if (!found) return {"", false};
    return {recipe.Spec.Implements, true};
  }
  if (tier == "components") {
    if (!catalog.Recipe) return {"", false};
    auto [recipe, found] = catalog.Recipe(reference);
    if (!found) return {"", false};
    return {recipe.Spec.Implements, true};
  }
  return {"", false};
}

PinAtFault mappingPinAtFault(const std::string& key, const std::string& implements) {
  if (types::ParseVersionPin(key).Err) return {key, "mapping key", true};
  if (types::ParseVersionPin(implements).Err) return {implements, "spec.implements", true};
  return {};
}

}  // namespace vorlane::resolver
