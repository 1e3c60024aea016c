#include "pkg/anchorcycle/anchorcycle.h"

#include <unordered_set>
#include <vector>

namespace vorlane::anchorcycle {

namespace {

// A node whose walk is in progress; next is -1 until its alias target has been walked, then the
// index of the next child. tracked says whether the node is in the path and finished sets.
struct frame {
  const yaml::Node* node;
  long next;
  bool tracked;
};

std::string nameOf(const yaml::Node& n) { return n.anchor.empty() ? n.value : n.anchor; }

// The walk in full: every node is kept in the sets.
std::optional<std::string> findEverywhere(const yaml::Node* root) {
  std::unordered_set<const yaml::Node*> onPath;
  std::unordered_set<const yaml::Node*> finished;
  std::vector<frame> stack;

  auto enter = [&](const yaml::Node* n) -> std::optional<std::string> {
    if (n == nullptr || finished.contains(n)) return std::nullopt;
    if (onPath.contains(n)) return nameOf(*n);
    onPath.insert(n);
    stack.push_back({n, -1, true});
    return std::nullopt;
  };

  if (auto found = enter(root)) return found;
  while (!stack.empty()) {
    frame& top = stack.back();
    const yaml::Node* next = nullptr;
    if (top.next < 0) {
      top.next = 0;
      next = top.node->alias;
    } else if (static_cast<size_t>(top.next) < top.node->content.size()) {
      next = top.node->content[top.next++].get();
    } else {
      onPath.erase(top.node);
      finished.insert(top.node);
      stack.pop_back();
      continue;
    }
    if (auto found = enter(next)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Find(const yaml::Node* root) {
  // A leaf cannot lead anywhere.
  if (root == nullptr || (root->alias == nullptr && root->content.empty())) return std::nullopt;

  // Only a node with two ways in can be reached again: one held by more than one handle, or one
  // an alias names. The parser names only anchored nodes, so the walk keeps the sets for those
  // (and the root) alone, and gives way to the walk in full when an alias names any other node.
  // Nodes are told apart by identity, never by content. An explicit stack keeps hand-built
  // trees of any depth off the call stack.
  std::unordered_set<const yaml::Node*> onPath;
  std::unordered_set<const yaml::Node*> finished;
  std::vector<frame> stack;
  bool full = false;

  auto enter = [&](const yaml::Node* n, bool tracked) -> std::optional<std::string> {
    if (n == nullptr) return std::nullopt;
    if (tracked) {
      if (finished.contains(n)) return std::nullopt;
      if (onPath.contains(n)) return nameOf(*n);
      onPath.insert(n);
    }
    stack.push_back({n, -1, tracked});
    return std::nullopt;
  };

  if (auto found = enter(root, true)) return found;
  while (!stack.empty()) {
    frame& top = stack.back();
    if (top.next < 0) {
      top.next = 0;
      const yaml::Node* target = top.node->alias;
      if (target == nullptr) continue;
      if (target->anchor.empty() && target != root) {
        full = true;
        break;
      }
      if (auto found = enter(target, true)) return found;
    } else if (static_cast<size_t>(top.next) < top.node->content.size()) {
      const yaml::NodePtr& child = top.node->content[top.next++];
      const bool tracked =
          child != nullptr && (child.get() == root || !child->anchor.empty() || child.use_count() > 1);
      if (auto found = enter(child.get(), tracked)) return found;
    } else {
      if (top.tracked) {
        onPath.erase(top.node);
        finished.insert(top.node);
      }
      stack.pop_back();
    }
  }
  if (full) return findEverywhere(root);
  return std::nullopt;
}

}  // namespace vorlane::anchorcycle
