#pragma once

// The JSON layer's failures. Every failure that comes from the input names its byte offset, so
// that callers several wrappers away can still point at the place.

#include <cstdint>
#include <string>

#include "platform/base/error.h"

namespace vorlane::json {

// The input ended at a token boundary: the token reader's own condition, distinct from a value
// cut short (which is a SyntaxError). Callers test it with Is.
const Error& ErrEndOfInput();

// Malformed input: what was wrong and the offset of the offending byte.
class SyntaxError final : public ErrorNode {
 public:
  SyntaxError(std::string msg, int64_t offset) : Msg(std::move(msg)), Offset(offset) {}
  std::string Text() const override;  // "<msg> at byte offset <n>"
  std::string Msg;
  int64_t Offset;
};

// An object that writes one key twice, refused by the strict readers.
class DuplicateKeyError final : public ErrorNode {
 public:
  DuplicateKeyError(std::string key, int64_t offset) : Key(std::move(key)), Offset(offset) {}
  std::string Text() const override;  // "duplicate key \"a\" at byte offset 9"
  std::string Key;
  int64_t Offset;
};

// Nesting deeper than the bound a caller set.
class DepthError final : public ErrorNode {
 public:
  DepthError(int maxDepth, int64_t offset) : MaxDepth(maxDepth), Offset(offset) {}
  std::string Text() const override;
  int MaxDepth;
  int64_t Offset;
};

// What a typed decode expected, in broad classes (for plain-word rewording of mismatches).
enum class ExpectedKind : uint8_t { kText, kNumber, kBool, kList, kMap, kValue, kOther };

// A JSON value of one class where a typed field expects another. Value is the written class
// ("string", "number", "bool", "array", "object"; a number that does not fit its type is
// "number <literal>"); Type the expected type in Go notation ("int", "[]string",
// "map[string]string", "record.VersionPin"); Field the dotted path of record keys from the top
// (empty for a top-level value); Record the type name of the record that holds the field.
class UnmarshalTypeError final : public ErrorNode {
 public:
  std::string Text() const override;
  std::string Value;
  std::string Type;
  ExpectedKind Kind = ExpectedKind::kOther;
  std::string ElemType;  // lists: the element type, in the same notation
  std::string Record;
  std::string Field;
  int64_t Offset = 0;
};

// A value that JSON cannot carry (NaN, infinities): "json: unsupported value: NaN".
class UnsupportedValueError final : public ErrorNode {
 public:
  explicit UnsupportedValueError(std::string str) : Str(std::move(str)) {}
  std::string Text() const override { return "json: unsupported value: " + Str; }
  std::string Str;
};

}  // namespace vorlane::json
