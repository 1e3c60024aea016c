#include "pkg/types/rawnode.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/json.h"

namespace vorlane::types::detail {

// The node's members read back; names match exactly, else without regard to letter case, and
// undeclared members are passed over. An Alias member is not linked again: the node keeps the
// anchor's name only.
struct NodeJSON {
  uint32_t Kind = 0;
  uint32_t Style = 0;
  std::string Tag, Value, Anchor;
  std::vector<std::shared_ptr<NodeJSON>> Content;
  std::string HeadComment, LineComment, FootComment;
  int64_t Line = 0, Column = 0;
};

}  // namespace vorlane::types::detail

namespace vorlane::record {
template <>
struct Fields<types::detail::NodeJSON> {
  using N = types::detail::NodeJSON;
  static constexpr auto list = fields(
      field("Kind", &N::Kind), field("Style", &N::Style), field("Tag", &N::Tag), field("Value", &N::Value),
      field("Anchor", &N::Anchor), field("Content", &N::Content), field("HeadComment", &N::HeadComment),
      field("LineComment", &N::LineComment), field("FootComment", &N::FootComment), field("Line", &N::Line),
      field("Column", &N::Column));
};
}  // namespace vorlane::record

namespace vorlane::types {

using detail::NodeJSON;

namespace {

// How deep a raw node is read from or written to JSON.
constexpr int kMaxRawDepth = 1000;
// How many nodes a kept node may grow to when aliases to anchors outside it are copied in.
constexpr size_t kMaxKeptNodes = 1000000;

struct Copier {
  std::unordered_set<const yaml::Node*> inside;          // the nodes of the written subtree
  std::unordered_map<const yaml::Node*, yaml::Node*> copies;  // original -> copy, inside only
  std::vector<std::pair<const yaml::Node*, yaml::Node*>> aliases;  // aliases to retarget
  std::unordered_set<const yaml::Node*> expanding;  // outside targets being copied in
  size_t made = 0;
  Error err;

  void collect(const yaml::Node& n) {
    std::vector<const yaml::Node*> stack{&n};
    while (!stack.empty()) {
      const yaml::Node* at = stack.back();
      stack.pop_back();
      if (!inside.insert(at).second) continue;
      for (const auto& c : at->content) stack.push_back(c.get());
    }
  }

