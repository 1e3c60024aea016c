#include "platform/sigstore/protojson.h"

#include <algorithm>
#include <charconv>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/json/writer.h"

namespace vorlane::sigstore::protojson {

namespace {

// Either base64 alphabet, padded or not, as proto3's JSON reader accepts bytes.
Result<vorlane::Bytes> decodeBase64(std::string_view s) {
  bool url = s.find_first_of("-_") != std::string_view::npos;
  std::string_view unpadded = s;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.remove_suffix(1);
  if (s.size() - unpadded.size() > 2) return std::unexpected(New("illegal base64 data: too much padding"));
  // Padded text must be padded fully; the raw decoder then reads the rest.
  if (unpadded.size() != s.size() && s.size() % 4 != 0) return std::unexpected(New("illegal base64 data: bad padding"));
  return (url ? base64::RawURLEncoding : base64::RawStdEncoding).DecodeString(unpadded);
}

Result<int64_t> parseInt64(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::unexpected(Errorf("%q is not a 64-bit integer", text));
  }
  return v;
}

}  // namespace

Result<Message> Message::Of(const json::Value& v, std::string_view message) {
  if (v.IsNull()) return Message(nullptr, message);
  if (v.kind() != json::Value::Kind::kObject) return std::unexpected(Errorf("%s: not a JSON object", message));
  return Message(&v, message);
}

Result<const json::Value*> Message::Field(std::string_view jsonName, std::string_view protoName) {
  seen_.emplace_back(jsonName);
  if (protoName != jsonName) seen_.emplace_back(protoName);
  if (v_ == nullptr) return nullptr;
  const json::Value* a = v_->Find(jsonName);
  const json::Value* b = protoName != jsonName ? v_->Find(protoName) : nullptr;
  if (a != nullptr && b != nullptr) {
    return std::unexpected(Errorf("%s: field %s is given twice (as %q and %q)", name_, jsonName, jsonName, protoName));
  }
  const json::Value* f = a != nullptr ? a : b;
  if (f != nullptr && f->IsNull()) return nullptr;
  return f;
}

Error Message::String(std::string_view jsonName, std::string_view protoName, std::string& out) {
  auto f = Field(jsonName, protoName);
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  if ((*f)->kind() != json::Value::Kind::kString) return Errorf("%s: %s is not a string", name_, jsonName);
  out = (*f)->StringValue();
  return nullptr;
}

Error Message::Bytes(std::string_view jsonName, std::string_view protoName, vorlane::Bytes& out) {
  auto f = Field(jsonName, protoName);
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  auto b = BytesValue(**f, Sprintf("%s: %s", name_, jsonName));
  if (!b) return b.error();
  out = std::move(*b);
  return nullptr;
}

Error Message::Int64(std::string_view jsonName, std::string_view protoName, int64_t& out) {
  auto f = Field(jsonName, protoName);
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  const json::Value& v = **f;
  Result<int64_t> n = std::unexpected(Error());
  if (v.kind() == json::Value::Kind::kString) {
    n = parseInt64(v.StringValue());
  } else if (v.kind() == json::Value::Kind::kNumber) {
    n = parseInt64(v.NumberText());
  } else {
    return Errorf("%s: %s is neither a number nor a text", name_, jsonName);
  }
  if (!n) return Errorf("%s: %s: %w", name_, jsonName, n.error());
  out = *n;
  return nullptr;
}

Error Message::Enum(std::string_view jsonName, std::string_view protoName, EnumTable table, int& out) {
  auto f = Field(jsonName, protoName);
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  const json::Value& v = **f;
  if (v.kind() == json::Value::Kind::kString) {
    for (auto [name, number] : table) {
      if (name == v.StringValue()) {
        out = number;
        return nullptr;
      }
    }
    return Errorf("%s: %s: unknown value %q", name_, jsonName, v.StringValue());
  }
  if (v.kind() == json::Value::Kind::kNumber) {
    auto n = parseInt64(v.NumberText());
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return Errorf("%s: %s: %s is not an enum number", name_, jsonName, v.NumberText());
    out = static_cast<int>(*n);
    return nullptr;
  }
  return Errorf("%s: %s is neither a name nor a number", name_, jsonName);
}

