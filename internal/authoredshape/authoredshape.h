#pragma once

// Plain words for what an author wrote and what was expected in its place ("a list", "text", "a
// true/false value"), and the rewording of the YAML and JSON readers' type-mismatch errors into
// sentences of one form: "line 3 (spec.name): a map is written where text is expected". No
// implementation type name, YAML tag or JSON value class reaches a reader of these messages.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/value.h"
#include "platform/yaml/node.h"

namespace vorlane::authoredshape {

// A value's shape.
enum Kind : int {
  KindNone = 0,
  KindNumber = 1,
  KindText = 2,
  KindTrueFalse = 3,
  KindList = 4,
  KindMap = 5,
  KindOther = 6,
};

// The phrase of a kind; anything outside KindNone..KindMap has the phrase of KindOther.
std::string Phrase(Kind kind);

// written + " is written where " + expected + " is expected".
std::string WrittenWhereExpected(std::string_view written, std::string_view expected);

// The shape of a YAML node: its first child for a document, the target for an alias, the
// resolved tag for a scalar; "no value" for an absent node.
std::string OfYAMLNode(const yaml::Node* node);

// The expected shape named by a type in Go's notation ("[]*VersionPin", "map[string]int",
// "interface {}", "record.Entry").
std::string OfTypeName(std::string_view typeName);

// The decode error reworded as sentences with field paths found in the document's bytes, or
// the error unchanged when it is neither the YAML reader's type-mismatch error itself nor its
// invalid-key error.
Error DescribeYAMLDecodeErrorIn(const Error& err, std::string_view document);
// The same without field paths.
Error DescribeYAMLDecodeError(const Error& err);
// The first JSON type mismatch in the error's chain reworded, prefixed by its quoted field path
// when it names one; the error unchanged when its chain holds none.
Error DescribeJSONDecodeError(const Error& err);

namespace detail {

template <class T>
struct isPointerLike : std::false_type {};
template <class T>
struct isPointerLike<T*> : std::true_type {};
template <class T>
struct isPointerLike<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct isPointerLike<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct isPointerLike<std::optional<T>> : std::true_type {};

template <class T>
struct isVariant : std::false_type {};
template <class... A>
struct isVariant<std::variant<A...>> : std::true_type {};

template <class T>
concept mapLike = requires {
  typename T::key_type;
  typename T::mapped_type;
};
template <class T>
concept listLike = !mapLike<T> && requires(const T& v) {
  v.begin();
  v.end();
};
template <class T>
constexpr bool isText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                        std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

Kind kindOfJSON(const json::Value& v);

}  // namespace detail

// The shape of a value as handed over: nothing (nullptr, std::monostate, std::nullopt, a JSON
// null) is KindNone; a JSON number (kept as its decimal text) is KindNumber; bool, numbers, text,
// lists and maps by their type; a variant by the value it holds. References (pointers, optionals)
// and records are KindOther: Of follows references, KindOf does not.
template <class T>
Kind KindOf(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::monostate> ||
                std::is_same_v<U, std::nullopt_t>) {
    return KindNone;
  } else if constexpr (std::is_same_v<U, json::Value>) {
    return detail::kindOfJSON(v);
  } else if constexpr (detail::isVariant<U>::value) {
    return std::visit([](const auto& held) { return KindOf(held); }, v);
  } else if constexpr (std::is_same_v<U, bool>) {
    return KindTrueFalse;
  } else if constexpr (std::is_arithmetic_v<U>) {
    return KindNumber;
  } else if constexpr (detail::isText<U> || (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>)) {
    return KindText;
  } else if constexpr (std::is_array_v<U>) {
    return KindList;
  } else if constexpr (detail::isPointerLike<U>::value) {
    return KindOther;
  } else if constexpr (detail::mapLike<U>) {
    return KindMap;
  } else if constexpr (detail::listLike<U>) {
    return KindList;
  } else {
    return KindOther;
  }
}

// The phrase of any value, after following references and variants; an empty reference is
// "no value".
template <class T>
std::string Of(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (detail::isText<U>) {
    return Phrase(KindText);
  } else if constexpr (detail::isPointerLike<U>::value) {
    if (!v) return Phrase(KindNone);
    return Of(*v);
  } else if constexpr (detail::isVariant<U>::value) {
    return std::visit([](const auto& held) { return Of(held); }, v);
  } else {
    return Phrase(KindOf(v));
  }
}

}  // namespace vorlane::authoredshape
