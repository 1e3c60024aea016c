#pragma once

// The free-form value of authored content: what a mapping of open content holds under a key.

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/base/error.h"
#include "platform/yaml/node.h"
#include "platform/yaml/resolve.h"

namespace vorlane::types {

template <class V>
class OrderedMap;
class Any;

// A JSON number exactly as written ("1.50", "1e3", digits beyond any machine integer): a kind of
// its own, never text.
struct NumberText {
  std::string Text;
  friend bool operator==(const NumberText&, const NumberText&) = default;
};

using Timestamp = yaml::Timestamp;   // a point in time, as a YAML timestamp writes it
using List = std::vector<Any>;
using MapRef = std::shared_ptr<OrderedMap<Any>>;
// The unordered map that untyped decoding gives (an alias's target, a template view); written
// with its keys in yaml.v3's order (platform/yaml/keyorder.h) in YAML, in byte order in JSON.
using PlainMap = std::map<std::string, Any>;

class Any {
 public:
  enum class Kind : uint8_t {
    kAbsent,
    kBool,
    kInt,
    kUint,
    kFloat,
    kText,
    kTime,
    kNumberText,
    kList,
    kMap,
    kPlainMap,
  };
  // Alternatives in the order of Kind.
  using Storage = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Timestamp,
                               NumberText, List, MapRef, PlainMap>;

  Any() = default;
  Any(std::nullptr_t) {}                          // NOLINT: absent
  Any(bool v) : v_(v) {}                          // NOLINT
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Any(I v) {                                      // NOLINT
    if constexpr (std::is_signed_v<I>) v_ = static_cast<int64_t>(v);
    else v_ = static_cast<uint64_t>(v);
  }
  Any(double v) : v_(v) {}                        // NOLINT
  Any(std::string v) : v_(std::move(v)) {}        // NOLINT
  Any(std::string_view v) : v_(std::string(v)) {} // NOLINT
  Any(const char* v) : v_(std::string(v)) {}      // NOLINT
  Any(Timestamp v) : v_(v) {}                     // NOLINT
  Any(NumberText v) : v_(std::move(v)) {}         // NOLINT
  Any(List v) : v_(std::move(v)) {}               // NOLINT
  Any(MapRef v) : v_(std::move(v)) {}             // NOLINT: an absent reference stays a map kind
  Any(PlainMap v) : v_(std::move(v)) {}           // NOLINT

  Kind GetKind() const { return static_cast<Kind>(v_.index()); }
  bool IsAbsent() const { return v_.index() == 0; }

  template <class T>
  bool Is() const { return std::holds_alternative<T>(v_); }
  template <class T>
  const T* As() const { return std::get_if<T>(&v_); }
  template <class T>
  T* As() { return std::get_if<T>(&v_); }

  const Storage& Value() const { return v_; }
  Storage& Value() { return v_; }

  // Deep: maps compare by content (keys in order), absent references equal each other.
  friend bool operator==(const Any& a, const Any& b);

 private:
  Storage v_;
};

}  // namespace vorlane::types
