#pragma once

// Media types as Go's mime.ParseMediaType reads them: the type lower-cased, parameters with
// lower-cased names, quoted values, and RFC 2231 continuations and charsets.

#include <map>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::http {

// "mime: invalid media parameter": the type parsed, a parameter did not.
const Error& ErrInvalidMediaParameter();

struct MediaType {
  std::string Type;
  std::map<std::string, std::string> Params;
};

// On ErrInvalidMediaParameter, Type is still set (the error's value carries it) as Go returns it.
struct MediaTypeResult {
  MediaType value;
  Error err;
};
MediaTypeResult ParseMediaType(std::string_view v);

}  // namespace vorlane::http
