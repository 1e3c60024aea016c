#pragma once

// Test support: the functions the oracle declares with "testfuncs" (tools/oracles/template), with
// the same Go signatures.

#include <string>

#include "platform/base/strings.h"
#include "platform/template/func.h"
#include "platform/template/print.h"

namespace vorlane::tmpl::testfuncs {

inline std::string sprint(std::initializer_list<Value> vs) { return Sprint(std::span<const Value>(vs.begin(), vs.size())); }

inline const Type kAdderType{.kind = Kind::kFunc, .name = "func(int64, int64) int64"};

inline FuncMap Funcs() {
  FuncMap m;
  m["upper"] = Bind([](std::string_view s) { return strings::ToUpper(s); });
  m["repeat"] = Bind([](Int n, std::string_view s) { return strings::Repeat(s, n); });
  m["add64"] = Bind([](int64_t a, int64_t b) { return a + b; });
  m["half"] = Bind([](double f) { return f / 2; });
  m["fails"] = Bind([](std::string_view s) -> Result<std::string> {
    if (s == "bad") return std::unexpected(New("bad input"));
    return std::string(s);
  });
  m["joins"] = Bind([](std::vector<std::string> l) { return strings::Join(l, ","); });
  m["split"] = Bind([](std::string_view s) {
    std::vector<std::string> out;
    for (std::string_view p : strings::Split(s, ",")) out.emplace_back(p);
    return out;
  });
  m["count"] = Bind([](ListArg l) { return Int(static_cast<int64_t>(l.v.Len())); });
  m["size"] = Bind([](MapArg mm) { return Int(static_cast<int64_t>(mm.v.Len())); });
  m["join"] = Bind([](std::string_view sep, Variadic<Int> xs) {
    std::string out;
    for (size_t i = 0; i < xs.size(); ++i) {
      if (i > 0) out += sep;
      out += std::to_string(xs[i].v);
    }
    return out;
  });
  m["flip"] = Bind([](bool b) { return !b; });
  m["inc8"] = Bind([](uint8_t u) { return static_cast<uint8_t>(u + 1); });
  m["list"] = Bind([](Variadic<Value> xs) { return std::vector<Value>(xs.values().begin(), xs.values().end()); });
  m["nilany"] = Bind([]() { return Value::Nil(); });
  m["index"] = Bind([](Value x, Int i) {
    return sprint({Value::StringView("custom "), x, Value::StringView(" "), Value::Int(i.v)});
  });
  m["and"] = Bind([](Value a, Value b) { return sprint({Value::StringView("myand "), a, Value::StringView(" "), b}); });
  m["typeof"] = Bind([](Value v) {
    const Value one[] = {v};
    return SprintfValues("%T", one);
  });
  m["kindof"] = Bind([](ReflectArg r) -> std::string {
    const Value& v = r.v;
    if (!v.IsValid()) return "invalid";
    if (v.Boxed() || v.kind() == Kind::kInterface) return "interface";
    switch (v.kind()) {
      case Kind::kList: return "slice";
      case Kind::kMap: return "map";
      case Kind::kFunc: return "func";
      case Kind::kOpaque: return "struct";
      default: return std::string(v.type()->name);
    }
  });
  m["two"] = Bind([]() -> Result<Int> { return Int(2); });
  m["adder"] = Bind([]() {
    return Value::FromFunc(std::make_shared<const Func>(Bind([](int64_t a, int64_t b) { return a + b; })), &kAdderType);
  });
  m["dict"] = Bind([](Variadic<Value> kv) {
    std::map<std::string, Value, std::less<>> entries;
    for (size_t i = 0; i + 1 < kv.size(); i += 2) entries[sprint({kv[i]})] = kv[i + 1];
    return MapArg{Value::Map(std::move(entries))};
  });
  return m;
}

}  // namespace vorlane::tmpl::testfuncs
