// Free-form values seen by the template engine: containers read in place, keys sorted on demand.

#include "pkg/types/template_view.h"

#include <algorithm>

#include "platform/base/fmt.h"

namespace vorlane::types {

namespace {

class ListView final : public tmpl::Container {
 public:
  size_t Len(const void* data) const override { return static_cast<const List*>(data)->size(); }
  tmpl::Value At(const void* data, size_t i) const override {
    return TemplateValue((*static_cast<const List*>(data))[i]);
  }
};

class OrderedView final : public tmpl::Container {
 public:
  size_t Len(const void* data) const override { return static_cast<const OrderedMap<Any>*>(data)->Len(); }
  bool Find(const void* data, std::string_view key, tmpl::Value* out) const override {
    const Any* v = static_cast<const OrderedMap<Any>*>(data)->Find(key);
    if (v == nullptr) return false;
    *out = TemplateValue(*v);
    return true;
  }
  void SortedKeys(const void* data, std::vector<std::string_view>& out) const override {
    const auto& keys = static_cast<const OrderedMap<Any>*>(data)->KeyList();
    out.assign(keys.begin(), keys.end());
    std::sort(out.begin(), out.end());
  }
};

class PlainView final : public tmpl::Container {
 public:
  size_t Len(const void* data) const override { return static_cast<const PlainMap*>(data)->size(); }
  bool Find(const void* data, std::string_view key, tmpl::Value* out) const override {
    const PlainMap& m = *static_cast<const PlainMap*>(data);
    auto it = m.find(std::string(key));
    if (it == m.end()) return false;
    *out = TemplateValue(it->second);
    return true;
  }
  void SortedKeys(const void* data, std::vector<std::string_view>& out) const override {
    for (const auto& [k, v] : *static_cast<const PlainMap*>(data)) out.push_back(k);
  }
};

const ListView kListView;
const OrderedView kOrderedView;
const PlainView kPlainView;

const tmpl::Type kListType{.kind = tmpl::Kind::kList, .name = "[]interface {}", .elem = &tmpl::types::Interface,
                           .container = &kListView};
const tmpl::Type kOrderedType{.kind = tmpl::Kind::kMap, .name = "map[string]interface {}",
                              .elem = &tmpl::types::Interface, .container = &kOrderedView};
const tmpl::Type kPlainType{.kind = tmpl::Kind::kMap, .name = "map[string]interface {}",
                            .elem = &tmpl::types::Interface, .container = &kPlainView};

std::string timeText(const tmpl::Value& self) {
  return TimestampText(*static_cast<const Timestamp*>(self.Data()));
}

}  // namespace

const tmpl::Type kTemplateNumberText{.kind = tmpl::Kind::kString, .name = "json.Number"};
const tmpl::Type kTemplateTime{.kind = tmpl::Kind::kOpaque, .name = "time.Time", .stringer = &timeText};

std::string TimestampText(const Timestamp& t) {
  std::string out = Sprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  if (t.nanosecond != 0) {
    std::string frac = Sprintf("%09d", t.nanosecond);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  int off = t.offsetSeconds;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::string zone = Sprintf("%c%02d%02d", sign, off / 3600, off / 60 % 60);
  out += " " + zone + " " + (t.offsetSeconds == 0 ? std::string("UTC") : zone);
  return out;
}

tmpl::Value TemplateValue(const Any& v) {
  switch (v.GetKind()) {
    case Any::Kind::kAbsent:
      return tmpl::Value::Nil();
    case Any::Kind::kBool:
      return tmpl::Value::Bool(*v.As<bool>());
    case Any::Kind::kInt:
      return tmpl::Value::Int(*v.As<int64_t>());
    case Any::Kind::kUint:
      return tmpl::Value::Uint(*v.As<uint64_t>());
    case Any::Kind::kFloat:
      return tmpl::Value::Float(*v.As<double>());
    case Any::Kind::kText:
      return tmpl::Value::StringView(*v.As<std::string>());
    case Any::Kind::kTime:
      return tmpl::Value::View(v.As<Timestamp>(), &kTemplateTime);
    case Any::Kind::kNumberText:
      return tmpl::Value::StringView(v.As<NumberText>()->Text, &kTemplateNumberText);
    case Any::Kind::kList:
      return TemplateValue(*v.As<List>());
    case Any::Kind::kMap: {
      const MapRef& m = *v.As<MapRef>();
      return tmpl::Value::View(m.get(), &kOrderedType);  // an absent reference is a nil map
    }
    case Any::Kind::kPlainMap:
      return TemplateValue(*v.As<PlainMap>());
  }
  return tmpl::Value();
}

tmpl::Value TemplateValue(const OrderedMap<Any>& m) { return tmpl::Value::View(&m, &kOrderedType); }
tmpl::Value TemplateValue(const PlainMap& m) { return tmpl::Value::View(&m, &kPlainType); }
tmpl::Value TemplateValue(const List& l) { return tmpl::Value::View(&l, &kListType); }

}  // namespace vorlane::types
