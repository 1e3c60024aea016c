#pragma once

// The JSON routines every plug-in record's codec calls. Writing: compact, the plug-in string
// writer, bytes as padded standard base64. Reading streams tokens from the platform reader:
// numbers arrive as doubles, null is refused for every kind but raw JSON, every message begins
// "abi: ".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace vorlane::abi {

using json::writeJSONFloat;
using json::writeJSONString;

void writeJSONBytes(std::string& out, std::span<const uint8_t> b);

// The token reader over a record's bytes. Invalid UTF-8 inside strings reads as U+FFFD, as the
// writer's peers read it, rather than failing the record.
json::Reader newJSONReader(std::string_view input);

// Whether another member or element follows: the next non-space byte is neither '}' nor ']'.
bool moreJSON(json::Reader& r);

Error expectDelim(json::Reader& r, char delim);
Result<std::string> readKey(json::Reader& r);
Result<std::string> readString(json::Reader& r);
Result<double> readFloat(json::Reader& r);
Result<Bytes> readBytes(json::Reader& r);
Result<bool> readBool(json::Reader& r);
// A double truncated toward zero; beyond the signed 64-bit range it is held at the nearest end.
int64_t truncateToInt(double v);
// One complete value of any kind, copied exactly as written in the reader's input.
Result<std::string> readRaw(json::Reader& r);

// The top-level key check of the strict reading: the first key not among declared is refused
// with "abi: unexpected field %q".
Error refuseUndeclaredJSONKeys(std::string_view input, std::span<const std::string_view> declared);

}  // namespace vorlane::abi
