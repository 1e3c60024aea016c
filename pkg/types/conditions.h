#pragma once

// The fifteen conditions of the entity package, registered by Init in this order. Each accessor
// gives the registered identity as an error, for wrapping with "%w" and for tests by Is.

#include <cstdint>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::types {

struct ConditionRow {
  std::string_view Code;
  std::string_view ShortCode;
  std::string_view Message;
  uint8_t Place;             // 1 authored input, 3 outside every compile stage, 4 no rule over content
  std::string_view Reason;   // published beside the code; empty at place 1
};

// The table, in registration order.
extern const ConditionRow kConditionRows[15];

Error ErrArtifactEntryShape();          // artifact-entry-shape, E0188
Error ErrArtifactLibraryEntryShape();   // artifact-library-entry-shape, E0189
Error ErrLibraryReferenceWhitespace();  // library-reference-whitespace, E0295
Error ErrMappingEntryNotScalar();       // mapping-entry-not-scalar, E0191
Error ErrOrderedMapDecodeDepthExceeded();  // document-nesting-depth-exceeded, E0192
Error ErrParametersShape();             // parameters-shape, E0193
Error ErrWellKnownAnnotationScope();    // well-known-annotation-scope, E0198
Error ErrTemplateNotFound();            // template-not-found, E0194
Error ErrTemplateParamMissing();        // template-param-missing, E0195
Error ErrTemplateParamTypeMismatch();   // template-param-type-mismatch, E0196
Error ErrForbiddenKeyword();            // forbidden-keyword, E0190
Error ErrValuesMappingShape();          // values-mapping-shape, E0197
Error ErrMalformedVersionPin();         // malformed-version-pin, E0311
Error ErrWorkloadTemplateShape();       // workload-template-shape, E0200
Error ErrWorkloadEntryNotScalar();      // workload-entry-not-scalar, E0199

}  // namespace vorlane::types
