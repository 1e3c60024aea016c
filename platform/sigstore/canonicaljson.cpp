#include "platform/sigstore/canonicaljson.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/utf8.h"
#include "platform/sigstore/bundle.h"

namespace vorlane::sigstore {

namespace {

std::u16string utf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    auto [r, n] = utf8::DecodeRune(s.substr(i));
    i += n > 0 ? static_cast<size_t>(n) : 1;
    if (r >= 0x10000) {
      r -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (r >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (r & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(r));
    }
  }
  return out;
}

void appendString(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// ECMAScript's Number::toString of a finite double.
Result<std::string> number(std::string_view literal) {
  auto d = strconv::ParseFloat(literal, 64);
  if (!d || !std::isfinite(*d)) return std::unexpected(Errorf("number %s is outside the range canonical JSON writes", literal));
  double v = *d;
  if (v == 0) return std::string("0");
  std::string out;
  if (v < 0) {
    out += '-';
    v = -v;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // d.ddde±XX
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp = std::stoi(std::string(sci.substr(e + 1)));
  int k = static_cast<int>(digits.size());
  int n = exp + 1;
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += "e";
    out += n - 1 >= 0 ? "+" : "-";
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

Error write(std::string& out, const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::kNull: out += "null"; return nullptr;
    case json::Value::Kind::kBool: out += v.BoolValue() ? "true" : "false"; return nullptr;
    case json::Value::Kind::kNumber: {
      auto n = number(v.NumberText());
      if (!n) return n.error();
      out += *n;
      return nullptr;
    }
    case json::Value::Kind::kString: appendString(out, v.StringValue()); return nullptr;
    case json::Value::Kind::kArray: {
      out += '[';
      bool first = true;
      for (const json::Value& item : v.Items()) {
        if (!first) out += ',';
        first = false;
        if (Error e = write(out, item)) return e;
      }
      out += ']';
      return nullptr;
    }
    case json::Value::Kind::kObject: {
      std::vector<std::pair<std::u16string, const json::Member*>> members;
      for (const json::Member& m : v.Members()) members.emplace_back(utf16(m.Key), &m);
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [key, m] : members) {
        if (!first) out += ',';
        first = false;
        appendString(out, m->Key);
        out += ':';
        if (Error e = write(out, m->Val)) return e;
      }
      out += '}';
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

Result<std::string> CanonicalJSON(const json::Value& v) {
  std::string out;
  if (Error e = write(out, v)) return std::unexpected(Errorf("canonical json: %w", e));
  return out;
}

Result<std::string> CanonicalJSON(std::string_view text) {
  auto v = json::Value::Parse(text, kMaxJSONDepth);
  if (!v) return std::unexpected(Errorf("canonical json: %w", v.error()));
  return CanonicalJSON(*v);
}

}  // namespace vorlane::sigstore
