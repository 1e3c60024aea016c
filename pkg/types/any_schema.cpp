#include "pkg/types/any_schema.h"

#include "pkg/types/orderedmap.h"

namespace vorlane::types {

namespace detail {
std::string formatTimestamp(const Timestamp& t);
}

namespace {
const Any& of(const void* v) { return *static_cast<const Any*>(v); }
// Deeper trees are not walked for times; the evaluator refuses such depths anyway.
constexpr int kMaxTimeDepth = 1000;
}  // namespace

AnySchemaView::AnySchemaView(const Any& root) : root_(&root) { collectTimes(root, 0); }

void AnySchemaView::collectTimes(const Any& v, int depth) {
  if (depth > kMaxTimeDepth) return;
  if (const Timestamp* t = v.As<Timestamp>()) {
    times_[&v] = detail::formatTimestamp(*t);
  } else if (const List* l = v.As<List>()) {
    for (const Any& item : *l) collectTimes(item, depth + 1);
  } else if (const MapRef* m = v.As<MapRef>()) {
    if (*m) (*m)->All([&](const std::string&, const Any& item) {
      collectTimes(item, depth + 1);
      return true;
    });
  } else if (const PlainMap* p = v.As<PlainMap>()) {
    for (const auto& [k, item] : *p) collectTimes(item, depth + 1);
  }
}

jsonschema::Kind AnySchemaView::KindOf(const void* v) const {
  using K = jsonschema::Kind;
  switch (of(v).GetKind()) {
    case Any::Kind::kAbsent: return K::kNull;
    case Any::Kind::kBool: return K::kBool;
    case Any::Kind::kInt:
    case Any::Kind::kUint:
    case Any::Kind::kFloat:
    case Any::Kind::kNumberText: return K::kNumber;
    case Any::Kind::kText:
    case Any::Kind::kTime: return K::kString;
    case Any::Kind::kList: return K::kArray;
    case Any::Kind::kMap:
    case Any::Kind::kPlainMap: return K::kObject;
  }
  return K::kNull;
}

bool AnySchemaView::BoolOf(const void* v) const { return *of(v).As<bool>(); }

jsonschema::NumberRef AnySchemaView::NumberOf(const void* v) const {
  jsonschema::NumberRef n;
  const Any& a = of(v);
  if (const int64_t* i = a.As<int64_t>()) {
    n.form = jsonschema::NumberRef::Form::kInt;
    n.i = *i;
  } else if (const uint64_t* u = a.As<uint64_t>()) {
    n.form = jsonschema::NumberRef::Form::kUint;
    n.u = *u;
  } else if (const double* f = a.As<double>()) {
    n.form = jsonschema::NumberRef::Form::kFloat;
    n.f = *f;
  } else if (const NumberText* t = a.As<NumberText>()) {
    n.form = jsonschema::NumberRef::Form::kText;
    n.text = t->Text;
  }
  return n;
}

std::string_view AnySchemaView::StringOf(const void* v) const {
  if (const std::string* s = of(v).As<std::string>()) return *s;
  auto it = times_.find(static_cast<const Any*>(v));
  return it == times_.end() ? std::string_view() : std::string_view(it->second);
}

size_t AnySchemaView::SizeOf(const void* v) const {
  const Any& a = of(v);
  if (const List* l = a.As<List>()) return l->size();
  if (const MapRef* m = a.As<MapRef>()) return *m ? (*m)->Len() : 0;
  if (const PlainMap* p = a.As<PlainMap>()) return p->size();
  return 0;
}

const void* AnySchemaView::ItemOf(const void* v, size_t i) const { return &(*of(v).As<List>())[i]; }

void AnySchemaView::MembersOf(const void* v, void* state, MemberVisit visit) const {
  const Any& a = of(v);
  if (const MapRef* m = a.As<MapRef>()) {
    if (!*m) return;
    for (const std::string& k : (*m)->KeyList()) {
      const Any* item = (*m)->Find(k);
      if (item != nullptr && !visit(state, k, item)) return;
    }
  } else if (const PlainMap* p = a.As<PlainMap>()) {
    for (const auto& [k, item] : *p) {
      if (!visit(state, k, &item)) return;
    }
  }
}

const void* AnySchemaView::FindOf(const void* v, std::string_view key) const {
  const Any& a = of(v);
  if (const MapRef* m = a.As<MapRef>()) return *m ? (*m)->Find(key) : nullptr;
  if (const PlainMap* p = a.As<PlainMap>()) {
    auto it = p->find(std::string(key));
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

}  // namespace vorlane::types
