#pragma once

// Template functions. Like Go's, a function has a typed signature: its parameter types, whether
// the last one is variadic, its result type and whether it may fail (Go's second result of type
// error). Before the call the engine checks and converts every argument to its parameter type with
// Go's rules and texts: literals take the parameter's type ("expected integer; found \"x\""), other
// values must be assignable ("wrong type for value; expected string; got int"), no value becomes
// the zero value of an interface, list or map parameter ("invalid value; expected string" for the
// rest), counts are checked ("wrong number of args for X: want 2 got 1", "want at least 1 got 0").
// A failure comes back as "error calling X: " and the function's error, which stays in the chain.
//
// Two ways to declare one:
//
//   // The typed core: parameter types, result type, a body over the converted arguments.
//   Func f = MakeFunc({&types::Int, &types::String}, &types::String,
//                     [](std::span<const Value> a) -> Result<Value> { ... });
//
//   // Deduced from a C++ signature (the mapping is below).
//   Func g = Bind([](Int count, std::string_view s) { return std::string(...); });
//   Func h = Bind([](Value v, Variadic<Value> rest) -> Result<Value> { ... });
//
// C++ parameter types and the Go types they declare:
//   bool -> bool, Int -> int, int8_t ... int64_t -> int8 ... int64, uint8_t ... uint64_t -> uint8 ...
//   uint64, float -> float32, double -> float64,
//   std::string_view / std::string -> string, Value -> interface {}, ReflectArg -> reflect.Value,
//   std::vector<std::string> -> []string, ListArg -> []interface {}, MapArg -> map[string]interface {},
//   Variadic<T> (last only) -> ...T.
// Results: the same types (std::string for text, std::vector<Value> for []interface {},
// std::map<std::string, std::string> for map[string]string, std::map<std::string, Value,
// std::less<>> for map[string]interface {}), or Result<T> for a function that may fail.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/template/value.h"

namespace vorlane::tmpl {

// The default of Limits::maxValueBytes: what a function called outside an execution may build.
inline constexpr size_t kDefaultMaxValueBytes = size_t{256} << 20;

// Refuses a result of n bytes when only room are left for the values of the execution: "result
// too large: values built exceed the limit of N bytes" (limit names the cap). Empty when it fits.
Error CheckRoom(size_t n, size_t room, size_t limit);

class Func {
 public:
  // The arguments, converted to the parameter types (variadic ones flattened at the end).
  using Body = std::function<Result<Value>(std::span<const Value> args)>;
  // A body told the room left for the values of the execution (bytes) and the cap they share, for
  // functions whose result may be far larger than their arguments: they ask before they build.
  struct Room {
    size_t left = kDefaultMaxValueBytes;
    size_t limit = kDefaultMaxValueBytes;
  };
  using SizedBody = std::function<Result<Value>(std::span<const Value> args, Room room)>;

  std::vector<const Type*> params;  // with variadic, the last is the type of each ... argument
  bool variadic = false;
  const Type* result = &types::Interface;
  bool returnsError = false;
  Body body;          // always set; for a sized function, the sized body with the default room
  SizedBody sized;    // set for functions that ask for room; the engine calls it instead of body
};

// Functions by name. Given to a template before parsing; they replace built-ins of the same name.
using FuncMap = std::map<std::string, Func, std::less<>>;

Func MakeFunc(std::initializer_list<const Type*> params, const Type* result, Func::Body body,
              bool returnsError = true);
Func MakeVariadicFunc(std::initializer_list<const Type*> params, const Type* result, Func::Body body,
                      bool returnsError = true);
// Gives f a sized body (and a body that calls it with the default room).
Func& SetSized(Func& f, Func::SizedBody sized);

// Go's int (64 bits), as distinct from int64.
struct Int {
  int64_t v = 0;
  Int() = default;
  Int(int64_t x) : v(x) {}  // NOLINT: implicit, it is a number
  operator int64_t() const { return v; }  // NOLINT
};

// A parameter of type reflect.Value: receives any value as it is, "no value" included.
struct ReflectArg {
  Value v;
};
// A parameter of type []interface {}.
struct ListArg {
  Value v;
};
// A parameter of type map[string]interface {}.
struct MapArg {
  Value v;
};

// The ... parameter: the converted arguments, read as T.
template <class T>
class Variadic {
 public:
  explicit Variadic(std::span<const Value> args) : args_(args) {}
  size_t size() const { return args_.size(); }
  bool empty() const { return args_.empty(); }
  T operator[](size_t i) const;
  std::span<const Value> values() const { return args_; }

