#include "platform/record/repeatedkeys.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/record/yaml.h"

namespace vorlane::record {

namespace {

struct keyIdentity {
  yaml::Kind kind;
  std::string_view text;
  bool operator==(const keyIdentity&) const = default;
};

struct keyIdentityHash {
  size_t operator()(const keyIdentity& k) const {
    return std::hash<std::string_view>()(k.text) ^ (static_cast<size_t>(k.kind) * 0x9e3779b97f4a7c15ULL);
  }
};

}  // namespace

std::vector<RepeatedKey> RepeatedKeys(const yaml::Node& n) {
  std::vector<RepeatedKey> out;
  if (n.kind != yaml::Kind::kMapping) return out;
  const size_t pairs = n.content.size() / 2;
  const auto keyAt = [&n](size_t i) -> const yaml::Node& { return *n.content[2 * i]; };
  if (pairs <= 16) {
    // A small mapping, as most are, is compared key by key without building an index.
    for (size_t i = 0; i < pairs; ++i) {
      for (size_t j = i + 1; j < pairs; ++j) {
        if (keyAt(i).kind == keyAt(j).kind && keyAt(i).value == keyAt(j).value) out.push_back({&keyAt(i), &keyAt(j)});
      }
    }
    return out;
  }
  // Each key's pair numbers, grouped by identity; a mapping without repeats costs this one pass.
  std::unordered_map<keyIdentity, std::vector<size_t>, keyIdentityHash> groups;
  groups.reserve(pairs);
  bool any = false;
  for (size_t i = 0; i < pairs; ++i) {
    auto& g = groups[keyIdentity{keyAt(i).kind, keyAt(i).value}];
    g.push_back(i);
    any = any || g.size() > 1;
  }
  if (!any) return out;
  for (size_t i = 0; i < pairs; ++i) {
    for (size_t j : groups[keyIdentity{keyAt(i).kind, keyAt(i).value}]) {
      if (j > i) out.push_back({&keyAt(i), &keyAt(j)});
    }
  }
  return out;
}

std::string RepeatedKeyText(const RepeatedKey& key) {
  return Sprintf("mapping key %s already defined at line %d", strconv::Quote(key.again->value), key.first->line);
}

std::string RepeatedKeyLine(const RepeatedKey& key) {
  return Sprintf("line %d: %s", key.again->line, RepeatedKeyText(key));
}

std::vector<RepeatedKey> RepeatedKeysIn(const yaml::Node& root) {
  std::vector<RepeatedKey> out;
  // Depth first, children in reverse onto the stack so that mappings come in document order.
  std::vector<const yaml::Node*> stack{&root};
  while (!stack.empty()) {
    const yaml::Node* n = stack.back();
    stack.pop_back();
    for (const RepeatedKey& k : RepeatedKeys(*n)) {
      if (k.again->kind != yaml::Kind::kMapping && k.again->kind != yaml::Kind::kSequence) out.push_back(k);
    }
    for (auto it = n->content.rbegin(); it != n->content.rend(); ++it) {
      if (*it != nullptr) stack.push_back(it->get());
    }
  }
  return out;
}

Error RefuseRepeatedKeys(const yaml::Node& root) {
  std::vector<std::string> lines;
  for (const RepeatedKey& k : RepeatedKeysIn(root)) lines.push_back(RepeatedKeyLine(k));
  if (lines.empty()) return nullptr;
  return Error::Make<YAMLTypeError>(std::move(lines));
}

}  // namespace vorlane::record
