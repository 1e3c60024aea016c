#include "pkg/types/ir.h"

namespace vorlane::types {

bool operator==(const FieldProvenance& a, const FieldProvenance& b) {
  if (a.Origin != b.Origin || a.Side != b.Side || a.AnnotationKey != b.AnnotationKey ||
      a.AnnotationSource != b.AnnotationSource) {
    return false;
  }
  if (!a.OverriddenAnnotation || !b.OverriddenAnnotation) return !a.OverriddenAnnotation && !b.OverriddenAnnotation;
  return *a.OverriddenAnnotation == *b.OverriddenAnnotation;
}

}  // namespace vorlane::types
