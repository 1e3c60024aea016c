#include "internal/nodeorigin/nodeorigin.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "internal/nodeorigin/nodeorigin_internal.h"

namespace vorlane::nodeorigin {

namespace {

// Keyed by the node's identity number, which is never handed to a later node: a node made in
// the memory of a released one never answers with the released node's document.
struct registry {
  std::shared_mutex mu;
  std::unordered_map<uint64_t, std::string> origins;  // guarded by mu
};

// Never destroyed: release hooks of nodes that outlive static destruction still find it.
registry& origins() {
  static registry* r = new registry;
  return *r;
}

void forget(uint64_t id) {
  registry& r = origins();
  std::unique_lock lock(r.mu);
  r.origins.erase(id);
}

std::optional<std::string> recorded(const yaml::Node& node) {
  registry& r = origins();
  std::shared_lock lock(r.mu);
  auto it = r.origins.find(node.Id());
  if (it == r.origins.end()) return std::nullopt;
  return it->second;
}

// Returns whether the node had no entry before.
bool put(const yaml::Node& node, std::string_view document) {
  registry& r = origins();
  std::unique_lock lock(r.mu);
  auto [it, added] = r.origins.try_emplace(node.Id(), document);
  if (!added) it->second = std::string(document);
  return added;
}

}  // namespace

void Record(yaml::Node* node, std::string_view document) {
  std::vector<yaml::Node*> pending;
  if (node != nullptr) pending.push_back(node);
  while (!pending.empty()) {
    yaml::Node* n = pending.back();
    pending.pop_back();
    if (put(*n, document)) {
      const uint64_t id = n->Id();
      n->OnRelease([id] { forget(id); });
    }
    // Children in document order: pushed last to first.
    for (auto it = n->content.rbegin(); it != n->content.rend(); ++it) {
      if (*it) pending.push_back(it->get());
    }
  }
}

std::optional<std::string> Document(const yaml::Node* node) {
  if (node == nullptr) return std::nullopt;
  if (auto own = recorded(*node)) return own;
  if (node->kind == yaml::Kind::kMapping && !node->content.empty() && node->content.front()) {
    return recorded(*node->content.front());
  }
  return std::nullopt;
}

size_t entryCount() {
  registry& r = origins();
  std::shared_lock lock(r.mu);
  return r.origins.size();
}

}  // namespace vorlane::nodeorigin
