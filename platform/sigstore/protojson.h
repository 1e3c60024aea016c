#pragma once

// Reading and writing the protobuf JSON form of the Sigstore records, by proto3's JSON rules:
// a field is read under its JSON name or its proto name (not both), null means unset, 64-bit
// integers come as text or as numbers, bytes as base64 in either alphabet with or without
// padding, enums by name or number; members no field names are refused, as protobuf's own JSON
// readers refuse them. The writer gives the canonical form: JSON names, fields in declaration
// order, defaults left out, 64-bit integers as text, standard padded base64.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/json/value.h"
#include "platform/os/time.h"

namespace vorlane::sigstore::protojson {

// The HashAlgorithm enumeration of the bundle and trusted-root messages.
inline constexpr std::array<std::pair<std::string_view, int>, 6> kHashAlgorithms{{
    {"HASH_ALGORITHM_UNSPECIFIED", 0}, {"SHA2_256", 1}, {"SHA2_384", 2}, {"SHA2_512", 3}, {"SHA3_256", 4}, {"SHA3_384", 5},
}};

// One enum's names and numbers.
using EnumTable = std::span<const std::pair<std::string_view, int>>;

// Reads the fields of one message object. Each Take* names a field by its JSON and proto names;
// Done refuses any member no Take asked for. Errors name the message and the field.
class Message {
 public:
  // Fails unless v is an object (null reads as an empty message).
  static Result<Message> Of(const json::Value& v, std::string_view message);

  // The field's value, or nullptr when absent or null; a field given under both names fails.
  Result<const json::Value*> Field(std::string_view jsonName, std::string_view protoName);

  Error String(std::string_view jsonName, std::string_view protoName, std::string& out);
  Error Bytes(std::string_view jsonName, std::string_view protoName, vorlane::Bytes& out);
  Error Int64(std::string_view jsonName, std::string_view protoName, int64_t& out);
  Error Enum(std::string_view jsonName, std::string_view protoName, EnumTable table, int& out);
  Error Timestamp(std::string_view jsonName, std::string_view protoName, os::Time& out, bool& present);
  // Each element of a repeated field, at most max of them ("... holds more than %d ...").
  Error Repeated(std::string_view jsonName, std::string_view protoName, size_t max,
                 const std::function<Error(const json::Value&)>& each);

  // Fails when a member was not read.
  Error Done() const;

  std::string_view Name() const { return name_; }

 private:
  Message(const json::Value* v, std::string_view name) : v_(v), name_(name) {}
  const json::Value* v_ = nullptr;  // nullptr: an empty message
  std::string name_;
  std::vector<std::string> seen_;
};

// Value readers for elements of repeated fields.
Result<vorlane::Bytes> BytesValue(const json::Value& v, std::string_view what);
Result<std::string> StringValue(const json::Value& v, std::string_view what);

// The canonical writer: one object at a time; a field at its default value writes nothing.
class Writer {
 public:
  Writer& String(std::string_view name, std::string_view v);
  Writer& Bytes(std::string_view name, std::span<const uint8_t> v);
  Writer& Int64(std::string_view name, int64_t v);
  Writer& Enum(std::string_view name, EnumTable table, int v);
  Writer& Timestamp(std::string_view name, const os::Time& t);
  // A nested message or array already written (written even when empty: presence matters).
  Writer& Raw(std::string_view name, std::string_view json);
  // A repeated field of already-written elements (nothing when empty).
  Writer& RawList(std::string_view name, const std::vector<std::string>& elements);
  Writer& BytesList(std::string_view name, const std::vector<vorlane::Bytes>& elements);
  std::string Finish() const { return out_ + "}"; }

 private:
  void key(std::string_view name);
  std::string out_ = "{";
};

}  // namespace vorlane::sigstore::protojson
