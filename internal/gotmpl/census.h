#pragma once

// The field paths a template mentions, as written: every field chain counts as a path from the
// root wherever it stands (only $ is understood, no dot or other variable is followed). Cheaper
// and blunter than the root references of rootrefs.h, for the "read by no template" checks.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/template/node.h"

namespace vorlane::gotmpl {

// The field paths ("." and the segments joined by "."), sorted by bytes. Empty text gives none;
// a parse failure is returned as ParseTree words it.
Result<std::vector<std::string>> CollectTemplateFieldAccessesWithDelims(std::string_view text, std::string_view left,
                                                                        std::string_view right);
Result<std::vector<std::string>> CollectTemplateFieldAccesses(std::string_view text);

// The field paths of a parsed template, sorted by bytes.
std::vector<std::string> TreeFieldAccesses(const tmpl::Node& node);
// The same, preceded by "." when the template reads the root data itself (the dot where it is
// the root, or a bare $): "." stands for a read of everything.
std::vector<std::string> TreeDataReads(const tmpl::Node& node);

// The declared keys no read path reaches under root ("values" or ".values"), sorted by bytes;
// none when a read takes the root whole.
std::vector<std::string> UnreadKeys(std::span<const std::string> reads, std::string_view root,
                                    std::span<const std::string> declared);
template <class V>
std::vector<std::string> UnreadKeys(std::span<const std::string> reads, std::string_view root,
                                    const types::OrderedMap<V>& declared) {
  return UnreadKeys(reads, root, std::span<const std::string>(declared.KeyList()));
}

}  // namespace vorlane::gotmpl
