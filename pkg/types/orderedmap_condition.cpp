// The depth condition as the host registers it at start-up. Guests run no start-up and carry no
// condition registry: they link orderedmap_condition_wasm.cpp instead.

#include "pkg/errors/slot.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::types {

namespace {

constinit errors::Slot kDepthCondition("types", "document-nesting-depth-exceeded");

}  // namespace

void Init() {
  kDepthCondition.Register(detail::kDepthMessage, "E0192", "", 4,
      "A document's nested-object recursion exceeded the bound the decoder applies to keep pathological input "
      "off the call stack. The bound belongs to the decoder and is applied while the document is being read, so "
      "what it reports is a decode that was stopped.");
}

Error ErrOrderedMapDecodeDepthExceeded() {
  return kDepthCondition.Get();
}

}  // namespace vorlane::types
