// Values: the predeclared types, building and reading.

#include "platform/template/value.h"

#include "platform/base/fmt.h"
#include "platform/template/func.h"
#include "platform/template/print.h"

namespace vorlane::tmpl {

Value Container::At(const void*, size_t) const { return Value(); }
bool Container::Find(const void*, std::string_view, Value*) const { return false; }
void Container::SortedKeys(const void*, std::vector<std::string_view>&) const {}

namespace {

class OwnedList final : public Container {
 public:
  size_t Len(const void* data) const override {
    return data == nullptr ? 0 : static_cast<const ListObject*>(data)->items.size();
  }
  Value At(const void* data, size_t i) const override { return static_cast<const ListObject*>(data)->items[i]; }
};

class OwnedMap final : public Container {
 public:
  size_t Len(const void* data) const override {
    return data == nullptr ? 0 : static_cast<const MapObject*>(data)->entries.size();
  }
  bool Find(const void* data, std::string_view key, Value* out) const override {
    if (data == nullptr) return false;
    const auto& m = static_cast<const MapObject*>(data)->entries;
    auto it = m.find(key);
    if (it == m.end()) return false;
    *out = it->second;
    return true;
  }
  void SortedKeys(const void* data, std::vector<std::string_view>& out) const override {
    if (data == nullptr) return;
    for (const auto& [k, v] : static_cast<const MapObject*>(data)->entries) out.push_back(k);
  }
};

const OwnedList kOwnedList;
const OwnedMap kOwnedMap;

}  // namespace

namespace types {
const Type Interface{.kind = Kind::kInterface, .name = "interface {}"};
const Type ReflectValue{.kind = Kind::kInterface, .name = "reflect.Value", .reflectValue = true};
const Type Bool{.kind = Kind::kBool, .name = "bool"};
const Type Int{.kind = Kind::kInt, .name = "int"};
const Type Int8{.kind = Kind::kInt, .name = "int8", .bits = 8};
const Type Int16{.kind = Kind::kInt, .name = "int16", .bits = 16};
const Type Int32{.kind = Kind::kInt, .name = "int32", .bits = 32};
const Type Int64{.kind = Kind::kInt, .name = "int64"};
const Type Uint{.kind = Kind::kUint, .name = "uint"};
const Type Uint8{.kind = Kind::kUint, .name = "uint8", .bits = 8};
const Type Uint16{.kind = Kind::kUint, .name = "uint16", .bits = 16};
const Type Uint32{.kind = Kind::kUint, .name = "uint32", .bits = 32};
const Type Uint64{.kind = Kind::kUint, .name = "uint64"};
const Type Uintptr{.kind = Kind::kUint, .name = "uintptr"};
const Type Float32{.kind = Kind::kFloat, .name = "float32", .bits = 32};
const Type Float64{.kind = Kind::kFloat, .name = "float64"};
const Type String{.kind = Kind::kString, .name = "string"};
const Type List{.kind = Kind::kList, .name = "[]interface {}", .elem = &Interface, .container = &kOwnedList};
const Type StringList{.kind = Kind::kList, .name = "[]string", .elem = &String, .container = &kOwnedList};
const Type Map{.kind = Kind::kMap, .name = "map[string]interface {}", .elem = &Interface, .container = &kOwnedMap};
const Type StringMap{.kind = Kind::kMap, .name = "map[string]string", .elem = &String, .container = &kOwnedMap};
}  // namespace types

Value Value::Nil(const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.p = nullptr;
  return v;
}

Value Value::Bool(bool b, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.b = b;
  return v;
}

Value Value::Int(int64_t i, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.i = i;
  return v;
}

Value Value::Uint(uint64_t u, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.u = u;
  return v;
}

Value Value::Float(double f, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.f = f;
  return v;
}

Value Value::String(std::string s, const Type* type) {
  Value v;
  v.type_ = type;
  if (s.empty()) {
    v.u_.s = {"", 0};
    return v;
  }
  auto owned = std::make_shared<const std::string>(std::move(s));
  v.u_.s = {owned->data(), owned->size()};
  v.own_ = std::move(owned);
  return v;
}

Value Value::StringView(std::string_view s, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.s = {s.data(), s.size()};
  return v;
}

Value Value::List(std::vector<Value> items, const Type* type) {
  auto list = std::make_shared<ListObject>();
  list->items = std::move(items);
  return List(std::move(list), type);
}

Value Value::List(std::shared_ptr<ListObject> list, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.p = list.get();
  v.own_ = std::move(list);
  return v;
}

Value Value::Map(std::shared_ptr<MapObject> map, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.p = map.get();
  v.own_ = std::move(map);
  return v;
}

Value Value::Map(std::map<std::string, Value, std::less<>> entries, const Type* type) {
  auto map = std::make_shared<MapObject>();
  map->entries = std::move(entries);
  return Map(std::move(map), type);
}

Value Value::View(const void* data, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.p = data;
  return v;
}

Value Value::FromFunc(std::shared_ptr<const Func> f, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.p = f.get();
  v.own_ = std::move(f);
  return v;
}

Value Value::FromObject(std::shared_ptr<const Object> obj, const Type* type) {
  Value v;
  v.type_ = type;
  v.u_.p = obj.get();
  v.own_ = std::move(obj);
  return v;
}

bool Value::IsNil() const {
  switch (kind()) {
    case Kind::kInterface:
    case Kind::kList:
    case Kind::kMap:
    case Kind::kFunc:
      return u_.p == nullptr;
    default:
      return false;
  }
}

std::string_view Value::TypeName() const {
  if (type_ == nullptr) return {};
  if (type_->kind == Kind::kInterface) return "<nil>";
  return type_->name;
}

size_t Value::Len() const {
  switch (kind()) {
    case Kind::kString:
      return u_.s.n;
    case Kind::kList:
    case Kind::kMap:
      return u_.p == nullptr ? 0 : type_->container->Len(u_.p);
    default:
      return 0;
  }
}

namespace {
bool interfaceItems(const Type* t) { return t->elem == nullptr || t->elem->kind == Kind::kInterface; }
}  // namespace

Value Value::At(size_t i) const {
  Value v = type_->container->At(u_.p, i);
  v.boxed_ = interfaceItems(type_);
  return v;
}

bool Value::Find(std::string_view key, Value* out) const {
  if (u_.p == nullptr) return false;
  if (!type_->container->Find(u_.p, key, out)) return false;
  out->boxed_ = interfaceItems(type_);
  return true;
}

std::vector<std::string_view> Value::SortedKeys() const {
  std::vector<std::string_view> out;
  if (kind() == Kind::kMap && u_.p != nullptr) type_->container->SortedKeys(u_.p, out);
  return out;
}

ListObject* Value::MutableList() const {
  if (kind() != Kind::kList || type_->container != &kOwnedList || own_ == nullptr) return nullptr;
  return const_cast<ListObject*>(static_cast<const ListObject*>(u_.p));
}

MapObject* Value::MutableMap() const {
  if (kind() != Kind::kMap || type_->container != &kOwnedMap || own_ == nullptr) return nullptr;
  return const_cast<MapObject*>(static_cast<const MapObject*>(u_.p));
}

const Func* Value::AsFunc() const { return kind() == Kind::kFunc ? static_cast<const Func*>(u_.p) : nullptr; }

const Object* Value::AsObject() const {
  return kind() == Kind::kOpaque ? static_cast<const Object*>(u_.p) : nullptr;
}

std::string Value::ToString() const {
  if (!IsValid()) return "<no value>";
  return Sprint(std::span<const Value>(this, 1));
}

Func MakeFunc(std::initializer_list<const Type*> params, const Type* result, Func::Body body, bool returnsError) {
  Func f;
  f.params = params;
  f.result = result;
  f.returnsError = returnsError;
  f.body = std::move(body);
  return f;
}

Func MakeVariadicFunc(std::initializer_list<const Type*> params, const Type* result, Func::Body body,
                      bool returnsError) {
  Func f = MakeFunc(params, result, std::move(body), returnsError);
  f.variadic = true;
  return f;
}

Func& SetSized(Func& f, Func::SizedBody sized) {
  f.body = [sized](std::span<const Value> args) { return sized(args, Func::Room{}); };
  f.sized = std::move(sized);
  return f;
}

Error CheckRoom(size_t n, size_t room, size_t limit) {
  if (n <= room) return nullptr;
  return New(vorlane::Sprintf("result too large: values built exceed the limit of %d bytes", limit));
}

}  // namespace vorlane::tmpl
