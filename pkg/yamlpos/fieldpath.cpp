// Finding an authored field by its dotted path or its key segments.

#include <span>

#include "pkg/yamlpos/yamlpos_internal.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"

namespace vorlane::yamlpos {

namespace detail {

const yaml::Node* documentRoot(const yaml::Node* root) {
  if (root != nullptr && root->kind == yaml::Kind::kDocument && !root->content.empty()) {
    return root->content.front().get();
  }
  return root;
}

bool flow(const yaml::Node* n) { return n != nullptr && yaml::Has(n->style, yaml::Style::kFlow); }

std::optional<Pair> mappingEntry(const yaml::Node* mapping, std::string_view key) {
  const auto& c = mapping->content;
  for (size_t i = 0; i + 1 < c.size(); i += 2) {
    if (c[i]->value == key) return Pair{c[i].get(), c[i + 1].get()};
  }
  return std::nullopt;
}

const yaml::Node* sequenceEntry(const yaml::Node* sequence, std::string_view text) {
  auto n = strconv::ParseInt(text, 10, 64);
  if (!n || *n < 0 || static_cast<uint64_t>(*n) >= sequence->content.size()) return nullptr;
  return sequence->content[static_cast<size_t>(*n)].get();
}

bool empty(const yaml::Node* n) {
  return n == nullptr || n->kind == yaml::Kind::kZero || (n->kind == yaml::Kind::kScalar && n->ShortTag() == "!!null");
}

}  // namespace detail

namespace {

using detail::mappingEntry;
using detail::sequenceEntry;
using Segments = std::span<const std::string>;

FieldSpan nodeSpan(const LineIndex& index, const yaml::Node* node) {
  Position p = index.NodeToPosition(node);
  if (node->kind == yaml::Kind::kScalar && node->value.find('\n') == std::string::npos) {
    Position e = index.ScalarEnd(node);
    return FieldSpan{p.Line + 1, p.Character + 1, e.Line + 1, e.Character + 1};
  }
  return FieldSpan{p.Line + 1, p.Character + 1, 0, 0};
}

struct indexedSegment {
  std::string name;
  std::vector<std::string> indexes;
};

// "name[1][2]": a name before the first bracket, then only groups of digits in brackets.
std::optional<indexedSegment> splitIndexedSegment(std::string_view segment) {
  const size_t open = segment.find('[');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  indexedSegment out{std::string(segment.substr(0, open)), {}};
  std::string_view rest = segment.substr(open);
  while (!rest.empty()) {
    if (rest.front() != '[') return std::nullopt;
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    std::string_view digits = rest.substr(1, close - 1);
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    out.indexes.emplace_back(digits);
    rest.remove_prefix(close + 1);
  }
  return out;
}

const yaml::Node* walkFieldSegments(const yaml::Node* node, Segments segments);

const yaml::Node* walkBeneath(const yaml::Node* node, Segments rest, const yaml::Node* fallback) {
  if (!rest.empty()) {
    if (const yaml::Node* found = walkFieldSegments(node, rest)) return found;
  }
  return fallback;
}

const yaml::Node* walkFieldSegments(const yaml::Node* node, Segments segments) {
  if (node == nullptr || segments.empty() || node->kind != yaml::Kind::kMapping) return nullptr;
  // A key written with brackets is taken as it stands before the brackets are read as indexes.
  if (auto kv = mappingEntry(node, segments.front())) return walkBeneath(kv->value, segments.subspan(1), kv->key);
  auto indexed = splitIndexedSegment(segments.front());
  if (!indexed) return nullptr;
  auto kv = mappingEntry(node, indexed->name);
  if (!kv) return nullptr;
  const yaml::Node* current = kv->value;
  const yaml::Node* best = kv->key;
  for (const std::string& i : indexed->indexes) {
    if (current == nullptr || current->kind != yaml::Kind::kSequence) return best;
    const yaml::Node* e = sequenceEntry(current, i);
    if (e == nullptr) return best;
    current = best = e;
  }
  return walkBeneath(current, segments.subspan(1), best);
}

}  // namespace

const yaml::Node* FieldNode(const yaml::Node* root, std::string_view fieldPath) {
  if (strings::HasPrefix(fieldPath, ".")) fieldPath.remove_prefix(1);
  if (fieldPath.empty()) return nullptr;
  const std::vector<std::string> segments = strings::Split(fieldPath, ".");
  return walkFieldSegments(detail::documentRoot(root), segments);
}

std::optional<FieldSpan> FieldRange(const yaml::Node* root, const LineIndex& index, std::string_view fieldPath) {
  const yaml::Node* node = FieldNode(root, fieldPath);
  if (node == nullptr) return std::nullopt;
  return nodeSpan(index, node);
}

std::optional<FieldSpan> KeyRange(const yaml::Node* root, const LineIndex& index,
                                  const std::vector<std::string>& segments) {
  if (segments.empty()) return std::nullopt;
  const yaml::Node* node = detail::documentRoot(root);
  const yaml::Node* key = nullptr;
  for (const std::string& s : segments) {
    if (node == nullptr || node->kind != yaml::Kind::kMapping) return std::nullopt;
    auto kv = mappingEntry(node, s);
    if (!kv) return std::nullopt;
    key = kv->key;
    node = kv->value;
  }
  return nodeSpan(index, key);
}

}  // namespace vorlane::yamlpos
