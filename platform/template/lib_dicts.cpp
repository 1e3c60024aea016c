// Maps: sprig's dictionary functions over map[string]interface {}. Go's maps are shared, so set
// and unset change the map they are given when the engine owns it; a map of the caller's data is
// read-only here, and they return a changed copy of it instead.

#include "platform/base/fmt.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

// The map itself when the engine owns it, else an owned copy.
Value ownedMap(const Value& m) {
  if (m.MutableMap() != nullptr) return m;
  return NewMap(Entries(m));
}

std::string typeText(const Value& v) {
  if (!v.IsValid() || v.kind() == Kind::kInterface) return "nil";
  return std::string(v.TypeName());
}

Result<Value> deepCopy(const Value& v) {
  switch (v.kind()) {
    case Kind::kList: {
      if (v.IsNil()) return v;
      std::vector<Value> items;
      for (const Value& item : Items(v)) {
        auto c = deepCopy(item);
        if (!c) return c;
        items.push_back(*c);
      }
      const Type* type = v.type()->container == types::List.container ? v.type() : &types::List;
      if (v.type()->name == "[]string") type = &types::StringList;
      return Value::List(std::move(items), type);
    }
    case Kind::kMap: {
      if (v.IsNil()) return v;
      std::map<std::string, Value, std::less<>> entries;
      for (auto& [k, item] : Entries(v)) {
        auto c = deepCopy(item);
        if (!c) return c;
        entries[k] = *c;
      }
      const Type* type = v.type()->container == types::Map.container ? v.type() : &types::Map;
      if (v.type()->name == "map[string]string") type = &types::StringMap;
      return Value::Map(std::move(entries), type);
    }
    default:
      return v;
  }
}

Result<Value> dig(const Value& dict, const Value& def, std::span<const Value> keys) {
  Value cur = dict;
  for (size_t i = 0; i < keys.size(); i++) {
    Value step;
    if (!cur.Find(keys[i].AsString(), &step)) return def;
    if (i + 1 == keys.size()) return step;
    if (step.kind() != Kind::kMap || step.type()->name != "map[string]interface {}") {
      return std::unexpected(Panic("interface conversion: interface {} is " + typeText(step) +
                                   ", not map[string]interface {}"));
    }
    cur = step;
  }
  return def;
}

// mergo's isEmptyValue of a map item.
bool mergoEmpty(const Value& v) {
  switch (v.kind()) {
    case Kind::kOpaque:
      return false;
    case Kind::kFunc:
      return v.IsNil();
    default:
      return Empty(v);
  }
}

// mergo.Merge (overwrite false) and mergo.MergeWithOverwrite of one map into another, as they
// treat map[string]interface {}: a missing or empty item takes the source's; maps merge into
// maps in place; with overwrite a non-empty item is replaced too, except by a map (which only
// merges into a map), and a nil source item replaces only with overwrite.
void mergeMaps(MapObject& dst, const Value& src, bool overwrite) {
  for (auto& [k, s] : Entries(src)) {
    auto it = dst.entries.find(k);
    const bool has = it != dst.entries.end();
    Value d = has ? it->second : Value();
    if (!s.IsValid() || s.kind() == Kind::kInterface) {
      if (overwrite) dst.entries[k] = Value::Nil();
      continue;
    }
    if (s.kind() == Kind::kMap) {
      if (has && d.kind() == Kind::kMap && !d.IsNil()) {
        Value nested = ownedMap(d);
        mergeMaps(*nested.MutableMap(), s, overwrite);
        dst.entries[k] = nested;
        d = nested;
      }
      if (has && !mergoEmpty(d)) continue;
      dst.entries[k] = s;
      continue;
    }
    if (s.kind() == Kind::kList) {
      if (has && !mergoEmpty(d)) {
        if (overwrite) dst.entries[k] = s;
        continue;
      }
      dst.entries[k] = s;
      continue;
    }
    if (overwrite || !has || mergoEmpty(d)) dst.entries[k] = s;
  }
}

Func mergeFunc(bool overwrite, bool returnsError) {
  return VariadicFn({kMap, kMap}, kAny, [overwrite](std::span<const Value> a) -> Result<Value> {
    Value dst = a[0];
    for (size_t i = 1; i < a.size(); i++) {
      if (dst.IsNil()) {
        if (a[i].IsNil()) continue;
        dst = NewMap();
      }
      dst = ownedMap(dst);
      mergeMaps(*dst.MutableMap(), a[i], overwrite);
    }
    return dst;
  }, returnsError);
}

}  // namespace

