#include "guests/parser/toml/tomltree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/utf8.h"
#include "platform/json/writer.h"
#include "guests/parser/common/treewriter.h"

namespace vorlane::parser {

namespace {

// One value of the document. Tables are built whole before the tree is written: TOML lets a
// table be extended after its sub-tables, and arrays of tables grow by later headers.
struct node {
  enum class Kind : uint8_t { kTable, kArray, kScalar };
  Kind kind = Kind::kScalar;
  bool header = false;  // a table defined by its own [header]
  bool dotted = false;  // a table made by a dotted key
  bool frozen = false;  // an inline table or a static array: nothing may extend it
  bool tables = false;  // an array of tables
  int depth = 0;
  std::string scalar;  // a scalar's JSON text
  std::vector<std::pair<std::string, std::unique_ptr<node>>> members;
  std::unordered_map<std::string, node*> index;
  std::vector<std::unique_ptr<node>> items;
  Position start, end;

  node* find(const std::string& key) const {
    auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
  }
};

struct keyPart {
  std::string name;
  size_t offset = 0;
};

bool isBare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

class reader {
 public:
  reader(std::string_view input, const Options& options) : in_(input), opt_(options), pos_(input) {
    root_.kind = node::Kind::kTable;
    root_.header = true;
    current_ = &root_;
  }

  abi::ParseOutput run() {
    if (in_.size() > kTOMLMaxInput) {
      fail(Sprintf("input larger than %d bytes", static_cast<int64_t>(kTOMLMaxInput)), 0, "input-too-large");
      return finish();
    }
    if (const size_t bad = FirstInvalidUTF8(in_); bad != std::string_view::npos) {
      fail("invalid UTF-8", bad, "invalid-utf8");
      return finish();
    }
    if (opt_.Spans) root_.start = pos_.At(0);
    document();
    if (opt_.Spans) root_.end = pos_.At(static_cast<int64_t>(in_.size()));
    return finish();
  }

 private:
  // ---- faults ----

  bool fail(std::string message, size_t at, std::string_view code = "syntax-error") {
    if (!failed_) {
      failed_ = true;
      message_ = std::move(message);
      code_ = std::string(code);
      at_ = at;
    }
    return false;
  }
  bool unexpected(std::string_view context) {
    if (p_ >= in_.size()) return fail(Sprintf("unexpected end of input %s", context), p_);
    const unsigned char c = static_cast<unsigned char>(in_[p_]);
    if (c == '\n' || c == '\r') return fail(Sprintf("unexpected end of line %s", context), p_);
    if (c < 0x20 || c == 0x7f) return fail(Sprintf("control character U+%04X %s", static_cast<int>(c), context), p_);
    const utf8::Decoded d = utf8::DecodeRune(in_.substr(p_));
    return fail(Sprintf("unexpected %q %s", std::string(in_.substr(p_, static_cast<size_t>(d.size))), context), p_);
  }

  abi::ParseOutput finish() {
    abi::ParseOutput out;
    if (failed_) {
      Halt(out, message_, pos_.At(static_cast<int64_t>(at_)), static_cast<int64_t>(in_.size()), code_);
      return out;
    }
    std::string tree;
    tree.reserve(in_.size());
    std::string pointer;
    if (opt_.Spans) out.Spans.reserve(values_ + 1);
    WriteTree(root_, opt_.Spans, tree, pointer, out);
    out.Tree.Text = std::move(tree);
    for (const auto& [message, at] : warnings_) Warn(out, message, at, "non-finite-number");
    return out;
  }

  // ---- layout ----

