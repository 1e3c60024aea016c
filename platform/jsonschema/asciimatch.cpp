// The patterns schemas mostly hold (anchored runs of character classes, literal prefixes, small
// groups and alternations of literals) answered over ASCII texts without the regular-expression
// engine: the pattern becomes a position automaton of at most 64 positions, run as bit sets, so
// a match is one pass over the text with no backtracking. Anything outside that subset, and any
// text with a byte past ASCII, is left to the engine.

#include <bit>
#include <cctype>

#include "platform/jsonschema/compiled.h"

namespace vorlane::jsonschema {

namespace {

struct AmSet {
  uint64_t lo = 0, hi = 0;  // bytes 0-63, 64-127
  void add(int c) { (c < 64 ? lo : hi) |= uint64_t(1) << (c & 63); }
  void range(int a, int b) {
    for (int c = a; c <= b; ++c) add(c);
  }
  void merge(const AmSet& o) {
    lo |= o.lo;
    hi |= o.hi;
  }
  AmSet inverted() const { return AmSet{~lo, ~hi}; }
  bool has(int c) const { return ((c < 64 ? lo : hi) >> (c & 63)) & 1; }
};

// The parsed pattern: a class, a sequence, an alternation or a repetition.
struct AmNode {
  enum class K : uint8_t { kSet, kCat, kAlt, kRep } k = K::kCat;
  AmSet set;
  std::vector<AmNode> kids;
  int min = 0, max = 0;  // kRep; max -1: unbounded
};

constexpr int kAmMaxPositions = 64;
constexpr int kAmMaxCount = 16;  // the largest bound of a {n,m} repetition taken

bool amIsDigit(char c) { return c >= '0' && c <= '9'; }

AmSet amClassEscape(char e, bool& ok) {
  AmSet s;
  ok = true;
  switch (e) {
    case 'd': s.range('0', '9'); return s;
    case 'D': s.range('0', '9'); return s.inverted();
    case 'w':
      s.range('0', '9'), s.range('A', 'Z'), s.range('a', 'z'), s.add('_');
      return s;
    case 'W':
      s.range('0', '9'), s.range('A', 'Z'), s.range('a', 'z'), s.add('_');
      return s.inverted();
    case 's':
      s.range('\t', '\r'), s.add(' ');
      return s;
    case 'S':
      s.range('\t', '\r'), s.add(' ');
      return s.inverted();
  }
  ok = false;
  return s;
}

// The character a one-character escape stands for, or -1 when the escape is outside the subset.
int amCharEscape(char e) {
  switch (e) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
  }
  const unsigned char u = static_cast<unsigned char>(e);
  if (u >= 0x80 || std::isalnum(u) || u == '_' || u < 0x20) return -1;
  return u;  // punctuation stands for itself
}

class AmParser {
 public:
  explicit AmParser(std::string_view p) : p_(p) {}

  bool parse(AmNode& out) {
    if (!alt(out, 0)) return false;
    return i_ == p_.size();
  }

 private:
  bool alt(AmNode& out, int depth) {
    if (depth > 16) return false;
    AmNode first;
    if (!seq(first, depth)) return false;
    if (i_ >= p_.size() || p_[i_] != '|') {
      out = std::move(first);
      return true;
    }
    out = AmNode{};
    out.k = AmNode::K::kAlt;
    out.kids.push_back(std::move(first));
    while (i_ < p_.size() && p_[i_] == '|') {
      ++i_;
      AmNode next;
      if (!seq(next, depth)) return false;
      out.kids.push_back(std::move(next));
    }
    return true;
  }

  bool seq(AmNode& out, int depth) {
    out = AmNode{};
    out.k = AmNode::K::kCat;
    while (i_ < p_.size() && p_[i_] != '|' && p_[i_] != ')') {
      AmNode a;
      if (!atom(a, depth)) return false;
      if (!quantifier(a)) return false;
      out.kids.push_back(std::move(a));
    }
    return true;
  }

  bool atom(AmNode& out, int depth) {
    const char c = p_[i_];
    out = AmNode{};
    out.k = AmNode::K::kSet;
    switch (c) {
      case '(': {
        ++i_;
        if (p_.substr(i_, 1) == "?") {
          if (p_.substr(i_, 2) != "?:") return false;  // look-arounds and named groups
          i_ += 2;
        }
        if (!alt(out, depth + 1)) return false;
        if (i_ >= p_.size() || p_[i_] != ')') return false;
        ++i_;
        return true;
      }
      case '[': return charClass(out.set);
      case '.':
        ++i_;
        out.set = AmSet{}.inverted();
        out.set.lo &= ~(uint64_t(1) << '\n');  // as the engine reads it
        return true;
      case '\\': {
        if (i_ + 1 >= p_.size()) return false;
        const char e = p_[i_ + 1];
        i_ += 2;
        bool ok;
        out.set = amClassEscape(e, ok);
        if (ok) return true;
        const int ch = amCharEscape(e);
        if (ch < 0) return false;
        out.set.add(ch);
        return true;
      }
      case '^': case '$': case '*': case '+': case '?': case '{': case '}': case ']': case ')': case '|':
        return false;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) return false;
    out.set.add(u);
    ++i_;
    return true;
  }

