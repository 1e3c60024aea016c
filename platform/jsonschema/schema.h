#pragma once

// The schema record: every keyword of draft 2020-12 as a typed field, the older forms the
// system still walks (definitions, schema-valued dependencies, array items, additionalItems),
// the keywords the record does not model kept as JSON in Extra, and the order in which
// properties were written. The boolean schema true reads as the empty schema and false as a
// schema whose only keyword is `not` of the empty schema; writing turns them back.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/value.h"

namespace vorlane::jsonschema {

// An owned pointer with value semantics: copies share the pointee until one of them is written
// through (a non-const access), which then takes a copy of its own first. Copying a schema is
// therefore cheap however deep it is, and a shared sub-schema is never changed under another
// owner. Read through a const Box (or a const Schema) to keep the sharing.
// One pointer wide, as a record holds many boxes and the reader nests records deeply on the stack.
template <class T>
class Box {
 public:
  Box() = default;
  Box(std::nullptr_t) {}  // NOLINT
  explicit Box(T v) : p_(new Held(std::move(v))) {}
  Box(const Box& o) : p_(o.p_) { retain(p_); }
  Box(Box&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Box& operator=(const Box& o) {
    retain(o.p_);
    release(p_);
    p_ = o.p_;
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    if (this != &o) {
      release(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~Box() { release(p_); }
  explicit operator bool() const { return p_ != nullptr; }
  const T* get() const { return p_ == nullptr ? nullptr : &p_->value; }
  const T& operator*() const { return p_->value; }
  const T* operator->() const { return &p_->value; }
  T* get() {
    unshare();
    return p_ == nullptr ? nullptr : &p_->value;
  }
  T& operator*() {
    unshare();
    return p_->value;
  }
  T* operator->() {
    unshare();
    return &p_->value;
  }
  friend bool operator==(const Box& a, const Box& b) {
    if (a.p_ == b.p_) return true;
    if (a.p_ == nullptr || b.p_ == nullptr) return false;
    return a.p_->value == b.p_->value;
  }

 private:
  struct Held {
    explicit Held(T&& v) : value(std::move(v)) {}
    explicit Held(const T* v) : value(*v) {}
    std::atomic<size_t> owners{1};
    T value;
  };
  static void retain(Held* h) {
    if (h != nullptr) h->owners.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Held* h) {
    if (h != nullptr && h->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete h;
  }
  void unshare() {
    if (p_ == nullptr || p_->owners.load(std::memory_order_acquire) == 1) return;
    Held* own = new Held(&p_->value);
    release(p_);
    p_ = own;
  }
  Held* p_ = nullptr;
};

struct Schema;
using SchemaMap = std::map<std::string, Box<Schema>>;
using SchemaList = std::vector<Schema>;
using StringListMap = std::map<std::string, std::vector<std::string>>;

// A numeric keyword's value: the literal as written.
struct Number {
  std::string Text;
  friend bool operator==(const Number&, const Number&) = default;
};

struct Schema {
  // Core.
  std::string SchemaURI;  // $schema
  std::string ID;         // $id
  std::string Ref;        // $ref
  std::string Anchor;
  std::string DynamicAnchor;
  std::string DynamicRef;
  std::string Comment;
  std::optional<std::map<std::string, bool>> Vocabulary;
  SchemaMap Defs;
  SchemaMap Definitions;  // the older name of $defs

  // Meta-data.
  std::string Title;
  std::string Description;
  std::optional<json::Value> Default;
  bool Deprecated = false;
  bool ReadOnly = false;
  bool WriteOnly = false;
  std::optional<std::vector<json::Value>> Examples;

  // Validation.
  std::string Type;                // the single-text form
  std::vector<std::string> Types;  // the list form
  std::optional<std::vector<json::Value>> Enum;
  std::optional<json::Value> Const;
  std::optional<Number> MultipleOf;
  std::optional<Number> Minimum;
  std::optional<Number> Maximum;
  std::optional<Number> ExclusiveMinimum;
  std::optional<Number> ExclusiveMaximum;
  std::optional<int64_t> MinLength;
  std::optional<int64_t> MaxLength;
  std::optional<std::string> Pattern;
  std::optional<int64_t> MinItems;
  std::optional<int64_t> MaxItems;
  bool UniqueItems = false;
  std::optional<int64_t> MinContains;
  std::optional<int64_t> MaxContains;
  std::optional<int64_t> MinProperties;
  std::optional<int64_t> MaxProperties;
  std::vector<std::string> Required;
  StringListMap DependentRequired;

  // Applicators.
  SchemaList PrefixItems;
  Box<Schema> Items;       // the single-schema form
  SchemaList ItemsArray;   // the older array form
  Box<Schema> AdditionalItems;
  Box<Schema> Contains;
  SchemaMap Properties;
  SchemaMap PatternProperties;
  Box<Schema> AdditionalProperties;
  Box<Schema> PropertyNames;
  SchemaList AllOf;
  SchemaList AnyOf;
  SchemaList OneOf;
  Box<Schema> Not;
  Box<Schema> If;
  Box<Schema> Then;
  Box<Schema> Else;
  SchemaMap DependentSchemas;
  SchemaMap DependencySchemas;   // `dependencies`, members holding a schema
  StringListMap DependencyStrings;  // `dependencies`, members holding a list of names

  // Unevaluated locations.
  Box<Schema> UnevaluatedItems;
  Box<Schema> UnevaluatedProperties;

  // Format and content.
  std::string Format;
  std::string ContentEncoding;
  std::string ContentMediaType;
  Box<Schema> ContentSchema;

  // Keywords the record does not model, as written.
  std::map<std::string, json::Value> Extra;
  // The property names in the order they were written.
  std::vector<std::string> PropertyOrder;

  // The boolean schemas as the record holds them.
  static Schema True() { return Schema{}; }
  static Schema False();
  // True for the empty schema (no keyword at all, not even an extra one).
  bool IsTrue() const;
  // True for the form false reads as: nothing but `not` of the empty schema.
  bool IsFalse() const;

  friend bool operator==(const Schema&, const Schema&) = default;
};

// Schemas nested deeper than this are refused when read.
inline constexpr int kMaxSchemaDepth = 512;

// Reads a schema from a decoded JSON value. A keyword holding the wrong kind of JSON fails with a
// json::UnmarshalTypeError naming the kind found ("string", "number", "bool", "array",
// "object"), the keyword's path from the top as Field, and the expected type.
Result<Schema> Read(const json::Value& v);
// Parses the text strictly and reads it.
Result<Schema> ReadJSON(std::string_view text);

// The schema as a JSON value: keywords in a fixed order, properties in their written order
// (names missing from PropertyOrder follow in byte order), true and false as booleans.
json::Value ToJSON(const Schema& s);
std::string WriteJSON(const Schema& s);

}  // namespace vorlane::jsonschema
