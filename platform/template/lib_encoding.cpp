// Encodings: base64 and base32 (decoding failures come back as the text, as sprig does),
// SHA-256, and JSON as Go's encoding/json writes and reads free-form values.

#include <cmath>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/base/strconv.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string base32Encode(std::string_view src) {
  std::string out;
  for (size_t i = 0; i < src.size(); i += 5) {
    size_t n = std::min<size_t>(5, src.size() - i);
    uint8_t s[5] = {};
    for (size_t j = 0; j < n; j++) s[j] = static_cast<uint8_t>(src[i + j]);
    uint8_t b[8] = {
        static_cast<uint8_t>(s[0] >> 3),
        static_cast<uint8_t>((s[0] << 2 | s[1] >> 6) & 0x1F),
        static_cast<uint8_t>((s[1] >> 1) & 0x1F),
        static_cast<uint8_t>((s[1] << 4 | s[2] >> 4) & 0x1F),
        static_cast<uint8_t>((s[2] << 1 | s[3] >> 7) & 0x1F),
        static_cast<uint8_t>((s[3] >> 2) & 0x1F),
        static_cast<uint8_t>((s[3] << 3 | s[4] >> 5) & 0x1F),
        static_cast<uint8_t>(s[4] & 0x1F),
    };
    static constexpr size_t kChars[] = {0, 2, 4, 5, 7, 8};
    for (size_t j = 0; j < 8; j++) out += j < kChars[n] ? kBase32[b[j]] : '=';
  }
  return out;
}

// Go's base32.StdEncoding.DecodeString, with its offsets of the first bad byte.
Result<std::string> base32Decode(std::string_view text) {
  std::string src;
  for (char c : text) {
    if (c != '\r' && c != '\n') src += c;
  }
  auto corrupt = [](size_t at) { return std::unexpected(New(Sprintf("illegal base32 data at input byte %d", at))); };
  auto decodeMap = [](char c) -> int {
    size_t i = kBase32.find(c);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
  };
  const size_t olen = src.size();
  size_t pos = 0;
  std::string out;
  bool end = false;
  while (pos < olen && !end) {
    uint8_t dbuf[8] = {};
    size_t dlen = 8;
    for (size_t j = 0; j < 8;) {
      if (pos == olen) return corrupt(olen - j);
      char in = src[pos++];
      size_t left = olen - pos;
      if (in == '=' && j >= 2 && left < 8) {
        if (left + j < 7) return corrupt(olen);
        for (size_t k = 0; k < 7 - j; k++) {
          if (left > k && src[pos + k] != '=') return corrupt(pos + k - 1 + 0);
        }
        dlen = j;
        end = true;
        if (dlen == 1 || dlen == 3 || dlen == 6) return corrupt(pos - 1);
        break;
      }
      int d = decodeMap(in);
      if (d < 0) return corrupt(pos - 1);
      dbuf[j++] = static_cast<uint8_t>(d);
    }
    uint8_t o[5] = {
        static_cast<uint8_t>(dbuf[0] << 3 | dbuf[1] >> 2),
        static_cast<uint8_t>(dbuf[1] << 6 | dbuf[2] << 1 | dbuf[3] >> 4),
        static_cast<uint8_t>(dbuf[3] << 4 | dbuf[4] >> 1),
        static_cast<uint8_t>(dbuf[4] << 7 | dbuf[5] << 2 | dbuf[6] >> 3),
        static_cast<uint8_t>(dbuf[6] << 5 | dbuf[7]),
    };
    size_t n = dlen == 8 ? 5 : dlen == 7 ? 4 : dlen == 5 ? 3 : dlen == 4 ? 2 : dlen == 2 ? 1 : 0;
    out.append(reinterpret_cast<const char*>(o), n);
  }
  return out;
}

