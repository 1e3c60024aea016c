#include "platform/yaml/node.h"

#include <atomic>
#include <utility>

#include "platform/yaml/resolve.h"

namespace vorlane::yaml {

uint64_t Node::nextId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Node::Node(const Node& other)
    : kind(other.kind),
      style(other.style),
      tag(other.tag),
      value(other.value),
      anchor(other.anchor),
      alias(other.alias),
      content(other.content),
      headComment(other.headComment),
      lineComment(other.lineComment),
      footComment(other.footComment),
      line(other.line),
      column(other.column),
      id_(nextId()) {}

Node& Node::operator=(const Node& other) {
  if (this == &other) return *this;
  kind = other.kind;
  style = other.style;
  tag = other.tag;
  value = other.value;
  anchor = other.anchor;
  alias = other.alias;
  content = other.content;
  headComment = other.headComment;
  lineComment = other.lineComment;
  footComment = other.footComment;
  line = other.line;
  column = other.column;
  return *this;
}

void Node::OnRelease(std::function<void()> hook) {
  if (!releaseHooks_) releaseHooks_ = std::make_unique<std::vector<std::function<void()>>>();
  releaseHooks_->push_back(std::move(hook));
}

void Node::runReleaseHooks() {
  if (!releaseHooks_) return;
  std::unique_ptr<std::vector<std::function<void()>>> hooks = std::move(releaseHooks_);
  for (auto& hook : *hooks) hook();
}

Node::~Node() {
  runReleaseHooks();
  // Release the subtree without recursion: a deep tree must not overflow the stack. Children
  // whose last handle is ours are emptied here first, so their own destructors find nothing to do.
  if (content.empty()) return;
  std::vector<NodePtr> pending = std::move(content);
  content.clear();
  while (!pending.empty()) {
    NodePtr child = std::move(pending.back());
    pending.pop_back();
    if (child && child.use_count() == 1) {
      for (NodePtr& grandchild : child->content) pending.push_back(std::move(grandchild));
      child->content.clear();
    }
  }
}

bool Node::IsZero() const {
  return kind == Kind::kZero && style == Style::kNone && tag.empty() && value.empty() && anchor.empty() &&
         alias == nullptr && content.empty() && headComment.empty() && lineComment.empty() &&
         footComment.empty() && line == 0 && column == 0;
}

bool Node::IndicatedString() const {
  if (kind != Kind::kScalar) return false;
  if (ShortTagOf(tag) == kStrTag) return true;
  return (tag.empty() || tag == "!") &&
         Has(style, Style::kSingleQuoted | Style::kDoubleQuoted | Style::kLiteral | Style::kFolded);
}

std::string Node::ShortTag() const {
  if (IndicatedString()) return std::string(kStrTag);
  if (tag.empty() || tag == "!") {
    switch (kind) {
      case Kind::kMapping: return std::string(kMapTag);
      case Kind::kSequence: return std::string(kSeqTag);
      case Kind::kAlias: {
        // Follow alias chains without recursion.
        const Node* target = alias;
        for (int hops = 0; target != nullptr && target->kind == Kind::kAlias && hops < 10000; hops++) {
          target = target->alias;
        }
        if (target != nullptr && target->kind != Kind::kAlias) return target->ShortTag();
        return "";
      }
      case Kind::kScalar: return ResolveTag(value);
      case Kind::kZero:
        if (IsZero()) return std::string(kNullTag);
        return "";
      default: return "";
    }
  }
  return ShortTagOf(tag);
}

std::string Node::LongTag() const { return LongTagOf(ShortTag()); }

}  // namespace vorlane::yaml
