#include "pkg/resolver/catalog_lookup.h"

namespace vorlane::resolver {

std::optional<types::Feature> lookupFeature(const std::string& featureType, const CatalogLookup& catalog) {
  if (!catalog.Feature) return std::nullopt;
  auto [feature, found] = catalog.Feature(featureType);
  if (!found) return std::nullopt;
  return std::move(feature);
}

compactform::Libraries schemaLibrariesOf(const CatalogLookup& catalog) {
  if (!catalog.SchemaLibraries) return {};
  return catalog.SchemaLibraries();
}

}  // namespace vorlane::resolver
