#pragma once

// One ignore pattern with its origin, as an entity lock records the composed ignore rules of an
// entity's files.

#include <string>

#include "platform/record/fields.h"

namespace vorlane::types {

struct IgnoreRule {
  std::string Pattern;  // one line of an ignore file or one plug-in pattern, untrimmed
  // The slash-separated directory, relative to the entity root, the pattern applies under; "."
  // for the root.
  std::string Within;
  // The slash-separated path, relative to the entity root, of the ignore file the pattern came
  // from, or "plugin".
  std::string From;

  friend bool operator==(const IgnoreRule&, const IgnoreRule&) = default;
};

}  // namespace vorlane::types

template <>
struct vorlane::record::Fields<vorlane::types::IgnoreRule> {
  static constexpr auto list = record::fields(record::field("pattern", &vorlane::types::IgnoreRule::Pattern),
                                              record::field("within", &vorlane::types::IgnoreRule::Within),
                                              record::field("from", &vorlane::types::IgnoreRule::From));
};
