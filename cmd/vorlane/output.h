#pragma once

// The one way a command writes a structured result and the one check of an --output value.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/os/io.h"
#include "platform/record/json.h"

namespace vorlane::shell {

// The compact JSON text indented by two spaces, a line feed added, in one write.
Error writeIndentedJSON(os::Writer& w, std::string_view compact);

// value as JSON: records in field order, plain maps sorted, "<", ">" and "&" escaped, types with
// their own encoding in it. An encoding failure writes nothing.
template <class T>
Error writeStructured(os::Writer& w, std::string_view command, const T& value) {
  Result<std::string> compact = record::MarshalJSON(value);
  if (!compact) return Errorf("vorlane %s: marshal output: %w", command, compact.error());
  return writeIndentedJSON(w, *compact);
}

// The given value when it is one of the allowed ones exactly (case matters).
Result<std::string> parseFormat(std::string_view command, std::string_view given,
                                const std::vector<std::string>& allowed);

}  // namespace vorlane::shell
