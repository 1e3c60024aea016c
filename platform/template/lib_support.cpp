#include "platform/template/lib_support.h"

#include <cmath>
#include <limits>

#include "platform/base/strconv.h"

namespace vorlane::tmpl::lib {

namespace {

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

std::string sizedName(std::string_view base, const Value& v) {
  uint8_t bits = v.type()->bits;
  return std::string(base) + strconv::Itoa(bits);
}

// cast's trimZeroDecimal: "1.000" reads as "1", other texts stay.
std::string_view trimZeroDecimal(std::string_view s) {
  bool foundZero = false;
  for (size_t i = s.size(); i > 0; i--) {
    switch (s[i - 1]) {
      case '.':
        if (foundZero) return s.substr(0, i - 1);
        break;
      case '0':
        foundZero = true;
        break;
      default:
        return s;
    }
  }
  return s;
}

}  // namespace

std::string KindName(const Value& v) {
  switch (v.kind()) {
    case Kind::kInvalid:
    case Kind::kInterface:
      return "invalid";
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      if (oneOf(v.type()->name, {"int", "int8", "int16", "int32", "int64"})) return std::string(v.type()->name);
      return sizedName("int", v);
    case Kind::kUint:
      if (oneOf(v.type()->name, {"uint", "uint8", "uint16", "uint32", "uint64", "uintptr"})) {
        return std::string(v.type()->name);
      }
      return sizedName("uint", v);
    case Kind::kFloat:
      return sizedName("float", v);
    case Kind::kString:
      return "string";
    case Kind::kList:
      return "slice";
    case Kind::kMap:
      return "map";
    case Kind::kFunc:
      return "func";
    case Kind::kOpaque:
      return v.type()->name.starts_with("*") ? "ptr" : "struct";
  }
  return "invalid";
}

bool IsList(const Value& v) { return v.kind() == Kind::kList; }

bool Empty(const Value& v) {
  switch (v.kind()) {
    case Kind::kInvalid:
    case Kind::kInterface:
      return true;
    case Kind::kBool:
      return !v.AsBool();
    case Kind::kInt:
      return v.AsInt() == 0;
    case Kind::kUint:
      return v.AsUint() == 0;
    case Kind::kFloat:
      return v.AsFloat() == 0;
    case Kind::kString:
    case Kind::kList:
    case Kind::kMap:
      return v.Len() == 0;
    case Kind::kFunc:
      return v.IsNil();
    case Kind::kOpaque:
      return false;
  }
  return false;
}

bool DeepEqual(const Value& a, const Value& b) {
  bool av = a.IsValid() && a.kind() != Kind::kInterface;
  bool bv = b.IsValid() && b.kind() != Kind::kInterface;
  if (!av || !bv) return av == bv;
  if (a.type()->name != b.type()->name || a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::kBool:
      return a.AsBool() == b.AsBool();
    case Kind::kInt:
      return a.AsInt() == b.AsInt();
    case Kind::kUint:
      return a.AsUint() == b.AsUint();
    case Kind::kFloat:
      return a.AsFloat() == b.AsFloat();
    case Kind::kString:
      return a.AsString() == b.AsString();
    case Kind::kList: {
      if (a.IsNil() != b.IsNil()) return false;
      if (a.Len() != b.Len()) return false;
      if (a.Data() == b.Data()) return true;
      for (size_t i = 0; i < a.Len(); i++) {
        if (!DeepEqual(a.At(i), b.At(i))) return false;
      }
      return true;
    }
    case Kind::kMap: {
      if (a.IsNil() != b.IsNil()) return false;
      if (a.Len() != b.Len()) return false;
      if (a.Data() == b.Data()) return true;
      for (std::string_view k : a.SortedKeys()) {
        Value x, y;
        if (!a.Find(k, &x) || !b.Find(k, &y) || !DeepEqual(x, y)) return false;
      }
      return true;
    }
    case Kind::kFunc:
      return a.IsNil() && b.IsNil();
    default:
      return a.Data() == b.Data();
  }
}

int64_t FloatToInt64(double f) {
  // Go on amd64 converts with CVTTSD2SQ: NaN and out-of-range values give the lowest int64.
  if (std::isnan(f) || f >= 9223372036854775808.0 || f < -9223372036854775808.0) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(f);
}

int64_t ToInt64(const Value& v) {
  if (!v.IsValid()) return 0;
  std::string_view name = v.type()->name;
  switch (v.kind()) {
    case Kind::kInt:
      return oneOf(name, {"int", "int8", "int16", "int32", "int64"}) ? v.AsInt() : 0;
    case Kind::kUint:
      return oneOf(name, {"uint", "uint8", "uint16", "uint32", "uint64"}) ? static_cast<int64_t>(v.AsUint()) : 0;
    case Kind::kFloat:
      return oneOf(name, {"float32", "float64"}) ? FloatToInt64(v.AsFloat()) : 0;
    case Kind::kBool:
      return name == "bool" && v.AsBool() ? 1 : 0;
    case Kind::kString: {
      if (name != "string" && name != "json.Number") return 0;
      auto n = strconv::ParseInt(trimZeroDecimal(v.AsString()), 0, 0);
      return n ? *n : 0;
    }
    default:
      return 0;
  }
}

double ToFloat64(const Value& v) {
  if (!v.IsValid()) return 0;
  std::string_view name = v.type()->name;
  switch (v.kind()) {
    case Kind::kInt:
      return oneOf(name, {"int", "int8", "int16", "int32", "int64"}) ? static_cast<double>(v.AsInt()) : 0;
    case Kind::kUint:
      return oneOf(name, {"uint", "uint8", "uint16", "uint32", "uint64"}) ? static_cast<double>(v.AsUint()) : 0;
    case Kind::kFloat:
      return oneOf(name, {"float32", "float64"}) ? v.AsFloat() : 0;
    case Kind::kBool:
      return name == "bool" && v.AsBool() ? 1 : 0;
    case Kind::kString: {
      if (name != "string" && name != "json.Number") return 0;
      auto f = strconv::ParseFloat(v.AsString(), 64);
      return f ? *f : 0;
    }
    default:
      return 0;
  }
}

std::string Strval(const Value& v) {
  if (!v.IsValid()) return "<nil>";
  if (v.kind() == Kind::kString && v.type()->name == "string") return std::string(v.AsString());
  return v.ToString();
}

std::vector<Value> Items(const Value& list) {
  std::vector<Value> out;
  if (list.kind() != Kind::kList) return out;
  out.reserve(list.Len());
  for (size_t i = 0; i < list.Len(); i++) out.push_back(list.At(i));
  return out;
}

Value NewList(std::vector<Value> items) { return Value::List(std::move(items)); }
Value NilList() { return Value::Nil(&types::List); }
Value NewMap(std::map<std::string, Value, std::less<>> entries) { return Value::Map(std::move(entries)); }

std::map<std::string, Value, std::less<>> Entries(const Value& map) {
  std::map<std::string, Value, std::less<>> out;
  if (map.kind() != Kind::kMap) return out;
  for (std::string_view k : map.SortedKeys()) {
    Value v;
    if (map.Find(k, &v)) out.emplace(std::string(k), v);
  }
  return out;
}

Error NilDereference() { return New("runtime error: invalid memory address or nil pointer dereference"); }
Error Panic(std::string text) { return New(std::move(text)); }

Func Fn(std::initializer_list<const Type*> params, const Type* result, Func::Body body, bool returnsError) {
  return MakeFunc(params, result, std::move(body), returnsError);
}

Func VariadicFn(std::initializer_list<const Type*> params, const Type* result, Func::Body body, bool returnsError) {
  return MakeVariadicFunc(params, result, std::move(body), returnsError);
}

Func SizedFn(std::initializer_list<const Type*> params, const Type* result, Func::SizedBody body, bool returnsError) {
  Func f = MakeFunc(params, result, nullptr, returnsError);
  SetSized(f, std::move(body));
  return f;
}

Error Room(size_t n, Func::Room room) { return CheckRoom(n, room.left, room.limit); }

size_t SizeMul(size_t a, size_t b) {
  size_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<size_t>::max() : out;
}

size_t SizeAdd(size_t a, size_t b) {
  size_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<size_t>::max() : out;
}

}  // namespace vorlane::tmpl::lib
