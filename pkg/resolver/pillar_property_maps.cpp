#include "pkg/resolver/pillar_property_maps.h"

#include <algorithm>

namespace vorlane::resolver {

namespace {

std::vector<std::string> pillarPointerTokens(std::string_view pointer, bool& ok) {
  ok = false;
  if (pointer.empty() || pointer.front() != '#') return {};
  if (pointer.size() == 1) {
    ok = true;
    return {};
  }
  if (pointer.substr(0, 2) != "#/") return {};
  std::vector<std::string> tokens;
  std::string_view rest = pointer.substr(2);
  while (true) {
    size_t slash = rest.find('/');
    std::string token(rest.substr(0, slash));
    // "~1" first, then "~0": "~01" names "~1".
    for (size_t at = token.find("~1"); at != std::string::npos; at = token.find("~1", at + 1)) {
      token.replace(at, 2, "/");
    }
    for (size_t at = token.find("~0"); at != std::string::npos; at = token.find("~0", at + 1)) {
      token.replace(at, 2, "~");
    }
    tokens.push_back(std::move(token));
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  ok = true;
  return tokens;
}

}  // namespace

const types::PlainMap* schemaMember(const types::PlainMap& node, std::string_view key) {
  auto it = node.find(std::string(key));
  if (it == node.end()) return nullptr;
  return it->second.As<types::PlainMap>();
}

const types::PlainMap* resolvePointer(std::string_view pointer, const SchemaScope& scope) {
  bool ok = false;
  std::vector<std::string> tokens = pillarPointerTokens(pointer, ok);
  if (!ok) return nullptr;
  for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
    const types::PlainMap* at = *it;
    for (const std::string& token : tokens) {
      if (at == nullptr) break;
      at = schemaMember(*at, token);
    }
    if (at != nullptr) return at;
  }
  return nullptr;
}

std::vector<PillarPropertyMap> pillarPropertyMaps(const types::PlainMap& pillar, const SchemaScope& scope) {
  std::vector<PillarPropertyMap> out;
  SchemaScope stack = scope;
  std::vector<std::string> followed;
  const types::PlainMap* node = &pillar;
  stack.push_back(node);
  while (true) {
    if (const types::PlainMap* properties = schemaMember(*node, "properties")) {
      out.push_back(PillarPropertyMap{properties, stack, followed});
    }
    auto ref = node->find("$ref");
    if (ref == node->end()) break;
    const std::string* pointer = ref->second.As<std::string>();
    if (pointer == nullptr) break;
    if (std::find(followed.begin(), followed.end(), *pointer) != followed.end()) break;
    const types::PlainMap* target = resolvePointer(*pointer, stack);
    if (target == nullptr) break;
    followed.push_back(*pointer);
    stack.push_back(target);
    node = target;
  }
  return out;
}

}  // namespace vorlane::resolver
