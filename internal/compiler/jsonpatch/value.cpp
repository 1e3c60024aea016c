#include "internal/compiler/jsonpatch/value.h"

#include <cmath>
#include <memory>
#include <string>

namespace vorlane::compiler::jsonpatch {

using types::Any;
using types::List;
using types::MapRef;
using types::PlainMap;

Document* asOrderedMap(Any& v) {
  if (v.Is<PlainMap>()) v = deepCopy(v);
  MapRef* ref = v.As<MapRef>();
  if (ref == nullptr) return nullptr;
  if (*ref == nullptr) *ref = std::make_shared<Document>();
  return ref->get();
}

std::optional<gotmpl::ExactNumber> toRat(const Any& v) {
  switch (v.GetKind()) {
    case Any::Kind::kInt: return gotmpl::ExactNumber::OfInt(*v.As<int64_t>());
    case Any::Kind::kUint: return gotmpl::ExactNumber::OfUint(*v.As<uint64_t>());
    case Any::Kind::kFloat: return gotmpl::ExactNumber::OfFloat(*v.As<double>());
    case Any::Kind::kNumberText: return gotmpl::ExactNumber::OfDecimalText(v.As<types::NumberText>()->Text);
    default: return std::nullopt;
  }
}

namespace {

bool isObject(const Any& v) { return v.Is<MapRef>() || v.Is<PlainMap>(); }

size_t memberCount(const Any& v) {
  if (const MapRef* m = v.As<MapRef>()) return *m == nullptr ? 0 : (*m)->Len();
  return v.As<PlainMap>()->size();
}

const Any* member(const Any& v, const std::string& key) {
  if (const MapRef* m = v.As<MapRef>()) return *m == nullptr ? nullptr : (*m)->Find(key);
  const PlainMap& p = *v.As<PlainMap>();
  auto it = p.find(key);
  return it == p.end() ? nullptr : &it->second;
}

template <class F>
bool everyMember(const Any& v, F&& f) {
  if (const MapRef* m = v.As<MapRef>()) {
    if (*m == nullptr) return true;
    for (const std::string& k : (*m)->KeyList()) {
      if (!f(k, *(*m)->Find(k))) return false;
    }
    return true;
  }
  for (const auto& [k, x] : *v.As<PlainMap>()) {
    if (!f(k, x)) return false;
  }
  return true;
}

}  // namespace

bool deepEqual(const Any& a, const Any& b) {
  if (auto ra = toRat(a)) {
    auto rb = toRat(b);
    return rb && Compare(*ra, *rb) == 0;
  }
  if (toRat(b)) return false;
  if (isObject(a)) {
    if (!isObject(b) || memberCount(a) != memberCount(b)) return false;
    return everyMember(a, [&](const std::string& k, const Any& x) {
      const Any* y = member(b, k);
      return y != nullptr && deepEqual(x, *y);
    });
  }
  if (const List* la = a.As<List>()) {
    const List* lb = b.As<List>();
    if (lb == nullptr || la->size() != lb->size()) return false;
    for (size_t i = 0; i < la->size(); ++i) {
      if (!deepEqual((*la)[i], (*lb)[i])) return false;
    }
    return true;
  }
  if (a.GetKind() != b.GetKind()) return false;
  return a == b;
}

Any deepCopy(const Any& v) {
  if (isObject(v)) {
    auto m = std::make_shared<Document>();
    everyMember(v, [&](const std::string& k, const Any& x) {
      m->Set(k, deepCopy(x));
      return true;
    });
    return Any(std::move(m));
  }
  if (const List* l = v.As<List>()) {
    List out;
    out.reserve(l->size());
    for (const Any& x : *l) out.push_back(deepCopy(x));
    return Any(std::move(out));
  }
  return v;
}

}  // namespace vorlane::compiler::jsonpatch
