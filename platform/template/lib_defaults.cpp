// Defaults, emptiness, flow control and type inspection.

#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

Result<Value> boolean(bool b) { return Value::Bool(b); }

// Go's %T: "<nil>" for a nil interface.
std::string typeOf(const Value& v) {
  if (!v.IsValid()) return "<nil>";
  return std::string(v.TypeName());
}
}  // namespace

void AddDefaultFuncs(FuncMap& m) {
  m["default"] = VariadicFn({kAny, kAny}, kAny, [](std::span<const Value> a) -> Result<Value> {
    if (a.size() < 2 || Empty(a[1])) return a[0];
    return a[1];
  });
  m["empty"] = Fn({kAny}, kBool, [](std::span<const Value> a) { return boolean(Empty(a[0])); });
  m["coalesce"] = VariadicFn({kAny}, kAny, [](std::span<const Value> a) -> Result<Value> {
    for (const Value& v : a) {
      if (!Empty(v)) return v;
    }
    return Value::Nil();
  });
  m["all"] = VariadicFn({kAny}, kBool, [](std::span<const Value> a) {
    for (const Value& v : a) {
      if (Empty(v)) return boolean(false);
    }
    return boolean(true);
  });
  m["any"] = VariadicFn({kAny}, kBool, [](std::span<const Value> a) {
    for (const Value& v : a) {
      if (!Empty(v)) return boolean(true);
    }
    return boolean(false);
  });
  m["ternary"] = Fn({kAny, kAny, kBool}, kAny, [](std::span<const Value> a) -> Result<Value> {
    return a[2].AsBool() ? a[0] : a[1];
  });
  m["fail"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    return std::unexpected(New(std::string(a[0].AsString())));
  }, true);
}

void AddReflectFuncs(FuncMap& m) {
  m["typeOf"] = Fn({kAny}, kStr, [](std::span<const Value> a) -> Result<Value> { return Value::String(typeOf(a[0])); });
  m["typeIs"] = Fn({kStr, kAny}, kBool, [](std::span<const Value> a) { return boolean(a[0].AsString() == typeOf(a[1])); });
  m["typeIsLike"] = Fn({kStr, kAny}, kBool, [](std::span<const Value> a) {
    std::string t = typeOf(a[1]);
    return boolean(a[0].AsString() == t || "*" + std::string(a[0].AsString()) == t);
  });
  m["kindOf"] = Fn({kAny}, kStr, [](std::span<const Value> a) -> Result<Value> { return Value::String(KindName(a[0])); });
  m["kindIs"] = Fn({kStr, kAny}, kBool, [](std::span<const Value> a) { return boolean(a[0].AsString() == KindName(a[1])); });
  m["deepEqual"] = Fn({kAny, kAny}, kBool, [](std::span<const Value> a) { return boolean(DeepEqual(a[0], a[1])); });
}

}  // namespace vorlane::tmpl::lib
