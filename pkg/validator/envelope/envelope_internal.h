#pragma once

// Inside the envelope: the validation of a value and the validator cache, for the package's own
// tests and benchmark.

#include <memory>
#include <string_view>
#include <vector>

#include "pkg/validator/envelope/envelope.h"

namespace vorlane::validator::envelope {

Result<std::vector<Finding>> validateInstance(std::string_view kind, std::string_view reason,
                                              const types::Any& value);

// The validator cached for the pair, or nothing when none has been built.
std::shared_ptr<const jsonschema::Validator> cachedValidator(std::string_view kind, std::string_view reason);
// How many validators have been built in this process.
size_t validatorBuilds();
// The cached validator for the pair, built first when there is none.
Result<std::shared_ptr<const jsonschema::Validator>> buildValidator(std::string_view kind, std::string_view reason);

}  // namespace vorlane::validator::envelope
