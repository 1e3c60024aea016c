#pragma once

// A JSON document as written: member order kept, numbers kept as their literal text, a key
// written twice in one object refused. For wire messages and JSON files whose bytes matter.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/reader.h"

namespace vorlane::json {

struct Member;

class Value {
 public:
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null
  // Out of line: Member is complete only below.
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
  static Value Bool(bool b);
  // A number from its literal text; anything but one JSON number fails.
  static Result<Value> Number(std::string_view literal);
  static Value Int(int64_t v);
  // A double in Go's JSON form; NaN and infinities fail.
  static Result<Value> Float(double v);
  static Value String(std::string s);
  static Value MakeArray(Array items = {});
  static Value MakeObject();

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }
  // What omitempty leaves out: null.
  bool IsEmpty() const { return IsNull(); }

  // Accessors; asking a value of another kind is a programming fault.
  bool BoolValue() const;
  const std::string& NumberText() const;  // the literal as written
  const std::string& StringValue() const;
  const Array& Items() const;
  Array& Items();
  const Object& Members() const;
  Object& Members();

  // The member's value, or nullptr (also for a value that is not an object).
  const Value* Find(std::string_view key) const;
  // Appends a member; a key the object already has fails with a DuplicateKeyError (offset -1).
  Error Add(std::string key, Value v);
  // Appends a member whose key the object cannot have yet (fixed keys, or the keys of a map): a
  // key it already has is a programming fault.
  void Put(std::string key, Value v);

  // Exactly one value, white space around it allowed; duplicate keys and nesting deeper than
  // maxDepth refused.
  static Result<Value> Parse(std::string_view text, int maxDepth = kDefaultMaxDepth);

  // The standard compact writer (HTML-safe unless told otherwise). Numbers are written as their
  // text, so writing cannot fail.
  void AppendJSON(std::string& out, bool escapeHTML = true) const;
  std::string JSON() const;
  // Two spaces per level, no HTML escaping, a closing line feed.
  std::string Indented() const;

  // The value's own codec, for record fields of this type: null reads as a null value.
  Result<std::string> MarshalJSON() const { return JSON(); }
  Error UnmarshalJSON(std::string_view text);

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct NumberLiteral {
    std::string text;
    friend bool operator==(const NumberLiteral&, const NumberLiteral&) = default;
  };
  std::variant<std::monostate, bool, NumberLiteral, std::string, Array, Object> v_;
};

struct Member {
  std::string Key;
  Value Val;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

}  // namespace vorlane::json