  yaml::NodePtr copy(const yaml::Node& n, bool isInside) {
    if (++made > kMaxKeptNodes && !err) {
      err = Errorf("yaml: a kept node expands to more than %d nodes through its aliases", kMaxKeptNodes);
    }
    if (err) return std::make_shared<yaml::Node>();
    if (n.kind == yaml::Kind::kAlias && n.alias != nullptr && !inside.contains(n.alias)) {
      // An anchor elsewhere in the document: what it names, copied in place of the alias.
      if (!expanding.insert(n.alias).second) {
        err = Errorf("yaml: anchor '%s' value contains itself", n.value);
        return std::make_shared<yaml::Node>();
      }
      yaml::NodePtr out = copy(*n.alias, false);
      expanding.erase(n.alias);
      out->anchor.clear();
      out->line = n.line;
      out->column = n.column;
      return out;
    }
    auto out = std::make_shared<yaml::Node>();
    out->kind = n.kind;
    out->style = n.style;
    out->tag = n.tag;
    out->value = n.value;
    out->anchor = n.anchor;
    out->headComment = n.headComment;
    out->lineComment = n.lineComment;
    out->footComment = n.footComment;
    out->line = n.line;
    out->column = n.column;
    if (isInside) copies.emplace(&n, out.get());
    if (n.kind == yaml::Kind::kAlias && n.alias != nullptr) aliases.emplace_back(n.alias, out.get());
    out->content.reserve(n.content.size());
    for (const auto& c : n.content) out->content.push_back(copy(*c, isInside));
    return out;
  }
};

void appendNodeJSON(std::string& out, const yaml::Node& n, std::vector<const yaml::Node*>& path, Error& err) {
  if (err) return;
  if (path.size() > size_t(kMaxRawDepth)) {
    err = New("json: a raw node nests too deep to be written");
    return;
  }
  for (const yaml::Node* p : path) {
    if (p == &n) {
      err = New("json: unsupported value: encountered a cycle via *yaml.Node");
      return;
    }
  }
  path.push_back(&n);
  out += Sprintf("{\"Kind\":%d,\"Style\":%d,\"Tag\":", uint32_t(n.kind), uint32_t(n.style));
  json::AppendString(out, n.tag, true);
  out += ",\"Value\":";
  json::AppendString(out, n.value, true);
  out += ",\"Anchor\":";
  json::AppendString(out, n.anchor, true);
  out += ",\"Alias\":";
  if (n.alias == nullptr) {
    out += "null";
  } else {
    appendNodeJSON(out, *n.alias, path, err);
  }
  out += ",\"Content\":";
  if (n.content.empty()) {
    out += "null";
  } else {
    out.push_back('[');
    for (size_t i = 0; i < n.content.size(); ++i) {
      if (i > 0) out.push_back(',');
      appendNodeJSON(out, *n.content[i], path, err);
    }
    out.push_back(']');
  }
  out += ",\"HeadComment\":";
  json::AppendString(out, n.headComment, true);
  out += ",\"LineComment\":";
  json::AppendString(out, n.lineComment, true);
  out += ",\"FootComment\":";
  json::AppendString(out, n.footComment, true);
  out += Sprintf(",\"Line\":%d,\"Column\":%d}", n.line, n.column);
  path.pop_back();
}

bool knownKind(uint32_t k) {
  return k == 0 || k == uint32_t(yaml::Kind::kDocument) || k == uint32_t(yaml::Kind::kSequence) ||
         k == uint32_t(yaml::Kind::kMapping) || k == uint32_t(yaml::Kind::kScalar) || k == uint32_t(yaml::Kind::kAlias);
}

Result<yaml::NodePtr> toNode(const NodeJSON& j, int depth) {
  if (depth > kMaxRawDepth) return std::unexpected(New("json: a raw node nests too deep to be read"));
  if (!knownKind(j.Kind)) return std::unexpected(Errorf("json: a raw node of unknown kind %d", j.Kind));
  auto n = std::make_shared<yaml::Node>();
  n->kind = yaml::Kind(j.Kind);
  n->style = yaml::Style(j.Style & 0x3f);
  n->tag = j.Tag;
  n->value = j.Value;
  n->anchor = j.Anchor;
  n->headComment = j.HeadComment;
  n->lineComment = j.LineComment;
  n->footComment = j.FootComment;
  n->line = int(j.Line);
  n->column = int(j.Column);
  for (const auto& c : j.Content) {
    if (!c) {
      n->content.push_back(std::make_shared<yaml::Node>());
      continue;
    }
    auto child = toNode(*c, depth + 1);
    if (!child) return child;
    n->content.push_back(std::move(*child));
  }
  return n;
}

}  // namespace

Result<yaml::NodePtr> KeepNode(const yaml::Node& n) {
  Copier c;
  c.collect(n);
  yaml::NodePtr out = c.copy(n, true);
  if (c.err) return std::unexpected(c.err);
  for (const auto& [target, alias] : c.aliases) {
    // An alias to the root names an anchor that holds itself; it keeps its name only, since the
    // root is copied into place by value and could not be pointed at.
    auto it = c.copies.find(target);
    alias->alias = it == c.copies.end() || target == &n ? nullptr : it->second;
  }
  return out;
}

Error RawNodeCodec::UnmarshalYAML(const yaml::Node& n, yaml::Node& out) {
  auto kept = KeepNode(n);
  if (!kept) return kept.error();
  out = **kept;
  return nullptr;
}

Result<yaml::NodePtr> RawNodeCodec::MarshalYAML(const yaml::Node& v) {
  return std::make_shared<yaml::Node>(v);
}

Result<std::string> RawNodeCodec::MarshalJSON(const yaml::Node& v) {
  std::string out;
  std::vector<const yaml::Node*> path;
  Error err;
  appendNodeJSON(out, v, path, err);
  if (err) return std::unexpected(err);
  return out;
}

Error RawNodeCodec::UnmarshalJSON(std::string_view text, yaml::Node& out) {
  NodeJSON j;
  if (Error err = record::UnmarshalJSON(text, j)) return err;
  auto n = toNode(j, 0);
  if (!n) return n.error();
  out = **n;
  return nullptr;
}

}  // namespace vorlane::types

