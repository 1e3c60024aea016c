#include "pkg/ociref/ociref.h"

namespace vorlane::ociref {

Split SplitVersionTag(std::string_view reference) {
  size_t slash = reference.rfind('/');
  size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos || colon < from) return {std::string(reference), "", false};
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1)), true};
}

std::string VersionlessBase(std::string_view reference) { return SplitVersionTag(reference).Name; }

}  // namespace vorlane::ociref
