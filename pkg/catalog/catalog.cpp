#include "pkg/catalog/catalog.h"

#include "platform/base/strings.h"

namespace vorlane::catalog {

RetractionScreen::~RetractionScreen() = default;

std::string OCILocation(std::string_view kind, std::string_view scope, std::string_view name) {
  std::string lowName = strings::ToLower(name);
  if (kind == "Plugin" || kind == "Wasm") return "plugin/" + strings::ToLower(scope) + "/" + lowName;
  if (kind == "Recipe" || kind == "FeatureRecipe") {
    // A provider written with its version ("helm:1.2") names the same repository as without.
    std::string_view provider = scope;
    if (size_t colon = provider.rfind(':'); colon != std::string_view::npos) provider = provider.substr(0, colon);
    return strings::ToLower(kind) + "/" + strings::ToLower(provider) + "/" + lowName;
  }
  return strings::ToLower(kind) + "/" + lowName;
}

}  // namespace vorlane::catalog
