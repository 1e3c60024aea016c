#pragma once

// Tag resolution: the short and long forms of tags, and what an untagged plain scalar stands
// for (null, bool, int in any base, float, infinity and not-a-number, timestamp, merge key),
// by the rules of Go's gopkg.in/yaml.v3.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/error.h"

namespace vorlane::yaml {

inline constexpr std::string_view kNullTag = "!!null";
inline constexpr std::string_view kBoolTag = "!!bool";
inline constexpr std::string_view kStrTag = "!!str";
inline constexpr std::string_view kIntTag = "!!int";
inline constexpr std::string_view kFloatTag = "!!float";
inline constexpr std::string_view kTimestampTag = "!!timestamp";
inline constexpr std::string_view kSeqTag = "!!seq";
inline constexpr std::string_view kMapTag = "!!map";
inline constexpr std::string_view kBinaryTag = "!!binary";
inline constexpr std::string_view kMergeTag = "!!merge";
inline constexpr std::string_view kLongTagPrefix = "tag:yaml.org,2002:";

// "tag:yaml.org,2002:x" becomes "!!x"; any other tag is returned as it is.
std::string ShortTagOf(std::string_view tag);
// "!!x" becomes "tag:yaml.org,2002:x"; any other tag is returned as it is.
std::string LongTagOf(std::string_view tag);

// A point in time as a timestamp scalar writes it. Without a zone it is UTC.
struct Timestamp {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int nanosecond = 0;
  int offsetSeconds = 0;  // east of UTC
  bool dateOnly = false;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// The value a scalar resolves to. The null value is std::monostate.
using ScalarValue = std::variant<std::monostate, bool, int64_t, uint64_t, double, Timestamp, std::string>;

struct Resolved {
  std::string tag;  // short tag
  ScalarValue value;
};

// The short tag of an untagged plain scalar with this text.
std::string ResolveTag(std::string_view value);

// Resolves a scalar's text under its tag (short or long; empty for an untagged plain scalar).
// Tags other than the core scalar ones are returned with the text unchanged. A text that does not
// fit its tag fails with the reference's text ("yaml: cannot decode !!str `abc` as a !!int"); an
// integer in the int64 range under !!float becomes a float, one above it fails ("yaml: cannot
// decode !!int `18446744073709551615` as a !!float").
Result<Resolved> Resolve(std::string_view tag, std::string_view value);

// Parses the timestamp forms the resolver accepts (RFC 3339 with short date fields, a space
// separated date and time without zone, a date alone).
bool ParseTimestamp(std::string_view s, Timestamp& out);

}  // namespace vorlane::yaml
