// Lists: sprig's list functions. Where the Go original panics (a value that is no list), the
// function fails with the panic's text; "must" variants return the same failure as an error.

#include <algorithm>
#include <cmath>

#include "platform/base/fmt.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

// reflect.TypeOf(v).Kind() of a value that must be a list; a nil interface dereferences nil.
Error notAList(const Value& v, std::string_view what) {
  if (!v.IsValid() || v.kind() == Kind::kInterface) return NilDereference();
  return Panic(Sprintf("%s %s", what, KindName(v)));
}

Result<Value> listOrNil(std::vector<Value> items, bool nilWhenEmpty) {
  if (nilWhenEmpty && items.empty()) return NilList();
  return NewList(std::move(items));
}

bool inList(const std::vector<Value>& haystack, const Value& needle) {
  for (const Value& h : haystack) {
    if (DeepEqual(needle, h)) return true;
  }
  return false;
}

// A list function registered twice: the plain name and its "must" twin.
void both(FuncMap& m, const std::string& name, const std::string& mustName, Func f) {
  m[mustName] = f;
  m[mustName].returnsError = true;
  m[name] = std::move(f);
}

}  // namespace

void AddListFuncs(FuncMap& m) {
  Func list = VariadicFn({kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
    return NewList(std::vector<Value>(a.begin(), a.end()));
  });
  m["list"] = list;
  m["tuple"] = list;

  Func push = Fn({kAny, kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
    if (!IsList(a[0])) return std::unexpected(notAList(a[0], "Cannot push on type"));
    std::vector<Value> items = Items(a[0]);
    items.push_back(a[1]);
    return NewList(std::move(items));
  });
  m["append"] = push;
  m["push"] = push;
  m["mustAppend"] = push;
  m["mustPush"] = push;
  m["mustAppend"].returnsError = m["mustPush"].returnsError = true;

  both(m, "prepend", "mustPrepend", Fn({kAny, kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
         if (!IsList(a[0])) return std::unexpected(notAList(a[0], "Cannot prepend on type"));
         std::vector<Value> items = Items(a[0]);
         items.insert(items.begin(), a[1]);
         return NewList(std::move(items));
       }));
  both(m, "chunk", "mustChunk", Fn({&types::Int, kAny}, &types::Interface, [](std::span<const Value> a) -> Result<Value> {
         const Value& l = a[1];
         if (!IsList(l)) return std::unexpected(notAList(l, "Cannot chunk type"));
         int64_t size = a[0].AsInt();
         int64_t n = static_cast<int64_t>(l.Len());
         double count = std::floor(static_cast<double>(n - 1) / static_cast<double>(size)) + 1;
         if (std::isnan(count) || count < 0 || count > static_cast<double>(n) + 1) {
           return std::unexpected(Panic("runtime error: makeslice: len out of range"));
         }
         std::vector<Value> chunks;
         int64_t cs = static_cast<int64_t>(count);
         for (int64_t i = 0; i < cs; i++) {
           int64_t clen = size;
           if (i == cs - 1) {
             clen = static_cast<int64_t>(std::floor(std::fmod(static_cast<double>(n), static_cast<double>(size))));
             if (clen == 0) clen = size;
           }
           if (clen < 0) return std::unexpected(Panic("runtime error: makeslice: len out of range"));
           std::vector<Value> chunk;
           for (int64_t j = 0; j < clen; j++) {
             int64_t ix = i * size + j;
             if (ix < 0 || ix >= n) {
               return std::unexpected(Panic(Sprintf("reflect: slice index out of range")));
             }
             chunk.push_back(l.At(static_cast<size_t>(ix)));
           }
           chunks.push_back(NewList(std::move(chunk)));
         }
         static const Type kChunks{.kind = Kind::kList, .name = "[][]interface {}", .elem = &types::List,
                                   .container = types::List.container};
         return Value::List(std::move(chunks), &kChunks);
       }));

  auto pick = [](std::string what, bool last) {
    return Fn({kAny}, kAny, [what, last](std::span<const Value> a) -> Result<Value> {
      if (!IsList(a[0])) return std::unexpected(notAList(a[0], what));
      if (a[0].Len() == 0) return Value::Nil();
      return a[0].At(last ? a[0].Len() - 1 : 0);
    });
  };
  both(m, "first", "mustFirst", pick("Cannot find first on type", false));
  both(m, "last", "mustLast", pick("Cannot find last on type", true));

  auto drop = [](std::string what, bool front) {
    return Fn({kAny}, kList, [what, front](std::span<const Value> a) -> Result<Value> {
      if (!IsList(a[0])) return std::unexpected(notAList(a[0], what));
      std::vector<Value> items = Items(a[0]);
      if (items.empty()) return NilList();
      if (front) {
        items.erase(items.begin());
      } else {
        items.pop_back();
      }
      return NewList(std::move(items));
    });
  };
  both(m, "rest", "mustRest", drop("Cannot find rest on type", true));
  both(m, "initial", "mustInitial", drop("Cannot find initial on type", false));

  both(m, "reverse", "mustReverse", Fn({kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
         if (!IsList(a[0])) return std::unexpected(notAList(a[0], "Cannot find reverse on type"));
         std::vector<Value> items = Items(a[0]);
         std::reverse(items.begin(), items.end());
         return NewList(std::move(items));
       }));
  both(m, "compact", "mustCompact", Fn({kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
         if (!IsList(a[0])) return std::unexpected(notAList(a[0], "Cannot compact on type"));
         std::vector<Value> out;
         for (const Value& v : Items(a[0])) {
           if (!Empty(v)) out.push_back(v);
         }
         return listOrNil(std::move(out), false);
       }));
  both(m, "uniq", "mustUniq", Fn({kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
         if (!IsList(a[0])) return std::unexpected(notAList(a[0], "Cannot find uniq on type"));
         std::vector<Value> out;
         for (const Value& v : Items(a[0])) {
           if (!inList(out, v)) out.push_back(v);
         }
         return NewList(std::move(out));
       }));
  both(m, "without", "mustWithout", VariadicFn({kAny, kAny}, kList, [](std::span<const Value> a) -> Result<Value> {
         if (!IsList(a[0])) return std::unexpected(notAList(a[0], "Cannot find without on type"));
         std::vector<Value> omit(a.begin() + 1, a.end());
         std::vector<Value> out;
         for (const Value& v : Items(a[0])) {
           if (!inList(omit, v)) out.push_back(v);
         }
         return NewList(std::move(out));
       }));
  both(m, "has", "mustHas", Fn({kAny, kAny}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
         const Value& hay = a[1];
         if (!hay.IsValid() || hay.kind() == Kind::kInterface) return Value::Bool(false);
         if (!IsList(hay)) return std::unexpected(Panic("Cannot find has on type " + KindName(hay)));
         for (const Value& v : Items(hay)) {
           if (DeepEqual(a[0], v)) return Value::Bool(true);
         }
         return Value::Bool(false);
       }));
  both(m, "slice", "mustSlice", VariadicFn({kAny, kAny}, kAny, [](std::span<const Value> a) -> Result<Value> {
         const Value& l = a[0];
         if (!IsList(l)) return std::unexpected(notAList(l, "list should be type of slice or array but"));
         int64_t n = static_cast<int64_t>(l.Len());
         if (n == 0) return Value::Nil();
         int64_t start = a.size() > 1 ? ToInt64(a[1]) : 0;
         int64_t end = a.size() > 2 ? ToInt64(a[2]) : n;
         if (start < 0 || end < start || end > n) {
           return std::unexpected(Panic("reflect.Value.Slice: slice index out of bounds"));
         }
         std::vector<Value> items;
         for (int64_t i = start; i < end; i++) items.push_back(l.At(static_cast<size_t>(i)));
         const Type* type = &types::List;
         if (l.type()->container == types::List.container) {
           type = l.type();
         } else if (l.type()->name == "[]string") {
           type = &types::StringList;
         }
         return Value::List(std::move(items), type);
       }));
  m["concat"] = VariadicFn({kAny}, kAny, [](std::span<const Value> a) -> Result<Value> {
    std::vector<Value> out;
    for (const Value& l : a) {
      if (!IsList(l) && (!l.IsValid() || l.kind() == Kind::kInterface)) return std::unexpected(NilDereference());
      if (!IsList(l)) return std::unexpected(Panic("Cannot concat type " + KindName(l) + " as list"));
      for (const Value& v : Items(l)) out.push_back(v);
    }
    return listOrNil(std::move(out), true);
  });
}

}  // namespace vorlane::tmpl::lib
