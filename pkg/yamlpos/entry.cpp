// The extent of an authored entry: from its key (or "-") to the last line of its block.

#include <algorithm>

#include "pkg/yamlpos/yamlpos_internal.h"
#include "platform/base/strings.h"

namespace vorlane::yamlpos {

namespace detail {

bool opensASequenceEntry(std::string_view rest) {
  return rest == "-" || strings::HasPrefix(rest, "- ") || strings::HasPrefix(rest, "-\t");
}

Position endOfLine(const LineIndex& index, int line) {
  return Position{line, index.ByteToLSPChar(line, static_cast<int>(index.LineText(line).size()))};
}

int blockEnd(const LineIndex& index, int first, int indent, bool sequenceFlag) {
  int last = first - 1;
  for (int line = std::max(first, 0); line < static_cast<int>(index.LineCount()); ++line) {
    std::string_view rest = index.LineText(line);
    int lead = 0;
    // Only blanks indent; a tab is content.
    while (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
      ++lead;
    }
    if (rest.empty()) continue;  // blank lines neither end nor extend a block
    if (lead == 0 && (strings::HasPrefix(rest, "---") || strings::HasPrefix(rest, "..."))) break;
    if (lead < indent) break;
    if (lead == indent && sequenceFlag && !opensASequenceEntry(rest)) break;
    last = line;
  }
  return last;
}

}  // namespace detail

std::optional<Range> EntryRange(const yaml::Node* root, const LineIndex& index,
                                const std::vector<std::string>& segments) {
  if (segments.empty()) return std::nullopt;
  const yaml::Node* node = detail::documentRoot(root);
  int line = 0;
  int column = 0;
  for (const std::string& s : segments) {
    if (node == nullptr || detail::flow(node)) return std::nullopt;
    if (node->kind == yaml::Kind::kSequence) {
      const yaml::Node* e = detail::sequenceEntry(node, s);
      if (e == nullptr) return std::nullopt;
      line = e->line - 1;
      column = node->column;
      node = e;
    } else if (node->kind == yaml::Kind::kMapping) {
      auto kv = detail::mappingEntry(node, s);
      if (!kv) return std::nullopt;
      line = kv->key->line - 1;
      column = kv->key->column;
      node = kv->value;
    } else {
      return std::nullopt;
    }
  }
  // A sequence written at its key's own indentation still belongs to the key: its "-" lines sit
  // at the key's depth.
  const bool sameIndentSequence = node != nullptr && node->kind == yaml::Kind::kSequence && !detail::flow(node) &&
                                  node->column == column;
  const int blockIndent = sameIndentSequence ? column - 1 : column;
  const int last = std::max(detail::blockEnd(index, line + 1, blockIndent, sameIndentSequence), line);
  const int start = index.ByteToLSPChar(line, index.NodeColumnToByte(line, column));
  return Range{Position{line, start}, detail::endOfLine(index, last)};
}

}  // namespace vorlane::yamlpos
