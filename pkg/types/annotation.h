#pragma once

// Annotation values (text, or a structured map of sub-keys), the required-type annotations a
// Component declares, and leaf coordinates of a node's values and infra pillars.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// One annotation value. In YAML it is the node itself (a text or a mapping); in JSON an object of
// "scalar" and "structured".
struct AnnotationValue {
  std::optional<std::string> Scalar;  // a written empty text is present and empty
  OrderedMap<Any> Structured;

  // A sequence, or a node of another kind, is refused with its line; a null (by tag, or the text
  // "null" or "~" however quoted, or a plain empty scalar) leaves the value empty; any other
  // scalar's text is kept as written. A refused value leaves this one as it was.
  Error UnmarshalYAML(const yaml::Node& n);
  // The text, else the structured map, else null.
  Result<yaml::NodePtr> MarshalYAML() const;

  friend bool operator==(const AnnotationValue&, const AnnotationValue&) = default;
};

using Annotations = OrderedMap<std::shared_ptr<AnnotationValue>>;

// The value exists and holds a text (an empty one counts).
bool IsScalar(const AnnotationValue* v);
// The value exists and its structured map has a key.
bool IsStructured(const AnnotationValue* v);
// No value, or neither a text nor a structured key.
bool IsEmpty(const AnnotationValue* v);
inline bool IsScalar(const std::shared_ptr<AnnotationValue>& v) { return IsScalar(v.get()); }
inline bool IsStructured(const std::shared_ptr<AnnotationValue>& v) { return IsStructured(v.get()); }
inline bool IsEmpty(const std::shared_ptr<AnnotationValue>& v) { return IsEmpty(v.get()); }

// The text values, in order; entries without a value and structured ones are left out.
OrderedMap<std::string> ScalarOnly(const Annotations& annotations);

// "features.vorlane.dev/requiredType.": the prefix of the keys that mandate an attachment type.
inline constexpr std::string_view kRequiredTypePrefix = "features.vorlane.dev/requiredType.";

// One required-type annotation of a component type; in memory only.
struct RequiredAttachmentType {
  std::string Key;
  std::string Label;      // what follows the prefix; empty when the key ends at it
  std::string Type;       // the Feature type URI, <publisher>/<name>
  std::string Malformed;  // empty when well formed, else what to fix
  friend bool operator==(const RequiredAttachmentType&, const RequiredAttachmentType&) = default;
};

// The required-type annotations in key order, malformed ones with their advice.
std::vector<RequiredAttachmentType> RequiredAttachmentTypes(const OrderedMap<std::string>& annotations);

struct PillarCoordinate {
  std::string Pillar;  // "values" or "infra"
  std::string Path;
  bool Ok = false;
  friend bool operator==(const PillarCoordinate&, const PillarCoordinate&) = default;
};
// "values.db.dsn" gives ("values", "db.dsn", true); only those two pillars, case-sensitive.
PillarCoordinate SplitPillarCoordinate(std::string_view coordinate);

// Whether the dotted path, or one of its ancestors, is in the set with its flag true.
bool PathCoveredBy(std::string_view path, const std::map<std::string, bool, std::less<>>* set);
inline bool PathCoveredBy(std::string_view path, const std::map<std::string, bool, std::less<>>& set) {
  return PathCoveredBy(path, &set);
}

}  // namespace vorlane::types

namespace vorlane::record {
template <>
struct Fields<types::AnnotationValue> {
  using R = types::AnnotationValue;
  static constexpr auto list =
      fields(field("scalar", &R::Scalar, omitempty), field("structured", &R::Structured, omitempty));
};
}  // namespace vorlane::record