  bool atEnd() const { return p_ >= in_.size(); }
  char peek(size_t k = 0) const { return p_ + k < in_.size() ? in_[p_ + k] : '\0'; }
  void spaces() {
    while (!atEnd() && (in_[p_] == ' ' || in_[p_] == '\t')) ++p_;
  }
  bool comment() {
    if (peek() != '#') return true;
    for (++p_; !atEnd() && in_[p_] != '\n'; ++p_) {
      const unsigned char c = static_cast<unsigned char>(in_[p_]);
      if (c == '\r' && peek(1) == '\n') continue;
      if ((c < 0x20 && c != '\t') || c == 0x7f) return unexpected("in a comment");
    }
    return true;
  }
  // A line end: "\n", "\r\n" or the end of the input.
  bool lineEnd() {
    if (atEnd()) return true;
    if (in_[p_] == '\n') {
      ++p_;
      return true;
    }
    if (in_[p_] == '\r' && peek(1) == '\n') {
      p_ += 2;
      return true;
    }
    return unexpected("at the end of a line");
  }
  // White space, comments and line ends inside an array.
  bool arraySpace() {
    for (;;) {
      spaces();
      if (!comment()) return false;
      if (peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) {
        (void)lineEnd();
        continue;
      }
      return true;
    }
  }
  Position at(size_t offset) { return opt_.Spans ? pos_.At(static_cast<int64_t>(offset)) : Position{}; }

  // ---- the document ----

  void document() {
    while (!failed_ && !atEnd()) {
      spaces();
      if (!comment()) return;
      if (atEnd()) return;
      const char c = in_[p_];
      if (c == '\n' || c == '\r') {
        if (!lineEnd()) return;
        continue;
      }
      if (c == '[') {
        if (!header()) return;
      } else if (!keyValue(*current_)) {
        return;
      }
      spaces();
      if (!comment() || !lineEnd()) return;
    }
  }

  bool key(std::vector<keyPart>& parts) {
    for (;;) {
      spaces();
      keyPart part;
      part.offset = p_;
      const char c = peek();
      if (c == '"' || c == '\'') {
        if (peek(1) == c && peek(2) == c) return fail("a key cannot be a multi-line string", p_);
        if (!(c == '"' ? basicString(part.name) : literalString(part.name))) return false;
      } else {
        const size_t begin = p_;
        while (!atEnd() && isBare(in_[p_])) ++p_;
        if (p_ == begin) return unexpected("where a key should be");
        part.name.assign(in_.substr(begin, p_ - begin));
      }
      parts.push_back(std::move(part));
      spaces();
      if (peek() != '.') return true;
      ++p_;
    }
  }

  static std::string dottedName(const std::vector<keyPart>& parts, size_t upTo) {
    std::string name;
    for (size_t i = 0; i <= upTo; ++i) {
      if (i > 0) name.push_back('.');
      name += parts[i].name;
    }
    return name;
  }

  // Every value and table counts against the bound on the tree's size.
  bool count(size_t at) {
    if (++values_ <= kTOMLMaxValues) return true;
    return fail(Sprintf("more than %d values and tables", static_cast<int64_t>(kTOMLMaxValues)), at, "document-too-large");
  }

  node* add(node& table, const keyPart& part, std::unique_ptr<node> child) {
    if (!count(part.offset)) return nullptr;
    if (table.depth + 1 > kTOMLMaxDepth) {
      fail(Sprintf("nesting deeper than %d", kTOMLMaxDepth), part.offset, "nesting-too-deep");
      return nullptr;
    }
    child->depth = table.depth + 1;
    node* raw = child.get();
    table.index.emplace(part.name, raw);
    table.members.emplace_back(part.name, std::move(child));
    return raw;
  }

  std::unique_ptr<node> newTable(size_t offset, bool dotted) {
    auto t = std::make_unique<node>();
    t->kind = node::Kind::kTable;
    t->dotted = dotted;
    t->start = t->end = at(offset);
    return t;
  }

