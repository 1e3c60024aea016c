#pragma once

// The field codec of untyped record members (`types::Any`, and lists of them): the plain route of
// Go's untyped decoding. From JSON, objects become plain maps (a key written twice: the later
// wins) and numbers doubles; from YAML, the node tree's untyped reading (mappings become plain
// maps, scalars take the type their tag resolves to). Written, a value goes out as it is held
// (plain maps with their keys sorted, in yaml.v3's order in YAML; ordered maps in their order). Ordered maps of untyped values
// keep their own strict route; this one is only for members a record declares untyped:
//
//   record::field("default", &ParameterContract::Default, record::omitempty, record::codec<UntypedCodec>)

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

struct UntypedCodec {
  static Error UnmarshalJSON(std::string_view text, Any& out);
  static Error UnmarshalJSON(std::string_view text, List& out);
  static Result<std::string> MarshalJSON(const Any& v);
  static Result<std::string> MarshalJSON(const List& v);
  static Error UnmarshalYAML(const yaml::Node& n, Any& out);
  static Error UnmarshalYAML(const yaml::Node& n, List& out);
  static Result<yaml::NodePtr> MarshalYAML(const Any& v);
  static Result<yaml::NodePtr> MarshalYAML(const List& v);
  static bool IsEmpty(const Any& v);
  static bool IsEmpty(const List& v) { return v.empty(); }
};

// One JSON value read the plain way (see above); nesting deeper than record::kMaxTypedDepth fails.
Result<Any> DecodePlainJSON(std::string_view text);
// The same with numbers kept as their text (NumberText), so that none loses precision.
Result<Any> DecodePlainJSONNumberText(std::string_view text);

}  // namespace vorlane::types
