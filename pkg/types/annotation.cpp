#include "pkg/types/annotation.h"

#include "pkg/types/entity.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"
#include "platform/regex/regex.h"

namespace vorlane::types {

namespace {

bool quotedOrBlock(const yaml::Node& n) {
  using yaml::Style;
  return yaml::Has(n.style, Style::kDoubleQuoted) || yaml::Has(n.style, Style::kSingleQuoted) ||
         yaml::Has(n.style, Style::kLiteral) || yaml::Has(n.style, Style::kFolded);
}

}  // namespace

Error AnnotationValue::UnmarshalYAML(const yaml::Node& n) {
  switch (n.kind) {
    case yaml::Kind::kSequence:
      return Errorf(
          "ANNOTATION_PARSE_ERROR: annotation value at line %d must be one of: scalar string, object (map of "
          "subkeys), or null \u2014 got YAML sequence",
          n.line);
    case yaml::Kind::kMapping: {
      OrderedMap<Any> structured;
      if (Error err = structured.UnmarshalYAML(n)) {
        return Errorf("annotation value at line %d: structured decode failed: %w", n.line, err);
      }
      *this = AnnotationValue{};
      Structured = std::move(structured);
      return nullptr;
    }
    case yaml::Kind::kScalar:
      *this = AnnotationValue{};
      if (n.ShortTag() == yaml::kNullTag || n.value == "null" || n.value == "~" ||
          (n.value.empty() && !quotedOrBlock(n))) {
        return nullptr;
      }
      Scalar = n.value;
      return nullptr;
    default:
      return Errorf(
          "ANNOTATION_PARSE_ERROR: annotation value at line %d carries unsupported YAML node kind %v (expected "
          "scalar, object, or null)",
          n.line, uint32_t(n.kind));
  }
}

Result<yaml::NodePtr> AnnotationValue::MarshalYAML() const {
  if (Scalar) return record::Custom::TextNode(*Scalar);
  if (!Structured.IsZero()) return Structured.MarshalYAML();
  return record::Custom::ScalarNode(std::string(yaml::kNullTag), "null");
}

bool IsScalar(const AnnotationValue* v) { return v != nullptr && v->Scalar.has_value(); }
bool IsStructured(const AnnotationValue* v) { return v != nullptr && !v->Structured.IsZero(); }
bool IsEmpty(const AnnotationValue* v) { return v == nullptr || (!v->Scalar && v->Structured.IsZero()); }

OrderedMap<std::string> ScalarOnly(const Annotations& annotations) {
  OrderedMap<std::string> out;
  annotations.All([&](const std::string& key, const std::shared_ptr<AnnotationValue>& v) {
    if (IsScalar(v)) out.Set(key, *v->Scalar);
    return true;
  });
  return out;
}

std::vector<RequiredAttachmentType> RequiredAttachmentTypes(const OrderedMap<std::string>& annotations) {
  const std::string_view prefix = kRequiredTypePrefix;
  const std::string_view bare = prefix.substr(0, prefix.size() - 1);
  std::vector<RequiredAttachmentType> out;
  annotations.All([&](const std::string& key, const std::string& value) {
    RequiredAttachmentType r;
    if (strings::HasPrefix(key, prefix)) {
      r.Label = key.substr(prefix.size());
    } else if (key != bare) {
      return true;
    }
    r.Key = key;
    r.Type = value;
    if (r.Label.empty()) {
      r.Malformed = "the key needs a label naming the requirement, as in " + std::string(prefix) + "database";
    } else if (!FeatureNameShapeRe().MatchString(r.Type)) {
      r.Malformed =
          "the value must be a Feature type URI of the form <publisher>/<name> in lower-case kebab segments, as in "
          "core/prometheus-exporter";
    }
    out.push_back(std::move(r));
    return true;
  });
  return out;
}

PillarCoordinate SplitPillarCoordinate(std::string_view coordinate) {
  for (std::string_view pillar : {"values", "infra"}) {
    if (coordinate.size() > pillar.size() + 1 && strings::HasPrefix(coordinate, pillar) &&
        coordinate[pillar.size()] == '.') {
      return {std::string(pillar), std::string(coordinate.substr(pillar.size() + 1)), true};
    }
  }
  return {};
}

bool PathCoveredBy(std::string_view path, const std::map<std::string, bool, std::less<>>* set) {
  if (set == nullptr || set->empty() || path.empty()) return false;
  while (true) {
    auto it = set->find(path);
    if (it != set->end() && it->second) return true;
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    path = path.substr(0, dot);
  }
}

}  // namespace vorlane::types
