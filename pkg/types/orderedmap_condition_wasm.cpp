// The depth condition in a guest: no start-up runs there and no condition registry is linked, so
// it is a plain error with the registered message, made on first use and matched by its identity.

#include "pkg/types/orderedmap.h"

namespace vorlane::types {

void Init() {}

Error ErrOrderedMapDecodeDepthExceeded() {
  static const Error kDepth = New(std::string(detail::kDepthMessage));
  return kDepth;
}

}  // namespace vorlane::types
