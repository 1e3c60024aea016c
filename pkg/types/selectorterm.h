#pragma once

// One item of a feature's appliesToAnyOf list: a label selector written as text, or a flat map of
// label keys to values that must all be present with equal values. A term keeps the form it was
// written in through reading and writing, in YAML and JSON alike.

#include <string>
#include <string_view>

#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

class SelectorTerm {
 public:
  SelectorTerm() = default;
  // The text form.
  static SelectorTerm OfSelector(std::string selector);
  // The map form.
  static SelectorTerm OfLabels(OrderedMap<std::string> labels);

  std::string Selector;             // empty in the map form
  OrderedMap<std::string> Labels;   // empty in the text form

  // Whether the term was written as a map.
  bool IsMap() const { return isMap; }

  // A mapping fills Labels (strict: a key written twice is refused), a scalar fills Selector;
  // anything else is refused with its line.
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  // A JSON string fills Selector, an object fills Labels; anything else is refused.
  Error UnmarshalJSON(std::string_view text);
  Result<std::string> MarshalJSON() const;

  friend bool operator==(const SelectorTerm&, const SelectorTerm&) = default;

 private:
  bool isMap = false;
};

}  // namespace vorlane::types
