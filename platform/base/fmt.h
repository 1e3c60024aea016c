#pragma once

// Go-style formatting: Sprintf, Sprint and Sprintln with fmt's verbs and flags, and Errorf whose
// %w wraps. Each argument becomes a type-erased fmt::Arg; one non-template engine (fmt_print.cpp)
// does the work, so the templates below stay thin.
//
// A type takes part in one of three ways:
//   - it is one of the mapped standard types (numbers, Rune as int32, strings, Bytes, Error, vectors,
//     maps, ...);
//   - it has `std::string String() const` (a Stringer) or derives from ErrorNode (an error): %v %s
//     %q %x %X print its text, other verbs see its underlying value, if it has one;
//   - a free function `fmt::Arg FormatArg(const T&)`, found by argument-dependent lookup, presents
//     it as any kind of Arg under a Go type name of its choosing (a Stringer may do that too, to
//     give itself an underlying value).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::fmt {

// The underlying kind of an argument, after Go's reflect kinds.
enum class Kind : uint8_t {
  kNil,     // Go's untyped nil (also the empty Error)
  kBool,
  kInt,
  kUint,
  kFloat,
  kString,
  kBytes,   // []byte: text for %s %q, hex for %x, a list of numbers otherwise
  kList,
  kMap,
  kStruct,
  kOpaque,  // a Stringer or error with no underlying value: verbs other than its own are bad
};

// Which of Go's method sets the argument has: its text is what %v %s %q %x %X print.
enum class Methods : uint8_t { kNone, kStringer, kError };

class Arg;

namespace detail {
struct Owned;
}

// One argument. Strings, type names and containers are borrowed: they must outlive the call
// (arguments of the call itself always do). Use the factory functions below to build one.
class Arg {
 public:
  Kind kind = Kind::kNil;
  Methods methods = Methods::kNone;
  uint8_t floatBits = 64;  // 32 for float32
  bool boolValue = false;
  int64_t intValue = 0;
  uint64_t uintValue = 0;
  double floatValue = 0;
  std::string_view text;      // kString, kBytes
  std::string_view typeName;  // what %T prints; errors leave it empty and use their node's type
  std::string_view elemType;  // kList, kMap: the declared item type, printed for nil items by %#v

  // Lazy containers: appends the items (a list) or key, value, key, value... (a map).
  const void* container = nullptr;
  void (*expand)(const void* container, std::vector<Arg>& out) = nullptr;

  // Methods: the receiver, its text, and (errors) the Error that %w wraps.
  const void* self = nullptr;
  std::string (*methodText)(const void* self) = nullptr;
  Error (*toError)(const void* self) = nullptr;
  const ErrorNode* node = nullptr;  // errors: the node whose dynamic type %T names

  // Eagerly built items, field names and copied texts.
  std::shared_ptr<const detail::Owned> owned;
};

struct Field {
  std::string name;
  Arg value;
};

namespace detail {
struct Owned {
  std::string text;
  std::vector<Arg> items;  // list items; map keys and values interleaved; struct field values
  std::vector<std::string> names;
};
}  // namespace detail

Arg Nil();
Arg Bool(bool v, std::string_view type = "bool");
Arg Int(int64_t v, std::string_view type = "int");
Arg Uint(uint64_t v, std::string_view type = "uint");
// bits is 32 (rounded and printed as a float32) or 64.
Arg Float(double v, int bits = 64, std::string_view type = {});
Arg String(std::string_view v, std::string_view type = "string");
// A string the Arg keeps itself, for FormatArg functions that compute their text.
Arg StringCopy(std::string v, std::string_view type = "string");
Arg ByteString(std::string_view bytes, std::string_view type = "[]uint8");
Arg List(std::string_view type, std::vector<Arg> items, std::string_view elemType = "interface {}");
// Entries in any order: printing sorts them by key as Go's fmtsort does.
Arg Map(std::string_view type, std::vector<std::pair<Arg, Arg>> entries,
        std::string_view elemType = "interface {}");
Arg Struct(std::string_view type, std::vector<Field> fields);

// The engine: format with args; Errorf's flavour (with %w); Sprint's and Sprintln's spacing.
std::string Format(std::string_view format, std::span<const Arg> args);
Error FormatError(std::string_view format, std::span<const Arg> args);
std::string FormatPrint(std::span<const Arg> args, bool line);

// The conversion of one argument (defined below).
template <class T>
Arg MakeArg(const T& v);

namespace detail {

// The Go-style name of a C++ type ("vorlane::strconv::NumError" gives "strconv.NumError").
std::string GoStyleName(std::string_view cppName);
// The same for a function signature made by the compiler that mentions T (see RawName).
std::string GoStyleNameFromSignature(std::string_view signature);

template <class T>
constexpr std::string_view RawSignature() {
  return __PRETTY_FUNCTION__;
}

// Stops FormatArg lookups from finding anything but the argument's own namespaces.
void FormatArg() = delete;

template <class T>
concept HasFormatArg = requires(const T& v) {
  { FormatArg(v) } -> std::same_as<Arg>;
};

template <class T>
Arg CallFormatArg(const T& v) {
  return FormatArg(v);
}

template <class T>
concept IsStringer = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
};