 private:
  std::span<const Value> args_;
};

namespace detail {

template <class T>
struct ArgTraits;

template <>
struct ArgTraits<bool> {
  static const Type* type() { return &types::Bool; }
  static bool get(const Value& v) { return v.AsBool(); }
  static Value make(bool b) { return Value::Bool(b); }
};
template <>
struct ArgTraits<Int> {
  static const Type* type() { return &types::Int; }
  static Int get(const Value& v) { return Int(v.AsInt()); }
  static Value make(Int i) { return Value::Int(i.v); }
};
template <>
struct ArgTraits<int64_t> {
  static const Type* type() { return &types::Int64; }
  static int64_t get(const Value& v) { return v.AsInt(); }
  static Value make(int64_t i) { return Value::Int(i, &types::Int64); }
};
template <class I, const Type* T>
struct SmallIntTraits {
  static const Type* type() { return T; }
  static I get(const Value& v) {
    if constexpr (std::is_signed_v<I>) {
      return static_cast<I>(v.AsInt());
    } else {
      return static_cast<I>(v.AsUint());
    }
  }
  static Value make(I i) {
    if constexpr (std::is_signed_v<I>) {
      return Value::Int(i, T);
    } else {
      return Value::Uint(i, T);
    }
  }
};
template <>
struct ArgTraits<int8_t> : SmallIntTraits<int8_t, &types::Int8> {};
template <>
struct ArgTraits<int16_t> : SmallIntTraits<int16_t, &types::Int16> {};
template <>
struct ArgTraits<int32_t> : SmallIntTraits<int32_t, &types::Int32> {};
template <>
struct ArgTraits<uint8_t> : SmallIntTraits<uint8_t, &types::Uint8> {};
template <>
struct ArgTraits<uint16_t> : SmallIntTraits<uint16_t, &types::Uint16> {};
template <>
struct ArgTraits<uint32_t> : SmallIntTraits<uint32_t, &types::Uint32> {};
template <>
struct ArgTraits<float> {
  static const Type* type() { return &types::Float32; }
  static float get(const Value& v) { return static_cast<float>(v.AsFloat()); }
  static Value make(float f) { return Value::Float(static_cast<double>(f), &types::Float32); }
};
template <>
struct ArgTraits<uint64_t> {
  static const Type* type() { return &types::Uint64; }
  static uint64_t get(const Value& v) { return v.AsUint(); }
  static Value make(uint64_t i) { return Value::Uint(i, &types::Uint64); }
};
template <>
struct ArgTraits<double> {
  static const Type* type() { return &types::Float64; }
  static double get(const Value& v) { return v.AsFloat(); }
  static Value make(double f) { return Value::Float(f); }
};
template <>
struct ArgTraits<std::string_view> {
  static const Type* type() { return &types::String; }
  static std::string_view get(const Value& v) { return v.AsString(); }
};
template <>
struct ArgTraits<std::string> {
  static const Type* type() { return &types::String; }
  static std::string get(const Value& v) { return std::string(v.AsString()); }
  static Value make(std::string s) { return Value::String(std::move(s)); }
};
template <>
struct ArgTraits<Value> {
  static const Type* type() { return &types::Interface; }
  static Value get(const Value& v) { return v; }
  static Value make(Value v) { return v; }
};
template <>
struct ArgTraits<ReflectArg> {
  static const Type* type() { return &types::ReflectValue; }
  static ReflectArg get(const Value& v) { return ReflectArg{v}; }
  static Value make(ReflectArg v) { return v.v; }
};
template <>
struct ArgTraits<ListArg> {
  static const Type* type() { return &types::List; }
  static ListArg get(const Value& v) { return ListArg{v}; }
  static Value make(ListArg v) { return v.v; }
};
template <>
struct ArgTraits<MapArg> {
  static const Type* type() { return &types::Map; }
  static MapArg get(const Value& v) { return MapArg{v}; }
  static Value make(MapArg v) { return v.v; }
};
template <>
struct ArgTraits<std::vector<std::string>> {
  static const Type* type() { return &types::StringList; }
  static std::vector<std::string> get(const Value& v) {
    std::vector<std::string> out;
    out.reserve(v.Len());
    for (size_t i = 0; i < v.Len(); ++i) out.emplace_back(v.At(i).AsString());
    return out;
  }
  static Value make(std::vector<std::string> items) {
    std::vector<Value> vs;
    vs.reserve(items.size());
    for (auto& s : items) vs.push_back(Value::String(std::move(s)));
    return Value::List(std::move(vs), &types::StringList);
  }
};
template <>
struct ArgTraits<std::vector<Value>> {
  static const Type* type() { return &types::List; }
  static Value make(std::vector<Value> items) { return Value::List(std::move(items)); }
};

template <>
struct ArgTraits<std::map<std::string, std::string>> {
  static const Type* type() { return &types::StringMap; }
  static Value make(std::map<std::string, std::string> m) {
    std::map<std::string, Value, std::less<>> entries;
    for (auto& [k, v] : m) entries.emplace(k, Value::String(std::move(v)));
    return Value::Map(std::move(entries), &types::StringMap);
  }
};
template <>
struct ArgTraits<std::map<std::string, Value, std::less<>>> {
  static const Type* type() { return &types::Map; }
  static Value make(std::map<std::string, Value, std::less<>> m) { return Value::Map(std::move(m)); }
};

template <class T>
struct ResultTraits {
  using Plain = T;
  static constexpr bool kFails = false;
  static Result<Value> wrap(T&& v) { return ArgTraits<T>::make(std::move(v)); }
};
template <class T>
struct ResultTraits<Result<T>> {
  using Plain = T;
  static constexpr bool kFails = true;
  static Result<Value> wrap(Result<T>&& v) {
    if (!v) return std::unexpected(v.error());
    return ArgTraits<T>::make(std::move(*v));
  }
};

template <class T>
struct IsVariadic : std::false_type {};
template <class T>
struct IsVariadic<Variadic<T>> : std::true_type {
  using Elem = T;
};

template <class T>
struct Signature;
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  using Ret = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (C::*)(A...) const> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
};

template <class F>
struct CallableSignature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct CallableSignature<R (*)(A...)> : Signature<R (*)(A...)> {};

template <class P>
const Type* paramType() {
  if constexpr (IsVariadic<P>::value) {
    return ArgTraits<typename IsVariadic<P>::Elem>::type();
  } else {
    return ArgTraits<P>::type();
  }
}

template <class P>
P getArg(std::span<const Value> args, size_t i) {
  if constexpr (IsVariadic<P>::value) {
    return P(args.subspan(i));
  } else {
    return ArgTraits<P>::get(args[i]);
  }
}

template <class F, class Tuple, size_t... I>
Result<Value> invoke(const F& f, [[maybe_unused]] std::span<const Value> args, std::index_sequence<I...>) {
  using R = std::invoke_result_t<const F&, std::tuple_element_t<I, Tuple>...>;
  return ResultTraits<R>::wrap(f(getArg<std::tuple_element_t<I, Tuple>>(args, I)...));
}

}  // namespace detail

template <class T>
T Variadic<T>::operator[](size_t i) const {
  return detail::ArgTraits<T>::get(args_[i]);
}

// A Func from a C++ callable; its signature declares the Go types (see the table above).
template <class F>
Func Bind(F f) {
  using Sig = detail::CallableSignature<F>;
  using Args = typename Sig::Args;
  using R = typename Sig::Ret;
  constexpr size_t n = std::tuple_size_v<Args>;
  Func out;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (out.params.push_back(detail::paramType<std::tuple_element_t<I, Args>>()), ...);
  }(std::make_index_sequence<n>{});
  if constexpr (n > 0) {
    out.variadic = detail::IsVariadic<std::tuple_element_t<n - 1, Args>>::value;
  }
  out.result = detail::ArgTraits<typename detail::ResultTraits<R>::Plain>::type();
  out.returnsError = detail::ResultTraits<R>::kFails;
  out.body = [f = std::move(f)](std::span<const Value> args) -> Result<Value> {
    return detail::invoke<F, Args>(f, args, std::make_index_sequence<n>{});
  };
  return out;
}

}  // namespace vorlane::tmpl
