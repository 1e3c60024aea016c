#pragma once

// The field codec of raw nodes (a Component's `schema`, a socket's `valueSchema` and
// `infraSchema`): the YAML node kept as written for later stages, and in JSON the node's members
// by name, as the node record itself writes them (Kind, Style, Tag, Value, Anchor, Alias, Content,
// HeadComment, LineComment, FootComment, Line, Column).
//
// A kept node owns everything it reaches: it is a copy of the written subtree in which an alias
// to a node inside the subtree points at that node's copy, and an alias to a node outside it (an
// anchor elsewhere in the document) is replaced by a copy of what it names. So the record may
// outlive the document it was read from, and writing it back gives YAML that reads again.

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// A self-contained copy of the subtree at n (see above).
// Fails when copying in what outside aliases name would grow past a bound.
Result<yaml::NodePtr> KeepNode(const yaml::Node& n);

struct RawNodeCodec {
  static Error UnmarshalYAML(const yaml::Node& n, yaml::Node& out);
  static Result<yaml::NodePtr> MarshalYAML(const yaml::Node& v);
  static Error UnmarshalJSON(std::string_view text, yaml::Node& out);
  static Result<std::string> MarshalJSON(const yaml::Node& v);
  static bool IsEmpty(const yaml::Node& v) { return v.IsZero(); }
};

}  // namespace vorlane::types
