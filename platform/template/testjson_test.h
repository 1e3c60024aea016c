#pragma once

// Test support: JSON read into template values the way the oracle reads it (integers that fit as
// Go's int, other numbers as float64, objects as map[string]interface {}, arrays as
// []interface {}), and small JSON objects read as fields.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/strconv.h"
#include "platform/json/reader.h"
#include "platform/template/value.h"

namespace vorlane::tmpl::testjson {

inline Result<Value> readValue(json::Reader& r, const json::Token& first) {
  switch (first.Kind) {
    case json::TokenKind::kNull:
      return Value::Nil();
    case json::TokenKind::kTrue:
      return Value::Bool(true);
    case json::TokenKind::kFalse:
      return Value::Bool(false);
    case json::TokenKind::kString:
      return Value::String(std::string(first.Text));
    case json::TokenKind::kNumber: {
      if (auto i = strconv::ParseInt(first.Text, 10, 64)) return Value::Int(*i);
      auto f = strconv::ParseFloat(first.Text, 64);
      return Value::Float(f ? *f : 0);
    }
    case json::TokenKind::kBeginArray: {
      std::vector<Value> items;
      for (;;) {
        auto t = r.Next();
        if (!t) return std::unexpected(t.error());
        if (t->Kind == json::TokenKind::kEndArray) break;
        auto v = readValue(r, *t);
        if (!v) return v;
        items.push_back(std::move(*v));
      }
      return Value::List(std::move(items));
    }
    case json::TokenKind::kBeginObject: {
      std::map<std::string, Value, std::less<>> entries;
      for (;;) {
        auto k = r.Next();
        if (!k) return std::unexpected(k.error());
        if (k->Kind == json::TokenKind::kEndObject) break;
        std::string key(k->Text);
        auto t = r.Next();
        if (!t) return std::unexpected(t.error());
        auto v = readValue(r, *t);
        if (!v) return v;
        entries[key] = std::move(*v);
      }
      return Value::Map(std::move(entries));
    }
    default:
      return std::unexpected(New("unexpected JSON token"));
  }
}

inline Result<Value> Parse(std::string_view text) {
  json::ReaderOptions opts;
  opts.NumbersAsText = true;
  json::Reader r(text, opts);
  auto t = r.Next();
  if (!t) return std::unexpected(t.error());
  return readValue(r, *t);
}

// A JSON object's members as values.
class Object {
 public:
  explicit Object(Value v) : v_(std::move(v)) {}
  bool Has(std::string_view k) const {
    Value out;
    return v_.Find(k, &out);
  }
  Value Get(std::string_view k) const {
    Value out;
    if (!v_.Find(k, &out)) return Value();
    return out.Unboxed();
  }
  std::string Text(std::string_view k) const {
    Value out = Get(k);
    return out.kind() == Kind::kString ? std::string(out.AsString()) : std::string();
  }
  std::vector<std::string> Texts(std::string_view k) const {
    std::vector<std::string> out;
    Value l = Get(k);
    if (l.kind() != Kind::kList) return out;
    for (size_t i = 0; i < l.Len(); ++i) out.emplace_back(l.At(i).AsString());
    return out;
  }

 private:
  Value v_;
};

inline Result<Object> ParseObject(std::string_view text) {
  auto v = Parse(text);
  if (!v) return std::unexpected(v.error());
  if (v->kind() != Kind::kMap) return std::unexpected(New("not an object"));
  return Object(std::move(*v));
}

}  // namespace vorlane::tmpl::testjson