  bool header() {
    const size_t start = p_;
    const bool array = peek(1) == '[';
    p_ += array ? 2 : 1;
    std::vector<keyPart> parts;
    if (!key(parts)) return false;
    if (peek() != ']' || (array && peek(1) != ']')) return unexpected(array ? "where \"]]\" should be" : "where \"]\" should be");
    p_ += array ? 2 : 1;
    node* t = &root_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      node* child = t->find(parts[i].name);
      if (!child) {
        child = add(*t, parts[i], newTable(parts[i].offset, false));
        if (!child) return false;
      } else if (child->kind == node::Kind::kArray && child->tables) {
        child = child->items.back().get();
      } else if (child->kind != node::Kind::kTable || child->frozen) {
        return fail(Sprintf("key %q is already defined as a value", dottedName(parts, i)), parts[i].offset, "duplicate-key");
      }
      t = child;
    }
    const keyPart& last = parts.back();
    node* child = t->find(last.name);
    if (array) {
      if (!child) {
        auto a = std::make_unique<node>();
        a->kind = node::Kind::kArray;
        a->tables = true;
        a->start = a->end = at(start);
        child = add(*t, last, std::move(a));
        if (!child) return false;
      } else if (child->kind != node::Kind::kArray || !child->tables) {
        return fail(Sprintf("key %q is already defined and is not an array of tables", dottedName(parts, parts.size() - 1)),
                    last.offset, "duplicate-key");
      }
      if (child->depth + 1 > kTOMLMaxDepth) return fail(Sprintf("nesting deeper than %d", kTOMLMaxDepth), start, "nesting-too-deep");
      if (!count(start)) return false;
      auto element = newTable(start, false);
      element->header = true;
      element->depth = child->depth + 1;
      current_ = element.get();
      child->items.push_back(std::move(element));
      return true;
    }
    if (!child) {
      child = add(*t, last, newTable(start, false));
      if (!child) return false;
    } else if (child->kind != node::Kind::kTable || child->header || child->dotted || child->frozen) {
      return fail(Sprintf("table %q is already defined", dottedName(parts, parts.size() - 1)), last.offset, "duplicate-key");
    }
    child->header = true;
    current_ = child;
    return true;
  }

  bool keyValue(node& table) {
    std::vector<keyPart> parts;
    if (!key(parts)) return false;
    if (peek() != '=') return unexpected("where \"=\" should follow a key");
    ++p_;
    spaces();
    node* t = &table;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      node* child = t->find(parts[i].name);
      if (!child) {
        child = add(*t, parts[i], newTable(parts[i].offset, true));
        if (!child) return false;
      } else if (child->kind != node::Kind::kTable || !child->dotted || child->frozen) {
        return fail(Sprintf("key %q is already defined", dottedName(parts, i)), parts[i].offset, "duplicate-key");
      }
      t = child;
    }
    const keyPart& last = parts.back();
    if (t->find(last.name)) {
      return fail(Sprintf("key %q is already defined", dottedName(parts, parts.size() - 1)), last.offset, "duplicate-key");
    }
    auto v = value(t->depth + 1);
    if (!v) return false;
    return add(*t, last, std::move(v)) != nullptr;
  }

  // ---- values ----

  std::unique_ptr<node> value(int depth) {
    if (depth > kTOMLMaxDepth) {
      fail(Sprintf("nesting deeper than %d", kTOMLMaxDepth), p_, "nesting-too-deep");
      return nullptr;
    }
    auto v = std::make_unique<node>();
    v->start = at(p_);
    bool ok = false;
    const char c = peek();
    if (c == '"' || c == '\'') {
      std::string text;
      const bool multi = peek(1) == c && peek(2) == c;
      if (c == '"') {
        ok = multi ? multiBasicString(text) : basicString(text);
      } else {
        ok = multi ? multiLiteralString(text) : literalString(text);
      }
      if (ok) json::AppendString(v->scalar, text, false);
    } else if (c == '[') {
      ok = array(*v, depth);
    } else if (c == '{') {
      ok = inlineTable(*v, depth);
    } else if (in_.substr(p_, 4) == "true" && !isBare(peek(4))) {
      p_ += 4;
      v->scalar = "true";
      ok = true;
    } else if (in_.substr(p_, 5) == "false" && !isBare(peek(5))) {
      p_ += 5;
      v->scalar = "false";
      ok = true;
    } else if (isDigit(c) && isDigit(peek(1)) && ((isDigit(peek(2)) && isDigit(peek(3)) && peek(4) == '-') || peek(2) == ':')) {
      ok = dateTime(v->scalar);
    } else if (isDigit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
      ok = number(v->scalar);
    } else {
      unexpected("where a value should be");
    }
    if (!ok) return nullptr;
    v->end = at(p_);
    return v;
  }

