// The entity package's conditions in a guest: no start-up runs there and no condition registry is
// linked, so each is a plain error with the registered message, made on first use and matched by
// its identity.

#include "pkg/types/conditions.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::types {

namespace {

Error standIn(size_t row) {
  static Error made[15];
  if (!made[row]) made[row] = New(std::string(kConditionRows[row].Message));
  return made[row];
}

}  // namespace

void Init() {}

Error ErrArtifactEntryShape() { return standIn(0); }
Error ErrArtifactLibraryEntryShape() { return standIn(1); }
Error ErrLibraryReferenceWhitespace() { return standIn(2); }
Error ErrMappingEntryNotScalar() { return standIn(3); }
Error ErrOrderedMapDecodeDepthExceeded() { return standIn(4); }
Error ErrParametersShape() { return standIn(5); }
Error ErrWellKnownAnnotationScope() { return standIn(6); }
Error ErrTemplateNotFound() { return standIn(7); }
Error ErrTemplateParamMissing() { return standIn(8); }
Error ErrTemplateParamTypeMismatch() { return standIn(9); }
Error ErrForbiddenKeyword() { return standIn(10); }
Error ErrValuesMappingShape() { return standIn(11); }
Error ErrMalformedVersionPin() { return standIn(12); }
Error ErrWorkloadTemplateShape() { return standIn(13); }
Error ErrWorkloadEntryNotScalar() { return standIn(14); }

}  // namespace vorlane::types
