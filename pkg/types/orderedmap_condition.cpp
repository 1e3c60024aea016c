// The entity package's conditions as the host registers them at start-up, with the tables Init
// builds. Guests run no start-up and carry no condition registry: they link
// orderedmap_condition_wasm.cpp instead.

#include "pkg/errors/slot.h"
#include "pkg/types/conditions.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::types {

namespace {

// One slot per row of kConditionRows, in the same order.
constinit errors::Slot kSlot0("types", "artifact-entry-shape");
constinit errors::Slot kSlot1("types", "artifact-library-entry-shape");
constinit errors::Slot kSlot2("types", "library-reference-whitespace");
constinit errors::Slot kSlot3("types", "mapping-entry-not-scalar");
constinit errors::Slot kSlot4("types", "document-nesting-depth-exceeded");
constinit errors::Slot kSlot5("types", "parameters-shape");
constinit errors::Slot kSlot6("types", "well-known-annotation-scope");
constinit errors::Slot kSlot7("types", "template-not-found");
constinit errors::Slot kSlot8("types", "template-param-missing");
constinit errors::Slot kSlot9("types", "template-param-type-mismatch");
constinit errors::Slot kSlot10("types", "forbidden-keyword");
constinit errors::Slot kSlot11("types", "values-mapping-shape");
constinit errors::Slot kSlot12("types", "malformed-version-pin");
constinit errors::Slot kSlot13("types", "workload-template-shape");
constinit errors::Slot kSlot14("types", "workload-entry-not-scalar");
errors::Slot* const kSlots[15] = {&kSlot0, &kSlot1, &kSlot2, &kSlot3, &kSlot4, &kSlot5, &kSlot6, &kSlot7, &kSlot8, &kSlot9, &kSlot10, &kSlot11, &kSlot12, &kSlot13, &kSlot14};

}  // namespace

void Init() {
  for (size_t i = 0; i < std::size(kConditionRows); ++i) {
    const ConditionRow& row = kConditionRows[i];
    kSlots[i]->Register(row.Message, row.ShortCode, "", row.Place, row.Reason);
  }
  detail::initEntityTables();
}

Error ErrArtifactEntryShape() { return kSlot0.Get(); }
Error ErrArtifactLibraryEntryShape() { return kSlot1.Get(); }
Error ErrLibraryReferenceWhitespace() { return kSlot2.Get(); }
Error ErrMappingEntryNotScalar() { return kSlot3.Get(); }
Error ErrOrderedMapDecodeDepthExceeded() { return kSlot4.Get(); }
Error ErrParametersShape() { return kSlot5.Get(); }
Error ErrWellKnownAnnotationScope() { return kSlot6.Get(); }
Error ErrTemplateNotFound() { return kSlot7.Get(); }
Error ErrTemplateParamMissing() { return kSlot8.Get(); }
Error ErrTemplateParamTypeMismatch() { return kSlot9.Get(); }
Error ErrForbiddenKeyword() { return kSlot10.Get(); }
Error ErrValuesMappingShape() { return kSlot11.Get(); }
Error ErrMalformedVersionPin() { return kSlot12.Get(); }
Error ErrWorkloadTemplateShape() { return kSlot13.Get(); }
Error ErrWorkloadEntryNotScalar() { return kSlot14.Get(); }

}  // namespace vorlane::types
