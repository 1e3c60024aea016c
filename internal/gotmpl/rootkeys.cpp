// Answers about the keys read under one root key (locals, values).

#include <algorithm>

#include "internal/gotmpl/rootrefs_internal.h"

namespace vorlane::gotmpl {

namespace rootkeys_detail {

bool holds(std::span<const std::string> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace rootkeys_detail

Result<KeysRead> RootKeysRead(std::string_view text, std::string_view left, std::string_view right,
                              std::string_view rootKey) {
  if (text.empty()) return KeysRead{.Keys = {}, .Complete = true};
  Result<ParsedTree> tree = ParseTree(text, left, right);
  if (!tree) return std::unexpected(tree.error());
  const detail::RootRefWalk walk = detail::WalkRootRefs(*(*tree)->Root);
  if (walk.wholeRoot) return KeysRead{};
  KeysRead out{.Keys = {}, .Complete = true};
  for (const RootRef& ref : walk.refs) {
    if (ref.Segs[0] != rootKey) continue;
    if (ref.Segs.size() < 2) return KeysRead{};
    if (!rootkeys_detail::holds(out.Keys, ref.Segs[1])) out.Keys.push_back(ref.Segs[1]);
  }
  return out;
}

RootKeyReference ClassifyRootKeyReference(std::string_view text, std::string_view left, std::string_view right,
                                          std::string_view rootKey, std::span<const std::string> readable,
                                          std::span<const std::string> later) {
  if (text.empty()) return {};
  Result<ParsedTree> tree = ParseTree(text, left, right);
  if (!tree) return {};
  for (const RootRef& ref : detail::WalkRootRefs(*(*tree)->Root).refs) {
    if (ref.Segs[0] != rootKey || ref.Segs.size() < 2) continue;
    const std::string& key = ref.Segs[1];
    if (rootkeys_detail::holds(readable, key)) continue;
    return RootKeyReference{.Class = rootkeys_detail::holds(later, key) ? RootKeyForward : RootKeyUnknown,
                            .Path = ref.Path,
                            .Key = key};
  }
  return {};
}

}  // namespace vorlane::gotmpl