  bool charClass(AmSet& out) {
    ++i_;  // [
    bool negate = false;
    if (i_ < p_.size() && p_[i_] == '^') {
      negate = true;
      ++i_;
    }
    if (i_ < p_.size() && p_[i_] == ']') return false;  // the empty class and a leading ]
    AmSet s;
    while (true) {
      if (i_ >= p_.size()) return false;
      if (p_[i_] == ']') {
        ++i_;
        break;
      }
      int lo = 0;
      if (!classChar(lo, s)) return false;
      if (lo < 0) continue;  // a class escape, already added
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        ++i_;
        AmSet ignored;
        int hi = 0;
        if (!classChar(hi, ignored) || hi < 0 || hi < lo) return false;
        s.range(lo, hi);
      } else {
        s.add(lo);
      }
    }
    out = negate ? s.inverted() : s;
    return true;
  }

  // One member of a class: a character (c >= 0) or a class escape added to s (c = -1).
  bool classChar(int& c, AmSet& s) {
    const char ch = p_[i_];
    if (ch == '[') return false;
    if (ch == '\\') {
      if (i_ + 1 >= p_.size()) return false;
      const char e = p_[i_ + 1];
      i_ += 2;
      bool ok;
      AmSet esc = amClassEscape(e, ok);
      if (ok) {
        s.merge(esc);
        c = -1;
        return true;
      }
      if (e == 'b') return false;  // a backspace in ECMA, a word boundary elsewhere
      c = amCharEscape(e);
      return c >= 0;
    }
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u >= 0x7f) return false;
    c = u;
    ++i_;
    return true;
  }

  bool number(int& v) {
    if (i_ >= p_.size() || !amIsDigit(p_[i_])) return false;
    v = 0;
    while (i_ < p_.size() && amIsDigit(p_[i_])) {
      v = v * 10 + (p_[i_] - '0');
      if (v > kAmMaxCount) return false;
      ++i_;
    }
    return true;
  }

  bool quantifier(AmNode& a) {
    if (i_ >= p_.size()) return true;
    int min, max;
    switch (p_[i_]) {
      case '*': min = 0, max = -1, ++i_; break;
      case '+': min = 1, max = -1, ++i_; break;
      case '?': min = 0, max = 1, ++i_; break;
      case '{': {
        ++i_;
        if (!number(min)) return false;
        max = min;
        if (i_ < p_.size() && p_[i_] == ',') {
          ++i_;
          max = -1;
          if (i_ < p_.size() && p_[i_] != '}' && !number(max)) return false;
        }
        if (i_ >= p_.size() || p_[i_] != '}' || (max >= 0 && max < min)) return false;
        ++i_;
        break;
      }
      default: return true;
    }
    if (i_ < p_.size() && p_[i_] == '?') ++i_;  // lazy: the same texts match
    if (i_ < p_.size() && (p_[i_] == '*' || p_[i_] == '+' || p_[i_] == '?' || p_[i_] == '{')) return false;
    AmNode rep;
    rep.k = AmNode::K::kRep;
    rep.min = min;
    rep.max = max;
    rep.kids.push_back(std::move(a));
    a = std::move(rep);
    return true;
  }

  std::string_view p_;
  size_t i_ = 0;
};

struct AmFrag {
  bool nullable = true;
  uint64_t first = 0, last = 0;
};

// Builds the position automaton: each class occurrence is a position; follow[p] holds the
// positions that may come next.
class AmBuilder {
 public:
  AmBuilder(uint64_t (&masks)[128], uint64_t (&follow)[64]) : masks_(masks), follow_(follow) {}
  int positions = 0;
  bool over = false;

  AmFrag build(const AmNode& n) {
    if (over) return {};
    switch (n.k) {
      case AmNode::K::kSet: {
        if (positions >= kAmMaxPositions) {
          over = true;
          return {};
        }
        const int p = positions++;
        for (int c = 0; c < 128; ++c) {
          if (n.set.has(c)) masks_[c] |= uint64_t(1) << p;
        }
        return AmFrag{false, uint64_t(1) << p, uint64_t(1) << p};
      }
      case AmNode::K::kCat: {
        AmFrag f;
        for (const AmNode& k : n.kids) f = cat(f, build(k));
        return f;
      }
      case AmNode::K::kAlt: {
        AmFrag f{false, 0, 0};
        for (const AmNode& k : n.kids) {
          AmFrag g = build(k);
          f.nullable = f.nullable || g.nullable;
          f.first |= g.first;
          f.last |= g.last;
        }
        return f;
      }
      case AmNode::K::kRep: {
        AmFrag f;
        for (int i = 0; i < n.min; ++i) f = cat(f, build(n.kids[0]));
        if (n.max < 0) {
          AmFrag g = build(n.kids[0]);
          link(g.last, g.first);
          g.nullable = true;
          f = cat(f, g);
        } else {
          for (int i = n.min; i < n.max; ++i) {
            AmFrag g = build(n.kids[0]);
            g.nullable = true;
            f = cat(f, g);
          }
        }
        return f;
      }
    }
    return {};
  }

