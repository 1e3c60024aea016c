#include "pkg/types/any.h"

#include "pkg/types/orderedmap.h"

namespace vorlane::types {

bool operator==(const Any& a, const Any& b) {
  if (a.v_.index() != b.v_.index()) return false;
  if (const MapRef* am = a.As<MapRef>()) {
    const MapRef& bm = *b.As<MapRef>();
    if (!*am || !bm) return *am == bm;
    return *am == bm || **am == *bm;
  }
  return a.v_ == b.v_;
}

}  // namespace vorlane::types