  bool array(node& v, int depth) {
    v.kind = node::Kind::kArray;
    v.frozen = true;
    v.depth = depth;
    ++p_;
    for (;;) {
      if (!arraySpace()) return false;
      if (peek() == ']') break;
      if (!count(p_)) return false;
      auto item = value(depth + 1);
      if (!item) return false;
      item->depth = depth + 1;
      v.items.push_back(std::move(item));
      if (!arraySpace()) return false;
      if (peek() == ',') {
        ++p_;
        continue;
      }
      if (peek() != ']') return unexpected("in an array (expecting \",\" or \"]\")");
      break;
    }
    ++p_;
    return true;
  }

  bool inlineTable(node& v, int depth) {
    v.kind = node::Kind::kTable;
    v.depth = depth;
    ++p_;
    spaces();
    if (peek() == '}') {
      ++p_;
      v.frozen = true;
      return true;
    }
    for (;;) {
      if (!keyValue(v)) return false;
      spaces();
      if (peek() == ',') {
        ++p_;
        spaces();
        if (peek() == '}') return fail("trailing comma in an inline table", p_);
        continue;
      }
      if (peek() != '}') return unexpected("in an inline table (expecting \",\" or \"}\")");
      ++p_;
      break;
    }
    freeze(v);
    return true;
  }

  // An inline table and the tables its dotted keys made are closed once the table ends.
  static void freeze(node& t) {
    t.frozen = true;
    for (auto& [key, child] : t.members) {
      if (child->kind == node::Kind::kTable && child->dotted) freeze(*child);
    }
  }

  // ---- strings ----

  bool control(unsigned char c, bool multiLine) const {
    if (c == '\t') return false;
    if (multiLine && c == '\n') return false;
    return c < 0x20 || c == 0x7f;
  }

