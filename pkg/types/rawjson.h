#pragma once

// One JSON value held as its text and passed through unparsed: the stored payloads of the IR and
// the raw members of the plug-in records. Read from JSON it keeps the text exactly as written;
// written to JSON it is compacted and HTML-escaped, as Go writes a json.RawMessage. YAML knows it
// only as the list of its byte values.

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

struct RawJSON {
  std::string Text;

  bool empty() const { return Text.empty(); }
  bool IsEmpty() const { return Text.empty(); }

  // The text compacted with '<', '>', '&', U+2028 and U+2029 escaped; null when there is none.
  Result<std::string> MarshalJSON() const;
  // Keeps the value's text as written, white space and null included.
  Error UnmarshalJSON(std::string_view text);
  // A sequence of integers from 0 to 255, the bytes of the text; anything else is a type error.
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;

  friend bool operator==(const RawJSON&, const RawJSON&) = default;
};

}  // namespace vorlane::types
