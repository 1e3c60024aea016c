#include "platform/json/errors.h"

#include "platform/base/fmt.h"

namespace vorlane::json {

const Error& ErrEndOfInput() {
  static const Error err = New("end of JSON input");
  return err;
}

std::string SyntaxError::Text() const { return Sprintf("%s at byte offset %d", Msg, Offset); }

std::string DuplicateKeyError::Text() const { return Sprintf("duplicate key %q at byte offset %d", Key, Offset); }

std::string DepthError::Text() const {
  return Sprintf("nesting deeper than %d levels at byte offset %d", MaxDepth, Offset);
}

std::string UnmarshalTypeError::Text() const {
  if (Field.empty()) return Sprintf("json: cannot unmarshal %s into value of type %s", Value, Type);
  if (Record.empty()) return Sprintf("json: cannot unmarshal %s into field %s of type %s", Value, Field, Type);
  return Sprintf("json: cannot unmarshal %s into field %s.%s of type %s", Value, Record, Field, Type);
}

}  // namespace vorlane::json