// encoding/json's Marshal of a free-form value.
Error marshal(std::string& out, const Value& v, bool escapeHTML, int depth) {
  if (depth > 1000) return New("json: unsupported value: encountered a cycle");
  switch (v.kind()) {
    case Kind::kInvalid:
    case Kind::kInterface:
      out += "null";
      return nullptr;
    case Kind::kBool:
      out += v.AsBool() ? "true" : "false";
      return nullptr;
    case Kind::kInt:
      json::AppendInt(out, v.AsInt());
      return nullptr;
    case Kind::kUint:
      json::AppendUint(out, v.AsUint());
      return nullptr;
    case Kind::kFloat:
      return json::AppendFloat(out, v.AsFloat(), v.type()->bits == 32 ? 32 : 64);
    case Kind::kString:
      if (v.type()->name == "json.Number") {
        std::string_view n = v.AsString();
        if (n.empty()) n = "0";
        if (!json::Compact(n, false)) return New(Sprintf("json: invalid number literal %q", v.AsString()));
        out += n;
        return nullptr;
      }
      json::AppendString(out, v.AsString(), escapeHTML);
      return nullptr;
    case Kind::kList: {
      if (v.IsNil()) {
        out += "null";
        return nullptr;
      }
      out += '[';
      for (size_t i = 0; i < v.Len(); i++) {
        if (i > 0) out += ',';
        if (Error err = marshal(out, v.At(i), escapeHTML, depth + 1)) return err;
      }
      out += ']';
      return nullptr;
    }
    case Kind::kMap: {
      if (v.IsNil()) {
        out += "null";
        return nullptr;
      }
      out += '{';
      bool first = true;
      for (std::string_view k : v.SortedKeys()) {
        if (!first) out += ',';
        first = false;
        json::AppendString(out, k, escapeHTML);
        out += ':';
        Value item;
        v.Find(k, &item);
        if (Error err = marshal(out, item, escapeHTML, depth + 1)) return err;
      }
      out += '}';
      return nullptr;
    }
    case Kind::kFunc:
      return New(Sprintf("json: unsupported type: %s", v.TypeName()));
    case Kind::kOpaque:
      // Opaque values (versions and the like) marshal as their text, unless their type says.
      if (v.type()->jsonValue != nullptr) return marshal(out, v.type()->jsonValue(v), escapeHTML, depth + 1);
      if (v.type()->stringer != nullptr) {
        json::AppendString(out, v.type()->stringer(v), escapeHTML);
      } else {
        out += "{}";
      }
      return nullptr;
  }
  return nullptr;
}

Result<std::string> toJSON(const Value& v, bool escapeHTML) {
  std::string out;
  if (Error err = marshal(out, v, escapeHTML, 0)) return std::unexpected(err);
  return out;
}

// A JSON document decoded as Go decodes into interface {}: objects as maps (a repeated key keeps
// its last value), arrays as lists, numbers as float64. A number beyond float64 reads as nil and
// the first such failure is kept in typeError, as Go's decoder keeps going and reports it last.
Result<Value> readValue(json::Reader& r, const json::Token& t, Error& typeError) {
  switch (t.Kind) {
    case json::TokenKind::kNull:
      return Value::Nil();
    case json::TokenKind::kTrue:
      return Value::Bool(true);
    case json::TokenKind::kFalse:
      return Value::Bool(false);
    case json::TokenKind::kNumber: {
      auto f = strconv::ParseFloat(t.Text, 64);
      if (f) return Value::Float(*f);
      if (!typeError) {
        typeError = New("json: cannot unmarshal number " + std::string(t.Text) + " into Go value of type float64");
      }
      return Value::Nil();
    }
    case json::TokenKind::kString:
      return Value::String(std::string(t.Text));
    case json::TokenKind::kBeginArray: {
      std::vector<Value> items;
      for (;;) {
        auto next = r.Next();
        if (!next) return std::unexpected(next.error());
        if (next->Kind == json::TokenKind::kEndArray) break;
        auto item = readValue(r, *next, typeError);
        if (!item) return item;
        items.push_back(*item);
      }
      return NewList(std::move(items));
    }
    case json::TokenKind::kBeginObject: {
      std::map<std::string, Value, std::less<>> entries;
      for (;;) {
        auto key = r.Next();
        if (!key) return std::unexpected(key.error());
        if (key->Kind == json::TokenKind::kEndObject) break;
        std::string k(key->Text);
        auto next = r.Next();
        if (!next) return std::unexpected(next.error());
        auto item = readValue(r, *next, typeError);
        if (!item) return item;
        entries[k] = *item;
      }
      return NewMap(std::move(entries));
    }
    default:
      return std::unexpected(New("json: unexpected token"));
  }
}

// Go's texts: the syntax error's message alone, and "unexpected end of JSON input".
Error goJSONError(const Error& err) {
  if (Is(err, json::ErrEndOfInput())) return New("unexpected end of JSON input");
  if (const auto* se = As<json::SyntaxError>(err)) return New(se->Msg);
  return err;
}

