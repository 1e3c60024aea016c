#pragma once

// The text of the embedded workload schema, for the envelope validator's table of schemas by
// kind. A reference to the catalogue's constant, so it is usable during any package's start-up.

#include <string_view>

#include "pkg/schemas/schemas.h"

namespace vorlane::schemas::jsonschema {

inline const std::string_view& WorkloadJSONSchema = schemas::WorkloadV1beta1;

}  // namespace vorlane::schemas::jsonschema
