#pragma once

// The JSON Canonicalization Scheme (RFC 8785): members sorted by their UTF-16 code units, no
// white space, strings with the fewest escapes, numbers as ECMAScript writes them. Signed entry
// timestamps and log entry bodies are signed over this form.

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/value.h"

namespace vorlane::sigstore {

Result<std::string> CanonicalJSON(const json::Value& v);
Result<std::string> CanonicalJSON(std::string_view json);

}  // namespace vorlane::sigstore