Result<Value> decodeJSON(std::string_view text, Error& typeError) {
  json::ReaderOptions opt;
  opt.ReplaceInvalidUTF8 = true;
  opt.NumbersAsText = true;
  json::Reader r(text, opt);
  auto first = r.Next();
  if (!first) return std::unexpected(first.error());
  auto v = readValue(r, *first, typeError);
  if (!v) return v;
  if (auto c = r.Peek()) {
    std::string ch = *c == '\'' ? "'\\''" : *c == '"' ? "'\"'" : "'" + std::string(1, *c) + "'";
    return std::unexpected(New("invalid character " + ch + " after top-level value"));
  }
  return v;
}

// The decoded value and, for a number beyond float64, the failure that comes with it.
struct DecodedJSON {
  Value value;
  Error err;
};

DecodedJSON fromJSON(std::string_view text) {
  Error typeError;
  auto v = decodeJSON(text, typeError);
  if (v) return {*v, typeError};
  if (As<json::SyntaxError>(v.error()) != nullptr || Is(v.error(), json::ErrEndOfInput())) {
    // Go's scanner ends the input by stepping over one more space: where a space is no valid
    // next byte (inside a literal, a number or an escape) its message names that space.
    const auto* se = As<json::SyntaxError>(v.error());
    if (se == nullptr || se->Msg.starts_with("unexpected end")) {
      Error ignored;
      auto spaced = decodeJSON(std::string(text) + " ", ignored);
      const auto* at = spaced ? nullptr : As<json::SyntaxError>(spaced.error());
      if (at != nullptr && at->Offset == static_cast<int64_t>(text.size())) return {Value::Nil(), New(at->Msg)};
    }
  }
  return {Value::Nil(), goJSONError(v.error())};
}

}  // namespace

void AddEncodingFuncs(FuncMap& m) {
  auto text = [](std::string t) -> Result<Value> { return Value::String(std::move(t)); };
  m["b64enc"] = Fn({kStr}, kStr, [=](std::span<const Value> a) { return text(base64::StdEncoding.EncodeToString(a[0].AsString())); });
  m["b64dec"] = Fn({kStr}, kStr, [=](std::span<const Value> a) {
    auto b = base64::StdEncoding.DecodeString(a[0].AsString());
    if (!b) return text(b.error().Text());
    return text(std::string(b->begin(), b->end()));
  });
  m["b32enc"] = Fn({kStr}, kStr, [=](std::span<const Value> a) { return text(base32Encode(a[0].AsString())); });
  m["b32dec"] = Fn({kStr}, kStr, [=](std::span<const Value> a) {
    auto b = base32Decode(a[0].AsString());
    return text(b ? *b : b.error().Text());
  });
  m["sha256sum"] = Fn({kStr}, kStr, [=](std::span<const Value> a) { return text(sha256::HexOf(a[0].AsString())); });

  m["toJson"] = Fn({kAny}, kStr, [=](std::span<const Value> a) { return text(toJSON(a[0], true).value_or("")); });
  m["mustToJson"] = Fn({kAny}, kStr, [=](std::span<const Value> a) -> Result<Value> {
    auto j = toJSON(a[0], true);
    if (!j) return std::unexpected(j.error());
    return text(*j);
  }, true);
  auto pretty = [](const Value& v) -> Result<std::string> {
    auto j = toJSON(v, true);
    if (!j) return j;
    return json::IndentCompact(*j, "", "  ");
  };
  m["toPrettyJson"] = Fn({kAny}, kStr, [=](std::span<const Value> a) { return text(pretty(a[0]).value_or("")); });
  m["mustToPrettyJson"] = Fn({kAny}, kStr, [=](std::span<const Value> a) -> Result<Value> {
    auto j = pretty(a[0]);
    if (!j) return std::unexpected(j.error());
    return text(*j);
  }, true);
  // toRawJson panics where mustToRawJson returns the error: both fail the same way here.
  Func raw = Fn({kAny}, kStr, [=](std::span<const Value> a) -> Result<Value> {
    auto j = toJSON(a[0], false);
    if (!j) return std::unexpected(j.error());
    return text(*j);
  });
  m["toRawJson"] = raw;
  m["mustToRawJson"] = raw;
  m["mustToRawJson"].returnsError = true;
  m["fromJson"] = Fn({kStr}, kAny, [](std::span<const Value> a) -> Result<Value> { return fromJSON(a[0].AsString()).value; });
  m["mustFromJson"] = Fn({kStr}, kAny, [](std::span<const Value> a) -> Result<Value> {
    DecodedJSON d = fromJSON(a[0].AsString());
    if (d.err) return std::unexpected(d.err);
    return d.value;
  }, true);
}

}  // namespace vorlane::tmpl::lib
