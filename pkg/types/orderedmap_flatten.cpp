#include "pkg/types/orderedmap.h"

namespace vorlane::types {

Any unwrapForTemplate(const Any& v) {
  if (const MapRef* m = v.As<MapRef>()) {
    if (!*m) return Any();
    return Any((*m)->TemplateAlphabeticalMapDeep());
  }
  if (const List* l = v.As<List>()) {
    List out;
    out.reserve(l->size());
    for (const Any& e : *l) out.push_back(unwrapForTemplate(e));
    return Any(std::move(out));
  }
  return v;
}

void flattenLeavesWalk(std::string_view prefix, const OrderedMap<Any>& m, std::vector<FlatLeaf>& out) {
  for (const std::string& key : m.KeyList()) {
    std::string path = prefix.empty() ? key : std::string(prefix) + "." + key;
    const Any& v = *m.Find(key);
    const MapRef* sub = v.As<MapRef>();
    if (sub != nullptr && *sub && (*sub)->Len() > 0) {
      flattenLeavesWalk(path, **sub, out);
    } else {
      out.push_back(FlatLeaf{std::move(path), v});
    }
  }
}

std::vector<FlatLeaf> FlattenLeaves(const OrderedMap<Any>& m) {
  std::vector<FlatLeaf> out;
  flattenLeavesWalk("", m, out);
  return out;
}

void SetLeafAtPath(OrderedMap<Any>* m, std::string_view path, Any value) {
  if (m == nullptr) Fatal(kNilSetMessage);
  OrderedMap<Any>* at = m;
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', start)) {
    std::string_view seg = path.substr(start, dot - start);
    start = dot + 1;
    Any* held = at->Find(seg);
    MapRef* ref = held != nullptr ? held->As<MapRef>() : nullptr;
    if (ref == nullptr) {
      // Missing, or a value that is not a map: a new map takes its place (the key keeps its place).
      MapRef fresh = NewOrderedMap<Any>();
      at->Set(std::string(seg), Any(fresh));
      at = fresh.get();
    } else {
      if (!*ref) Fatal(kNilSetMessage);
      at = ref->get();
    }
  }
  at->Set(std::string(path.substr(start)), std::move(value));
}

}  // namespace vorlane::types
