#include "pkg/types/selectorterm.h"

#include "platform/base/strings.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {

namespace {
constexpr std::string_view kNeitherForm = "appliesToAnyOf item must be a selector string or a flat key-value map";
}  // namespace

SelectorTerm SelectorTerm::OfSelector(std::string selector) {
  SelectorTerm t;
  t.Selector = std::move(selector);
  return t;
}

SelectorTerm SelectorTerm::OfLabels(OrderedMap<std::string> labels) {
  SelectorTerm t;
  t.Labels = std::move(labels);
  t.isMap = true;
  return t;
}

Error SelectorTerm::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind == yaml::Kind::kMapping) {
    OrderedMap<std::string> labels;
    if (Error err = labels.UnmarshalYAML(n)) return err;
    *this = OfLabels(std::move(labels));
    return nullptr;
  }
  if (n.kind == yaml::Kind::kScalar) {
    std::string selector;
    if (Error err = record::DecodeYAML(n, selector)) return err;
    *this = OfSelector(std::move(selector));
    return nullptr;
  }
  return Errorf("%s (line %d)", kNeitherForm, n.line);
}

Result<yaml::NodePtr> SelectorTerm::MarshalYAML() const {
  if (isMap) return Labels.MarshalYAML();
  return record::EncodeYAML(Selector);
}

Error SelectorTerm::UnmarshalJSON(std::string_view text) {
  std::string_view t = strings::TrimSpace(text);
  if (strings::HasPrefix(t, "\"")) {
    std::string selector;
    if (Error err = record::UnmarshalJSON(t, selector)) return err;
    *this = OfSelector(std::move(selector));
    return nullptr;
  }
  if (strings::HasPrefix(t, "{")) {
    OrderedMap<std::string> labels;
    if (Error err = labels.UnmarshalJSON(t)) return err;
    *this = OfLabels(std::move(labels));
    return nullptr;
  }
  return New(std::string(kNeitherForm));
}

Result<std::string> SelectorTerm::MarshalJSON() const {
  if (isMap) return Labels.MarshalJSON();
  return record::MarshalJSON(Selector);
}

}  // namespace vorlane::types