void AddDictFuncs(FuncMap& m) {
  m["merge"] = mergeFunc(false, false);
  m["mustMerge"] = mergeFunc(false, true);
  m["mergeOverwrite"] = mergeFunc(true, false);
  m["mustMergeOverwrite"] = mergeFunc(true, true);
  m["dict"] = VariadicFn({kAny}, kMap, [](std::span<const Value> a) -> Result<Value> {
    std::map<std::string, Value, std::less<>> d;
    for (size_t i = 0; i < a.size(); i += 2) {
      d[Strval(a[i])] = i + 1 < a.size() ? a[i + 1] : Value::String("");
    }
    return NewMap(std::move(d));
  });
  m["get"] = Fn({kMap, kStr}, kAny, [](std::span<const Value> a) -> Result<Value> {
    Value v;
    if (a[0].Find(a[1].AsString(), &v)) return v;
    return Value::String("");
  });
  m["set"] = Fn({kMap, kStr, kAny}, kMap, [](std::span<const Value> a) -> Result<Value> {
    if (a[0].IsNil()) return std::unexpected(Panic("assignment to entry in nil map"));
    Value d = ownedMap(a[0]);
    d.MutableMap()->entries[std::string(a[1].AsString())] = a[2];
    return d;
  });
  m["unset"] = Fn({kMap, kStr}, kMap, [](std::span<const Value> a) -> Result<Value> {
    if (a[0].IsNil()) return a[0];
    Value d = ownedMap(a[0]);
    auto& entries = d.MutableMap()->entries;
    if (auto it = entries.find(a[1].AsString()); it != entries.end()) entries.erase(it);
    return d;
  });
  m["hasKey"] = Fn({kMap, kStr}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    Value v;
    return Value::Bool(a[0].Find(a[1].AsString(), &v));
  });
  m["pluck"] = VariadicFn({kStr, kMap}, &types::List, [](std::span<const Value> a) -> Result<Value> {
    std::vector<Value> out;
    for (size_t i = 1; i < a.size(); i++) {
      Value v;
      if (a[i].Find(a[0].AsString(), &v)) out.push_back(v);
    }
    return NewList(std::move(out));
  });
  m["keys"] = VariadicFn({kMap}, &types::StringList, [](std::span<const Value> a) -> Result<Value> {
    // Go's map order is random; the keys of each map come here in sorted order.
    std::vector<Value> out;
    for (const Value& d : a) {
      for (std::string_view k : d.SortedKeys()) out.push_back(Value::String(std::string(k)));
    }
    return Value::List(std::move(out), &types::StringList);
  });
  m["values"] = Fn({kMap}, &types::List, [](std::span<const Value> a) -> Result<Value> {
    std::vector<Value> out;
    for (auto& [k, v] : Entries(a[0])) out.push_back(v);
    return NewList(std::move(out));
  });
  m["pick"] = VariadicFn({kMap, kStr}, kMap, [](std::span<const Value> a) -> Result<Value> {
    std::map<std::string, Value, std::less<>> out;
    for (size_t i = 1; i < a.size(); i++) {
      Value v;
      if (a[0].Find(a[i].AsString(), &v)) out[std::string(a[i].AsString())] = v;
    }
    return NewMap(std::move(out));
  });
  m["omit"] = VariadicFn({kMap, kStr}, kMap, [](std::span<const Value> a) -> Result<Value> {
    std::map<std::string, Value, std::less<>> out = Entries(a[0]);
    for (size_t i = 1; i < a.size(); i++) {
      if (auto it = out.find(a[i].AsString()); it != out.end()) out.erase(it);
    }
    return NewMap(std::move(out));
  });
  m["dig"] = VariadicFn({kAny}, kAny, [](std::span<const Value> a) -> Result<Value> {
    if (a.size() < 3) return std::unexpected(Panic("dig needs at least three arguments"));
    const Value& dict = a.back();
    if (dict.kind() != Kind::kMap || dict.type()->name != "map[string]interface {}") {
      return std::unexpected(Panic("interface conversion: interface {} is " + typeText(dict) +
                                   ", not map[string]interface {}"));
    }
    std::span<const Value> keys = a.subspan(0, a.size() - 2);
    for (const Value& k : keys) {
      if (k.kind() != Kind::kString || k.type()->name != "string") {
        return std::unexpected(Panic("interface conversion: interface {} is " + typeText(k) + ", not string"));
      }
    }
    return dig(dict, a[a.size() - 2], keys);
  }, true);
  Func copy = Fn({kAny}, kAny, [](std::span<const Value> a) -> Result<Value> {
    if (!a[0].IsValid() || a[0].kind() == Kind::kInterface) {
      return std::unexpected(Panic("reflect: call of reflect.Value.Type on zero Value"));
    }
    return deepCopy(a[0]);
  });
  m["deepCopy"] = copy;
  m["mustDeepCopy"] = copy;
  m["mustDeepCopy"].returnsError = true;
}

}  // namespace vorlane::tmpl::lib
