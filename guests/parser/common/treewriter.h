// Writing a parser's node tree as compact JSON, with a span per node when asked. A node has a
// `kind` (its Kind holding kScalar and kArray; any other kind is an object), the scalar's JSON
// text, members in order, items, and start and end positions.
#pragma once

#include <cstdint>
#include <string>

#include "guests/parser/common/parse.h"
#include "guests/parser/common/position.h"
#include "pkg/abi/parse.h"
#include "platform/base/strconv.h"
#include "platform/json/writer.h"

namespace vorlane::parser {

template <class Node>
void WriteTree(const Node& n, bool spans, std::string& tree, std::string& pointer, abi::ParseOutput& out) {
  if (spans) out.Spans.push_back(abi::NodeSpan{pointer, SpanOf(n.start, n.end)});
  const size_t base = pointer.size();
  if (n.kind == Node::Kind::kScalar) {
    tree += n.scalar;
    return;
  }
  if (n.kind == Node::Kind::kArray) {
    tree.push_back('[');
    for (size_t i = 0; i < n.items.size(); ++i) {
      if (i > 0) tree.push_back(',');
      if (spans) AppendPointer(pointer, strconv::Itoa(static_cast<int64_t>(i)));
      WriteTree(*n.items[i], spans, tree, pointer, out);
      pointer.resize(base);
    }
    tree.push_back(']');
    return;
  }
  tree.push_back('{');
  bool first = true;
  for (const auto& [key, child] : n.members) {
    if (!first) tree.push_back(',');
    first = false;
    json::AppendString(tree, key, false);
    tree.push_back(':');
    if (spans) AppendPointer(pointer, key);
    WriteTree(*child, spans, tree, pointer, out);
    pointer.resize(base);
  }
  tree.push_back('}');
}

}  // namespace vorlane::parser