template <class T>
concept IsErrorObject = std::is_base_of_v<ErrorNode, T>;

template <class T>
struct IsVector : std::false_type {};
template <class T, class Alloc>
struct IsVector<std::vector<T, Alloc>> : std::true_type {
  using Elem = T;
};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class Alloc>
struct IsMap<std::map<K, V, C, Alloc>> : std::true_type {
  using Key = K;
  using Value = V;
};
template <class K, class V, class H, class E, class Alloc>
struct IsMap<std::unordered_map<K, V, H, E, Alloc>> : std::true_type {
  using Key = K;
  using Value = V;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Elem = T;
};

template <class T>
constexpr bool kIsCharPointer =
    std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <class T>
constexpr bool kIsStringLike =
    !kIsCharPointer<T> && !IsStringer<T> && std::is_convertible_v<const T&, std::string_view>;

template <class T>
constexpr std::string_view IntTypeName() {
  if constexpr (std::is_same_v<T, int>) return "int";
  else if constexpr (std::is_same_v<T, unsigned>) return "uint";
  else if constexpr (std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>) return "int32";
  else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t>) return "uint8";
  else if constexpr (std::is_same_v<T, char16_t>) return "uint16";
  else if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "int8";
    else if constexpr (sizeof(T) == 2) return "int16";
    else if constexpr (sizeof(T) == 4) return "int32";
    else return "int64";
  } else {
    if constexpr (sizeof(T) == 1) return "uint8";
    else if constexpr (sizeof(T) == 2) return "uint16";
    else if constexpr (sizeof(T) == 4) return "uint32";
    else return "uint64";
  }
}

template <class T>
std::string_view StaticTypeName();

// The Go name of a declared type T, for %T and for the types of containers.
template <class T>
std::string_view TypeNameOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) return "bool";
  else if constexpr (std::is_same_v<U, Rune>) return "int32";
  else if constexpr (std::is_same_v<U, Error>) return "error";
  else if constexpr (std::is_same_v<U, Bytes>) return "[]uint8";
  else if constexpr (HasFormatArg<U>) return "interface {}";
  else if constexpr (std::is_integral_v<U>) return IntTypeName<U>();
  else if constexpr (std::is_floating_point_v<U>) return sizeof(U) == 4 ? "float32" : "float64";
  else if constexpr (kIsCharPointer<U> || kIsStringLike<U>) return "string";
  else if constexpr (std::is_same_v<U, std::nullptr_t>) return "interface {}";
  else if constexpr (IsOptional<U>::value) return TypeNameOf<typename IsOptional<U>::Elem>();
  else return StaticTypeName<U>();
}

// Names that need building once: containers, Stringers, error objects, enumerations.
template <class T>
std::string_view StaticTypeName() {
  static const std::string name = [] {
    if constexpr (IsVector<T>::value) {
      return "[]" + std::string(TypeNameOf<typename IsVector<T>::Elem>());
    } else if constexpr (IsMap<T>::value) {
      return "map[" + std::string(TypeNameOf<typename IsMap<T>::Key>()) + "]" +
             std::string(TypeNameOf<typename IsMap<T>::Value>());
    } else if constexpr (IsErrorObject<T>) {
      return "*" + GoStyleNameFromSignature(RawSignature<T>());
    } else {
      return GoStyleNameFromSignature(RawSignature<T>());
    }
  }();
  return name;
}

template <class C>
void ExpandList(const void* container, std::vector<Arg>& out) {
  const C& c = *static_cast<const C*>(container);
  out.reserve(out.size() + c.size());
  for (const auto& item : c) {
    if constexpr (std::is_same_v<typename C::value_type, bool>) {
      out.push_back(fmt::MakeArg(static_cast<bool>(item)));  // std::vector<bool> hands out proxies
    } else {
      out.push_back(fmt::MakeArg(item));
    }
  }
}

template <class M>
void ExpandMap(const void* container, std::vector<Arg>& out) {
  const M& m = *static_cast<const M*>(container);
  out.reserve(out.size() + 2 * m.size());
  for (const auto& [key, value] : m) {
    out.push_back(fmt::MakeArg(key));
    out.push_back(fmt::MakeArg(value));
  }
}

template <class T>
std::string StringerText(const void* self) {
  return std::string(static_cast<const T*>(self)->String());
}

template <class T>
std::string ErrorObjectText(const void* self) {
  return static_cast<const T*>(self)->Text();
}

template <class T>
Error ErrorObjectCopy(const void* self) {
  if constexpr (std::is_copy_constructible_v<T>) {
    return Error(std::make_shared<const T>(*static_cast<const T*>(self)));
  } else {
    (void)self;
    return Error();
  }
}

Arg ErrorArg(const Error& err);

template <class>
constexpr bool kAlwaysFalse = false;

}  // namespace detail