  bool escape(std::string& out) {
    const size_t start = p_;
    ++p_;  // the backslash
    const char c = peek();
    switch (c) {
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'u':
      case 'U': {
        const size_t n = c == 'u' ? 4 : 8;
        uint32_t r = 0;
        for (size_t k = 1; k <= n; ++k) {
          const char h = peek(k);
          if (!isHex(h)) return fail("invalid unicode escape", start);
          r = r * 16 + static_cast<uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return fail("unicode escape is not a scalar value", start);
        utf8::AppendRune(out, static_cast<Rune>(r));
        p_ += n + 1;
        return true;
      }
      default: return fail("invalid escape sequence", start);
    }
    ++p_;
    return true;
  }

  bool basicString(std::string& out) {
    const size_t start = p_;
    ++p_;
    for (;;) {
      if (atEnd() || in_[p_] == '\n' || in_[p_] == '\r') {
        if (atEnd() || in_[p_] == '\n' || (in_[p_] == '\r' && peek(1) == '\n')) return fail("unterminated string", start);
      }
      const unsigned char c = static_cast<unsigned char>(in_[p_]);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (control(c, false)) return unexpected("in a string");
      out.push_back(static_cast<char>(c));
      ++p_;
    }
  }

  bool literalString(std::string& out) {
    const size_t start = p_;
    ++p_;
    const size_t begin = p_;
    for (;; ++p_) {
      if (atEnd() || in_[p_] == '\n' || (in_[p_] == '\r' && peek(1) == '\n')) return fail("unterminated string", start);
      const unsigned char c = static_cast<unsigned char>(in_[p_]);
      if (c == '\'') break;
      if (control(c, false)) return unexpected("in a string");
    }
    out.assign(in_.substr(begin, p_ - begin));
    ++p_;
    return true;
  }

  // The closing delimiter of a multi-line string: three quotes, and up to two more that belong
  // to the content.
  enum class close : uint8_t { kNo, kYes, kTooMany };
  close closes(char quote, std::string& out) {
    if (peek() != quote || peek(1) != quote || peek(2) != quote) return close::kNo;
    size_t run = 3;
    while (peek(run) == quote) ++run;
    if (run > 5) {
      fail("more than five quotes end a multi-line string", p_);
      return close::kTooMany;
    }
    out.append(run - 3, quote);
    p_ += run;
    return close::kYes;
  }

  bool newlineAt() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  void takeNewline(std::string& out) {
    if (peek() == '\r') ++p_;
    ++p_;
    out.push_back('\n');
  }

  bool multiBasicString(std::string& out) {
    const size_t start = p_;
    p_ += 3;
    if (newlineAt()) {
      if (peek() == '\r') ++p_;
      ++p_;
    }
    for (;;) {
      if (atEnd()) return fail("unterminated string", start);
      if (const close c = closes('"', out); c != close::kNo) return c == close::kYes;
      const unsigned char c = static_cast<unsigned char>(in_[p_]);
      if (newlineAt()) {
        takeNewline(out);
        continue;
      }
      if (c == '\\') {
        // A line-ending backslash trims the line end and the white space after it.
        size_t k = 1;
        while (peek(k) == ' ' || peek(k) == '\t') ++k;
        if (peek(k) == '\n' || (peek(k) == '\r' && peek(k + 1) == '\n')) {
          p_ += k;
          while (!atEnd() && (in_[p_] == ' ' || in_[p_] == '\t' || newlineAt())) p_ += in_[p_] == '\r' ? 2 : 1;
          continue;
        }
        if (!escape(out)) return false;
        continue;
      }
      if (control(c, true)) return unexpected("in a string");
      out.push_back(static_cast<char>(c));
      ++p_;
    }
  }

  bool multiLiteralString(std::string& out) {
    const size_t start = p_;
    p_ += 3;
    if (newlineAt()) {
      if (peek() == '\r') ++p_;
      ++p_;
    }
    for (;;) {
      if (atEnd()) return fail("unterminated string", start);
      if (const close c = closes('\'', out); c != close::kNo) return c == close::kYes;
      if (newlineAt()) {
        takeNewline(out);
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(in_[p_]);
      if (control(c, true)) return unexpected("in a string");
      out.push_back(static_cast<char>(c));
      ++p_;
    }
  }

  // ---- numbers, dates and times ----

  // Digits with single underscores between them, appended without the underscores.
  bool digits(std::string& out, bool (*ok)(char)) {
    const size_t start = p_;
    if (!ok(peek())) return unexpected("where a digit should be");
    while (!atEnd()) {
      if (ok(in_[p_])) {
        out.push_back(in_[p_++]);
      } else if (in_[p_] == '_' && ok(peek(1))) {
        ++p_;
      } else {
        break;
      }
    }
    (void)start;
    return true;
  }

  bool number(std::string& out) {
    const size_t start = p_;
    std::string sign;
    if (peek() == '+' || peek() == '-') {
      if (peek() == '-') sign = "-";
      ++p_;
    }
    if (in_.substr(p_, 3) == "inf" || in_.substr(p_, 3) == "nan") {
      const std::string word = (in_.substr(p_, 3) == "nan" ? "" : sign) + std::string(in_.substr(p_, 3));
      p_ += 3;
      if (isBare(peek())) return unexpected("after a number");
      json::AppendString(out, word, false);
      warnings_.emplace_back(Sprintf("%q has no JSON number; kept as text", std::string(in_.substr(start, p_ - start))),
                             pos_.At(static_cast<int64_t>(start)));
      return true;
    }
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      if (start != p_) return fail("a sign is not allowed before a hexadecimal, octal or binary integer", start);
      const char base = peek(1);
      p_ += 2;
      std::string text;
      bool (*ok)(char) = base == 'x'   ? +[](char c) { return isHex(c); }
                         : base == 'o' ? +[](char c) { return c >= '0' && c <= '7'; }
                                       : +[](char c) { return c == '0' || c == '1'; };
      if (!digits(text, ok)) return false;
      const unsigned shift = base == 'x' ? 4 : base == 'o' ? 3 : 1;
      uint64_t v = 0;
      for (char c : text) {
        const uint64_t d = static_cast<uint64_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        if (v > (uint64_t{INT64_MAX} >> shift)) return fail("integer does not fit 64 bits", start);
        v = (v << shift) | d;
      }
      if (v > uint64_t{INT64_MAX}) return fail("integer does not fit 64 bits", start);
      if (isBare(peek()) || peek() == '.') return unexpected("after a number");
      out = strconv::FormatUint(v, 10);
      return true;
    }
    std::string intPart;
    if (!digits(intPart, +[](char c) { return isDigit(c); })) return false;
    if (intPart.size() > 1 && intPart[0] == '0') return fail("leading zeros are not allowed", start);
    bool isFloat = false;
    std::string text = sign + intPart;
    if (peek() == '.') {
      ++p_;
      text.push_back('.');
      if (!digits(text, +[](char c) { return isDigit(c); })) return false;
      isFloat = true;
    }
    if (peek() == 'e' || peek() == 'E') {
      text.push_back(in_[p_++]);
      if (peek() == '+' || peek() == '-') text.push_back(in_[p_++]);
      if (!digits(text, +[](char c) { return isDigit(c); })) return false;
      isFloat = true;
    }
    if (isBare(peek()) || peek() == '.' || peek() == '+') return unexpected("after a number");
    if (isFloat) {
      out = std::move(text);
      return true;
    }
    // Decimal integers: within the signed 64-bit range, written without sign noise ("-0" is 0).
    uint64_t v = 0;
    for (char c : intPart) {
      const uint64_t d = static_cast<uint64_t>(c - '0');
      if (v > (UINT64_MAX - d) / 10) return fail("integer does not fit 64 bits", start);
      v = v * 10 + d;
    }
    const uint64_t limit = sign.empty() ? uint64_t{INT64_MAX} : uint64_t{INT64_MAX} + 1;
    if (v > limit) return fail("integer does not fit 64 bits", start);
    out = (v == 0 ? "" : sign) + strconv::FormatUint(v, 10);
    return true;
  }

  // n digits exactly, as a number.
  bool fixed(size_t n, int& value, std::string& out) {
    value = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!isDigit(peek())) return unexpected("in a date or time");
      value = value * 10 + (in_[p_] - '0');
      out.push_back(in_[p_++]);
    }
    return true;
  }

  bool expect(char c, std::string& out) {
    if (peek() != c) return unexpected("in a date or time");
    out.push_back(in_[p_++]);
    return true;
  }

  bool time(std::string& out, size_t start) {
    int hour = 0, minute = 0, second = 0;
    if (!fixed(2, hour, out) || !expect(':', out) || !fixed(2, minute, out) || !expect(':', out) ||
        !fixed(2, second, out)) {
      return false;
    }
    if (hour > 23 || minute > 59 || second > 60) return fail("time out of range", start);
    if (peek() == '.') {
      out.push_back(in_[p_++]);
      if (!isDigit(peek())) return unexpected("where fraction digits should be");
      while (isDigit(peek())) out.push_back(in_[p_++]);
    }
    return true;
  }

  bool dateTime(std::string& text) {
    const size_t start = p_;
    std::string out;
    if (peek(2) == ':') {
      if (!time(out, start)) return false;
    } else {
      int year = 0, month = 0, day = 0;
      if (!fixed(4, year, out) || !expect('-', out) || !fixed(2, month, out) || !expect('-', out) || !fixed(2, day, out)) {
        return false;
      }
      if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return fail("date out of range", start);
      const bool t = peek() == 'T' || peek() == 't';
      if (t || (peek() == ' ' && isDigit(peek(1)) && isDigit(peek(2)) && peek(3) == ':')) {
        ++p_;
        out.push_back('T');
        if (!time(out, start)) return false;
        if (peek() == 'Z' || peek() == 'z') {
          ++p_;
          out.push_back('Z');
        } else if (peek() == '+' || peek() == '-') {
          out.push_back(in_[p_++]);
          int oh = 0, om = 0;
          if (!fixed(2, oh, out) || !expect(':', out) || !fixed(2, om, out)) return false;
          if (oh > 23 || om > 59) return fail("offset out of range", start);
        }
      }
    }
    if (isBare(peek()) || peek() == '.' || peek() == ':' || peek() == '+') return unexpected("after a date or time");
    json::AppendString(text, out, false);
    return true;
  }

  std::string_view in_;
  const Options& opt_;
  ForwardPositions pos_;
  size_t p_ = 0;
  node root_;
  node* current_ = nullptr;
  std::vector<std::pair<std::string, Position>> warnings_;
  size_t values_ = 0;
  bool failed_ = false;
  std::string message_, code_;
  size_t at_ = 0;
};

}  // namespace

abi::ParseOutput ParseTOML(std::string_view input, const Options& options) { return reader(input, options).run(); }

}  // namespace vorlane::parser