Error Message::Timestamp(std::string_view jsonName, std::string_view protoName, os::Time& out, bool& present) {
  present = false;
  auto f = Field(jsonName, protoName);
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  if ((*f)->kind() != json::Value::Kind::kString) return Errorf("%s: %s is not a timestamp text", name_, jsonName);
  auto t = os::ParseRFC3339((*f)->StringValue());
  if (!t) return Errorf("%s: %s: %w", name_, jsonName, t.error());
  out = t->UTC();
  present = true;
  return nullptr;
}

Error Message::Repeated(std::string_view jsonName, std::string_view protoName, size_t max,
                        const std::function<Error(const json::Value&)>& each) {
  auto f = Field(jsonName, protoName);
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  if ((*f)->kind() != json::Value::Kind::kArray) return Errorf("%s: %s is not a list", name_, jsonName);
  const auto& items = (*f)->Items();
  if (items.size() > max) {
    return Errorf("%s: %s holds %d elements, more than the cap of %d", name_, jsonName,
                  static_cast<int64_t>(items.size()), static_cast<int64_t>(max));
  }
  for (const json::Value& item : items) {
    if (Error e = each(item)) return e;
  }
  return nullptr;
}

Error Message::Done() const {
  if (v_ == nullptr) return nullptr;
  for (const json::Member& m : v_->Members()) {
    if (std::find(seen_.begin(), seen_.end(), m.Key) == seen_.end()) {
      return Errorf("%s: unknown field %q", name_, m.Key);
    }
  }
  return nullptr;
}

Result<vorlane::Bytes> BytesValue(const json::Value& v, std::string_view what) {
  if (v.kind() != json::Value::Kind::kString) return std::unexpected(Errorf("%s is not a base64 text", what));
  auto b = decodeBase64(v.StringValue());
  if (!b) return std::unexpected(Errorf("%s: %w", what, b.error()));
  return b;
}

Result<std::string> StringValue(const json::Value& v, std::string_view what) {
  if (v.kind() != json::Value::Kind::kString) return std::unexpected(Errorf("%s is not a string", what));
  return v.StringValue();
}

void Writer::key(std::string_view name) {
  if (out_.size() > 1) out_ += ',';
  json::AppendString(out_, name, false);
  out_ += ':';
}

Writer& Writer::String(std::string_view name, std::string_view v) {
  if (v.empty()) return *this;
  key(name);
  json::AppendString(out_, v, false);
  return *this;
}

Writer& Writer::Bytes(std::string_view name, std::span<const uint8_t> v) {
  if (v.empty()) return *this;
  key(name);
  json::AppendString(out_, base64::StdEncoding.EncodeToString(v), false);
  return *this;
}

Writer& Writer::Int64(std::string_view name, int64_t v) {
  if (v == 0) return *this;
  key(name);
  out_ += '"' + std::to_string(v) + '"';
  return *this;
}

Writer& Writer::Enum(std::string_view name, EnumTable table, int v) {
  if (v == 0) return *this;
  key(name);
  for (auto [n, number] : table) {
    if (number == v) {
      json::AppendString(out_, n, false);
      return *this;
    }
  }
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::Timestamp(std::string_view name, const os::Time& t) {
  key(name);
  json::AppendString(out_, os::FormatRFC3339Nano(t.UTC()), false);
  return *this;
}

Writer& Writer::Raw(std::string_view name, std::string_view json) {
  key(name);
  out_ += json;
  return *this;
}

Writer& Writer::RawList(std::string_view name, const std::vector<std::string>& elements) {
  if (elements.empty()) return *this;
  key(name);
  out_ += '[';
  for (size_t i = 0; i < elements.size(); i++) {
    if (i > 0) out_ += ',';
    out_ += elements[i];
  }
  out_ += ']';
  return *this;
}

Writer& Writer::BytesList(std::string_view name, const std::vector<vorlane::Bytes>& elements) {
  std::vector<std::string> texts;
  for (const vorlane::Bytes& b : elements) {
    std::string s;
    json::AppendString(s, base64::StdEncoding.EncodeToString(b), false);
    texts.push_back(std::move(s));
  }
  return RawList(name, texts);
}

}  // namespace vorlane::sigstore::protojson
