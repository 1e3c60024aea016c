#include "pkg/anchorcycle/anchorcycle.h"

#include <unordered_set>
#include <vector>

namespace vorlane::anchorcycle {

namespace {

// A node whose walk is in progress; next is -1 until its alias target has been walked, then the
// index of the next child.
struct frame {
  const yaml::Node* node;
  long next;
};

std::string nameOf(const yaml::Node& n) { return n.anchor.empty() ? n.value : n.anchor; }

}  // namespace

std::optional<std::string> Find(const yaml::Node* root) {
  // Nodes are told apart by identity, never by content. An explicit stack keeps hand-built
  // trees of any depth off the call stack.
  std::unordered_set<const yaml::Node*> onPath;
  std::unordered_set<const yaml::Node*> finished;
  std::vector<frame> stack;

  auto enter = [&](const yaml::Node* n) -> std::optional<std::string> {
    if (n == nullptr || finished.contains(n)) return std::nullopt;
    if (onPath.contains(n)) return nameOf(*n);
    onPath.insert(n);
    stack.push_back({n, -1});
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

}  // namespace vorlane::anchorcycle