 private:
  void link(uint64_t from, uint64_t to) {
    for (uint64_t b = from; b != 0; b &= b - 1) follow_[std::countr_zero(b)] |= to;
  }
  AmFrag cat(const AmFrag& a, const AmFrag& b) {
    link(a.last, b.first);
    return AmFrag{a.nullable && b.nullable, a.first | (a.nullable ? b.first : 0), b.last | (b.nullable ? a.last : 0)};
  }

  uint64_t (&masks_)[128];
  uint64_t (&follow_)[64];
};

}  // namespace

std::unique_ptr<AsciiMatcher> AsciiMatcher::Build(std::string_view pattern) {
  auto m = std::make_unique<AsciiMatcher>();
  std::string_view body = pattern;
  if (!body.empty() && body.front() == '^') {
    m->anchorStart_ = true;
    body.remove_prefix(1);
  }
  if (!body.empty() && body.back() == '$') {
    size_t slashes = 0;
    while (slashes + 1 < body.size() && body[body.size() - 2 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) {
      m->anchorEnd_ = true;
      body.remove_suffix(1);
    }
  }
  AmNode root;
  if (!AmParser(body).parse(root)) return nullptr;
  // "^a|b$" anchors each side alone: not this form.
  if ((m->anchorStart_ || m->anchorEnd_) && root.k == AmNode::K::kAlt) return nullptr;
  AmBuilder b(m->masks_, m->follow_);
  const AmFrag f = b.build(root);
  if (b.over) return nullptr;
  m->first_ = f.first;
  m->last_ = f.last;
  m->nullable_ = f.nullable;
  m->buildTable();
  return m;
}

// Codes of the deterministic table past its states: the answer is settled.
constexpr uint8_t kAmMatched = 253, kAmFailed = 254, kAmNotAscii = 255;
constexpr size_t kAmMaxStates = 64;

void AsciiMatcher::buildTable() {
  // State 0 is the start; the others are sets of positions, found breadth first.
  std::vector<uint64_t> sets = {0};
  std::vector<uint8_t> table;
  for (size_t s = 0; s < sets.size(); ++s) {
    table.resize((s + 1) * 256, kAmNotAscii);
    uint64_t base = (!anchorStart_ || s == 0) ? first_ : 0;
    for (uint64_t b = sets[s]; b != 0; b &= b - 1) base |= follow_[std::countr_zero(b)];
    uint64_t prevNext = 0;
    int prevTo = -1;  // neighbouring bytes mostly lead to the same set: no search for them
    for (int c = 0; c < 128; ++c) {
      const uint64_t next = base & masks_[c];
      if (prevTo >= 0 && next == prevNext) {
        table[s * 256 + c] = static_cast<uint8_t>(prevTo);
        continue;
      }
      uint8_t to;
      if (!anchorEnd_ && (next & last_)) {
        to = kAmMatched;
      } else if (next == 0 && anchorStart_) {
        to = kAmFailed;
      } else {
        // State 0 is the start only; an empty set reached later is a state of its own.
        size_t k = 1;
        while (k < sets.size() && sets[k] != next) ++k;
        if (k == sets.size()) {
          if (sets.size() >= kAmMaxStates) return;  // too many: the sets are run instead
          sets.push_back(next);
        }
        to = static_cast<uint8_t>(k);
      }
      table[s * 256 + c] = to;
      prevNext = next;
      prevTo = to;
    }
  }
  accepting_.resize(sets.size());
  for (size_t s = 0; s < sets.size(); ++s) accepting_[s] = anchorEnd_ && (sets[s] & last_) != 0;
  table_ = std::move(table);
}

int AsciiMatcher::Match(std::string_view text) const {
  if (table_.empty()) return matchSets(text);
  if (nullable_ && (!anchorStart_ || !anchorEnd_ || text.empty())) return 1;
  const uint8_t* t = table_.data();
  unsigned s = 0;
  for (char ch : text) {
    s = t[s * 256 + static_cast<unsigned char>(ch)];
    if (s >= kAmMatched) return s == kAmMatched ? 1 : s == kAmFailed ? 0 : -1;
  }
  return accepting_[s];
}

int AsciiMatcher::matchSets(std::string_view text) const {
  // A nullable pattern matches the empty text at the start unless both ends are anchored.
  if (nullable_ && (!anchorStart_ || !anchorEnd_ || text.empty())) return 1;
  uint64_t state = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return -1;
    uint64_t next = (!anchorStart_ || i == 0) ? first_ : 0;
    for (uint64_t b = state; b != 0; b &= b - 1) next |= follow_[std::countr_zero(b)];
    state = next & masks_[c];
    // A match found in the text read so far stands whatever follows; so does a dead anchored
    // start.
    if (!anchorEnd_ && (state & last_)) return 1;
    if (state == 0 && anchorStart_) return 0;
  }
  return anchorEnd_ && (state & last_) != 0 ? 1 : 0;
}

}  // namespace vorlane::jsonschema
