#pragma once

// The round-trip check of the entity fuzz targets: a record read from YAML writes back to YAML
// that reads again and writes the same data. Comments may move on the way, as with yaml.v3: one
// between a key and its value is read as the value's, written under the value and read back as
// the key's, which a record keeping only the value's node drops.

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::types::fuzzcheck {

inline void dropComments(yaml::Node& n) {
  n.headComment.clear();
  n.lineComment.clear();
  n.footComment.clear();
  for (const yaml::NodePtr& c : n.content) dropComments(*c);
}

// The text written again without its comments; nothing when it does not read.
inline std::optional<std::string> withoutComments(std::string_view text) {
  auto doc = yaml::Parse(text);
  if (!doc) return std::nullopt;
  dropComments(**doc);
  auto out = yaml::Encode(**doc, 4);
  if (!out) return std::nullopt;
  return *out;
}

// y was read from YAML.
template <class T>
void WritesBackTheSame(const T& y) {
  auto once = record::MarshalYAML(y);
  if (!once) return;
  T again{};
  if (record::UnmarshalYAML(*once, again)) std::abort();
  auto twice = record::MarshalYAML(again);
  if (!twice) std::abort();
  auto a = withoutComments(*once), b = withoutComments(*twice);
  if (!a || !b || *a != *b) std::abort();
}

}  // namespace vorlane::types::fuzzcheck
