#include "platform/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/utf8.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"

namespace vorlane::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Per ASCII byte: 0 copied as it is, 1 needs an escape, 2 needs one only when HTML-safe.
constexpr std::array<uint8_t, 128> kEscapeClass = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  t['<'] = 2;
  t['>'] = 2;
  t['&'] = 2;
  return t;
}();

void appendU00(std::string& out, unsigned char b) {
  out += "\\u00";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

void appendFloatForm(std::string& out, double v, int bits) {
  const double a = std::fabs(v);
  char form = 'f';
  if (a != 0) {
    const bool tiny = bits == 32 ? static_cast<float>(a) < 1e-6f : a < 1e-6;
    const bool huge = bits == 32 ? static_cast<float>(a) >= 1e21f : a >= 1e21;
    if (tiny || huge) form = 'e';
  }
  std::string s = strconv::FormatFloat(v, form, -1, bits);
  if (form == 'e') {
    // Go's JSON form drops the zero of a one-digit negative exponent: 1e-07 becomes 1e-7.
    const size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  }
  out += s;
}

}  // namespace

void AppendString(std::string& out, std::string_view s, bool escapeHTML) {
  out.push_back('"');
  const size_t n = s.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      const uint8_t cls = kEscapeClass[b];
      if (cls == 0 || (cls == 2 && !escapeHTML)) {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: appendU00(out, b); break;
      }
      start = ++i;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(s.substr(i));
    if (d.rune == utf8::kRuneError && d.size == 1) {
      out.append(s.data() + start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(s.data() + start, i - start);
      out += "\\u202";
      out += kHex[d.rune & 0xF];
      i += static_cast<size_t>(d.size);
      start = i;
      continue;
    }
    i += static_cast<size_t>(d.size);
  }
  out.append(s.data() + start, n - start);
  out.push_back('"');
}

void writeJSONString(std::string& out, std::string_view s) {
  out.push_back('"');
  const size_t n = s.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (kEscapeClass[b] == 0) {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: appendU00(out, b); break;  // the HTML three too: 0x3c, 0x3e, 0x26
      }
      start = ++i;
      continue;
    }
    // Only U+2028 and U+2029 (E2 80 A8, E2 80 A9) need an escape above ASCII.
    if (b == 0xE2 && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      out.append(s.data() + start, i - start);
      out += "\\u202";
      out += kHex[8 + (static_cast<unsigned char>(s[i + 2]) & 1)];
      i += 3;
      start = i;
      continue;
    }
    ++i;
  }
  out.append(s.data() + start, n - start);
  out.push_back('"');
}

Error AppendFloat(std::string& out, double v, int bits) {
  if (std::isnan(v) || std::isinf(v)) {
    return Error::Make<UnsupportedValueError>(strconv::FormatFloat(v, 'g', -1, bits));
  }
  appendFloatForm(out, v, bits);
  return nullptr;
}

Error writeJSONFloat(std::string& out, double v) {
  if (std::isnan(v) || std::isinf(v)) return Errorf("abi: unsupported float value %v", v);
  appendFloatForm(out, v, 64);
  return nullptr;
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendUint(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

Error AppendCompact(std::string& out, std::string_view src, bool escapeHTML) {
  ReaderOptions opt;
  opt.NumbersAsText = true;
  opt.ReplaceInvalidUTF8 = true;  // kept as written, as Go's compaction keeps it
  Reader r(src, opt);
  auto raw = r.RawValue();
  if (!raw) {
    if (raw.error() == ErrEndOfInput()) {
      return Error::Make<SyntaxError>("unexpected end of JSON input", static_cast<int64_t>(src.size()));
    }
    return raw.error();
  }
  if (r.Peek()) return Error::Make<SyntaxError>("unexpected data after top-level value", r.Offset());
  const std::string_view v = *raw;
  out.reserve(out.size() + v.size());
  bool inString = false;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (!inString) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (c == '"') inString = true;
      out.push_back(c);
      continue;
    }
    if (c == '\\') {
      out.push_back(c);
      out.push_back(v[++i]);
      continue;
    }
    if (c == '"') inString = false;
    if (escapeHTML) {
      if (c == '<' || c == '>' || c == '&') {
        appendU00(out, static_cast<unsigned char>(c));
        continue;
      }
      if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(v[i + 2]) & 0xFE) == 0xA8) {
        out += "\\u202";
        out += kHex[8 + (static_cast<unsigned char>(v[i + 2]) & 1)];
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return nullptr;
}

Result<std::string> Compact(std::string_view src, bool escapeHTML) {
  std::string out;
  if (Error err = AppendCompact(out, src, escapeHTML)) return std::unexpected(err);
  return out;
}

Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent) {
  auto compact = Compact(src, false);
  if (!compact) return std::unexpected(compact.error());
  return IndentCompact(*compact, prefix, indent);
}

std::string IndentCompact(std::string_view v, std::string_view prefix, std::string_view indent) {
  std::string out;
  out.reserve(v.size() * 2);
  int depth = 0;
  bool inString = false;
  auto newline = [&] {
    out.push_back('\n');
    out += prefix;
    for (int k = 0; k < depth; ++k) out += indent;
  };
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (inString) {
      out.push_back(c);
      if (c == '\\') {
        out.push_back(v[++i]);
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        out.push_back(c);
        break;
      case '{':
      case '[':
        out.push_back(c);
        if (i + 1 < v.size() && (v[i + 1] == '}' || v[i + 1] == ']')) {
          out.push_back(v[++i]);
          break;
        }
        ++depth;
        newline();
        break;
      case '}':
      case ']':
        --depth;
        newline();
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        newline();
        break;
      case ':':
        out += ": ";
        break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

}  // namespace vorlane::json