// A list over any sized range of convertible items, without copying it.
template <class C>
Arg ListOf(std::string_view type, const C& items, std::string_view elemType = "interface {}") {
  Arg a;
  a.kind = Kind::kList;
  a.typeName = type;
  a.elemType = elemType;
  a.container = &items;
  a.expand = &detail::ExpandList<C>;
  return a;
}

// A map over any associative container of convertible keys and values, without copying it.
template <class M>
Arg MapOf(std::string_view type, const M& entries, std::string_view elemType = "interface {}") {
  Arg a;
  a.kind = Kind::kMap;
  a.typeName = type;
  a.elemType = elemType;
  a.container = &entries;
  a.expand = &detail::ExpandMap<M>;
  return a;
}

// The conversion of one argument.
template <class T>
Arg MakeArg(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Arg>) {
    return v;
  } else if constexpr (std::is_same_v<U, Rune>) {
    return Int(static_cast<int32_t>(v), "int32");
  } else if constexpr (std::is_same_v<U, Error>) {
    return detail::ErrorArg(v);
  } else if constexpr (detail::HasFormatArg<U> || detail::IsErrorObject<U> || detail::IsStringer<U>) {
    Arg a;
    if constexpr (detail::HasFormatArg<U>) {
      a = detail::CallFormatArg(v);
    } else {
      a.kind = Kind::kOpaque;
    }
    if constexpr (detail::IsErrorObject<U>) {
      a.methods = Methods::kError;
      a.self = &v;
      a.node = &v;
      a.methodText = &detail::ErrorObjectText<U>;
      a.toError = &detail::ErrorObjectCopy<U>;
      if constexpr (!detail::HasFormatArg<U>) a.typeName = detail::StaticTypeName<U>();
    } else if constexpr (detail::IsStringer<U>) {
      a.methods = Methods::kStringer;
      a.self = &v;
      a.methodText = &detail::StringerText<U>;
      if constexpr (!detail::HasFormatArg<U>) a.typeName = detail::StaticTypeName<U>();
    }
    return a;
  } else if constexpr (std::is_same_v<U, bool>) {
    return Bool(v);
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return Nil();
  } else if constexpr (std::is_same_v<U, char32_t> || std::is_same_v<U, wchar_t>) {
    return Int(static_cast<int32_t>(v), "int32");
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (std::is_signed_v<U>) {
      return Int(static_cast<int64_t>(v), detail::IntTypeName<U>());
    } else {
      return Uint(static_cast<uint64_t>(v), detail::IntTypeName<U>());
    }
  } else if constexpr (std::is_enum_v<U>) {
    using B = std::underlying_type_t<U>;
    if constexpr (std::is_signed_v<B>) {
      return Int(static_cast<int64_t>(v), detail::StaticTypeName<U>());
    } else {
      return Uint(static_cast<uint64_t>(v), detail::StaticTypeName<U>());
    }
  } else if constexpr (std::is_floating_point_v<U>) {
    return sizeof(U) == 4 ? Float(static_cast<double>(v), 32) : Float(static_cast<double>(v), 64);
  } else if constexpr (detail::kIsCharPointer<U>) {
    return v == nullptr ? Nil() : String(std::string_view(v));
  } else if constexpr (detail::kIsStringLike<U>) {
    return String(std::string_view(v));
  } else if constexpr (std::is_same_v<U, Bytes>) {
    return ByteString(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  } else if constexpr (detail::IsVector<U>::value) {
    return ListOf(detail::TypeNameOf<U>(), v, detail::TypeNameOf<typename detail::IsVector<U>::Elem>());
  } else if constexpr (detail::IsMap<U>::value) {
    return MapOf(detail::TypeNameOf<U>(), v, detail::TypeNameOf<typename detail::IsMap<U>::Value>());
  } else if constexpr (detail::IsOptional<U>::value) {
    return v.has_value() ? MakeArg(*v) : Nil();
  } else {
    static_assert(detail::kAlwaysFalse<U>,
                  "no formatting for this type: give it String() or a FormatArg function");
  }
}

}  // namespace vorlane::fmt

namespace vorlane {

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return fmt::Format(format, {});
  } else {
    const fmt::Arg list[] = {fmt::MakeArg(args)...};
    return fmt::Format(format, list);
  }
}

// Formats like Sprintf, where %w prints like %v and wraps its error argument: one %w gives an
// error whose cause is that error, several give an error with that list of causes.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return fmt::FormatError(format, {});
  } else {
    const fmt::Arg list[] = {fmt::MakeArg(args)...};
    return fmt::FormatError(format, list);
  }
}

// The operands in their default formats, with spaces between operands when neither is a string.
template <class... A>
std::string Sprint(const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return std::string();
  } else {
    const fmt::Arg list[] = {fmt::MakeArg(args)...};
    return fmt::FormatPrint(list, false);
  }
}

// The operands in their default formats, always separated by spaces, and a line feed.
template <class... A>
std::string Sprintln(const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return std::string("\n");
  } else {
    const fmt::Arg list[] = {fmt::MakeArg(args)...};
    return fmt::FormatPrint(list, true);
  }
}

}  // namespace vorlane
