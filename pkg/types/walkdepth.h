#pragma once

// The bound on typed tree nesting: subsystems in subsystems, boundaries in boundaries, routing
// entries in routing entries. Each nested map is read by its own reader, which starts the
// free-form depth count again, so without this bound such a tree would recurse as deep as the
// YAML and JSON readers' own caps allow and could exhaust the stack on the way.

#include <string_view>

#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/record/custom.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// Subsystems, boundaries and routing entries together nest at most this many levels deep.
inline constexpr int kMaxTreeDepth = 1000;

namespace detail {

// The tree levels open in the readings on this thread (guests have one thread).
inline int& treeDepth() {
  thread_local int depth = 0;
  return depth;
}

struct TreeLevel {
  TreeLevel() { ++treeDepth(); }
  ~TreeLevel() { --treeDepth(); }
  TreeLevel(const TreeLevel&) = delete;
  TreeLevel& operator=(const TreeLevel&) = delete;
  bool TooDeep() const { return treeDepth() > kMaxTreeDepth; }
};

inline Error treeTooDeep() {
  return Errorf("%w: subsystems, boundaries and routing entries nest at most %d levels deep",
                ErrOrderedMapDecodeDepthExceeded(), kMaxTreeDepth);
}

// One value of a nested tree map, read as the generic readers read it, one tree level deeper.
template <class V>
Result<V> decodeTreeYAML(const yaml::Node& n, int depth, record::Custom::YAMLState& s) {
  if (depth > kMaxDecodeDepth) return std::unexpected(depthExceeded());
  if (!record::Custom::CountStep(s)) return std::unexpected(s.fatal);
  TreeLevel level;
  if (level.TooDeep()) return std::unexpected(treeTooDeep());
  V v{};
  if (Error err = record::Custom::DecodeYAMLIn(s, n, v)) return std::unexpected(err);
  return v;
}

template <class V>
Result<V> decodeTreeJSON(std::string_view raw, int depth) {
  if (depth > kMaxDecodeDepth) return std::unexpected(depthExceeded());
  TreeLevel level;
  if (level.TooDeep()) return std::unexpected(treeTooDeep());
  V v{};
  if (Error err = record::UnmarshalJSON(raw, v)) return std::unexpected(err);
  return v;
}

}  // namespace detail

// Declared right after a tree record's field list, before anything reads a map of it.
#define VORLANE_TREE_DEPTH_BOUND(T)                                                                      \
  template <>                                                                                            \
  inline Result<T> decodeYAMLValueIn<T>(const yaml::Node& n, int depth, record::Custom::YAMLState& s) { \
    return detail::decodeTreeYAML<T>(n, depth, s);                                                       \
  }                                                                                                      \
  template <>                                                                                            \
  inline Result<T> decodeJSONValue<T>(std::string_view raw, int depth) {                                 \
    return detail::decodeTreeJSON<T>(raw, depth);                                                        \
  }

}  // namespace vorlane::types
