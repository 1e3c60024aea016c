#include "pkg/catalog/catalog.h"

namespace vorlane::catalog {

RetractionScreen::~RetractionScreen() = default;

}  // namespace vorlane::catalog
