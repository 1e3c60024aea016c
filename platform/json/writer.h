#pragma once

// The JSON writers: the standard compact form (HTML-safe by default, as Go's encoding/json
// writes it), the form of the plug-in records, and the two-space indented form.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::json {

// Appends s as a JSON string. Escapes '"' and '\\', writes \b \f \n \r \t for those controls and
// \u00XX for the other bytes below 0x20, U+2028 and U+2029 as \u2028 and \u2029, and each byte
// that is not valid UTF-8 as \ufffd. With escapeHTML, '<', '>' and '&' become \u003c, \u003e
// and \u0026.
void AppendString(std::string& out, std::string_view s, bool escapeHTML = true);

// Appends a float in Go's JSON form: the shortest digits that read back to the same value
// (bits 64, or 32 for a float32), in exponent form below 1e-6 and from 1e21 with "e-07" written
// "e-7", plain otherwise; -0 as "-0". NaN and infinities fail with an UnsupportedValueError
// and append nothing.
Error AppendFloat(std::string& out, double v, int bits = 64);

void AppendInt(std::string& out, int64_t v);
void AppendUint(std::string& out, uint64_t v);

// The plug-in records' string writer: escapes '"', '\\', '<', '>', '&', writes \t \n \r and
// \u00XX for every other byte below 0x20 (0x08 and 0x0c too), \u2028 and \u2029; every other
// byte is copied unchanged, invalid UTF-8 included.
void writeJSONString(std::string& out, std::string_view s);

// The plug-in records' float writer: Go's JSON float form for doubles; NaN and infinities fail
// with "abi: unsupported float value NaN" (or +Inf, -Inf) and append nothing.
Error writeJSONFloat(std::string& out, double v);

// One JSON value (white space around it allowed) checked and rewritten without white space; with
// escapeHTML, '<', '>', '&', U+2028 and U+2029 inside strings are written as escapes. Other bytes
// of strings are kept as written. This is how a type's own encoder output joins a document.
Error AppendCompact(std::string& out, std::string_view src, bool escapeHTML);
Result<std::string> Compact(std::string_view src, bool escapeHTML);

// One JSON value rewritten with each element and member on its own line, beginning with prefix
// and one indent per level; "key": value with one space; empty containers stay "{}" and "[]".
// Strings are kept as written. No line feed is added at the end.
Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent);
// The same over text this layer's compact writers made (not checked again).
std::string IndentCompact(std::string_view compact, std::string_view prefix, std::string_view indent);

}  // namespace vorlane::json
