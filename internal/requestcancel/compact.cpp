// TO BE REPLACED by the JSON layer's compaction once it lands (see compact.h).

#include "internal/requestcancel/compact.h"

namespace vorlane::requestcancel {

namespace {

constexpr int kMaxDepth = 10000;

struct Compactor {
  std::string_view in;
  size_t pos = 0;
  std::string out;

  void skipSpace() {
    while (pos < in.size() && (in[pos] == ' ' || in[pos] == '\t' || in[pos] == '\n' || in[pos] == '\r')) pos++;
  }
  bool digit() const { return pos < in.size() && in[pos] >= '0' && in[pos] <= '9'; }

  bool literal(std::string_view word) {
    if (in.substr(pos, word.size()) != word) return false;
    out += word;
    pos += word.size();
    return true;
  }

  bool number() {
    size_t start = pos;
    if (pos < in.size() && in[pos] == '-') pos++;
    if (!digit()) return false;
    if (in[pos] == '0') {
      pos++;
    } else {
      while (digit()) pos++;
    }
    if (pos < in.size() && in[pos] == '.') {
      pos++;
      if (!digit()) return false;
      while (digit()) pos++;
    }
    if (pos < in.size() && (in[pos] == 'e' || in[pos] == 'E')) {
      pos++;
      if (pos < in.size() && (in[pos] == '+' || in[pos] == '-')) pos++;
      if (!digit()) return false;
      while (digit()) pos++;
    }
    out += in.substr(start, pos - start);
    return true;
  }

  bool string() {
    size_t start = pos++;
    while (pos < in.size()) {
      auto c = static_cast<unsigned char>(in[pos]);
      if (c == '"') {
        pos++;
        out += in.substr(start, pos - start);
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        pos++;
        if (pos >= in.size()) return false;
        char e = in[pos];
        if (e == 'u') {
          for (int i = 1; i <= 4; i++) {
            if (pos + static_cast<size_t>(i) >= in.size()) return false;
            char h = in[pos + static_cast<size_t>(i)];
            bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
            if (!hex) return false;
          }
          pos += 5;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') return false;
      }
      pos++;
    }
    return false;
  }

  bool value(int depth) {
    if (depth > kMaxDepth) return false;
    skipSpace();
    if (pos >= in.size()) return false;
    switch (in[pos]) {
      case '{': {
        out += '{';
        pos++;
        skipSpace();
        if (pos < in.size() && in[pos] == '}') {
          out += '}';
          pos++;
          return true;
        }
        for (;;) {
          skipSpace();
          if (pos >= in.size() || in[pos] != '"' || !string()) return false;
          skipSpace();
          if (pos >= in.size() || in[pos] != ':') return false;
          out += ':';
          pos++;
          if (!value(depth + 1)) return false;
          skipSpace();
          if (pos < in.size() && in[pos] == ',') {
            out += ',';
            pos++;
            continue;
          }
          if (pos < in.size() && in[pos] == '}') {
            out += '}';
            pos++;
            return true;
          }
          return false;
        }
      }
      case '[': {
        out += '[';
        pos++;
        skipSpace();
        if (pos < in.size() && in[pos] == ']') {
          out += ']';
          pos++;
          return true;
        }
        for (;;) {
          if (!value(depth + 1)) return false;
          skipSpace();
          if (pos < in.size() && in[pos] == ',') {
            out += ',';
            pos++;
            continue;
          }
          if (pos < in.size() && in[pos] == ']') {
            out += ']';
            pos++;
            return true;
          }
          return false;
        }
      }
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }
};

}  // namespace

std::optional<std::string> compactJSON(std::string_view text) {
  Compactor c{text};
  if (!c.value(0)) return std::nullopt;
  c.skipSpace();
  if (c.pos != text.size()) return std::nullopt;
  return std::move(c.out);
}

}  // namespace vorlane::requestcancel
