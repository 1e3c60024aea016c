#include "platform/yaml/resolve.h"

#include <array>
#include <limits>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"

namespace vorlane::yaml {

namespace {

struct Fixed {
  std::string_view text;
  std::string_view tag;
  int kind;  // 0 null, 1 true, 2 false, 3 nan, 4 +inf, 5 -inf, 6 merge
};

constexpr std::array<Fixed, 24> kFixed{{
    {"true", kBoolTag, 1},   {"True", kBoolTag, 1},   {"TRUE", kBoolTag, 1},   {"false", kBoolTag, 2},
    {"False", kBoolTag, 2},  {"FALSE", kBoolTag, 2},  {"", kNullTag, 0},       {"~", kNullTag, 0},
    {"null", kNullTag, 0},   {"Null", kNullTag, 0},   {"NULL", kNullTag, 0},   {".nan", kFloatTag, 3},
    {".NaN", kFloatTag, 3},  {".NAN", kFloatTag, 3},  {".inf", kFloatTag, 4},  {".Inf", kFloatTag, 4},
    {".INF", kFloatTag, 4},  {"+.inf", kFloatTag, 4}, {"+.Inf", kFloatTag, 4}, {"+.INF", kFloatTag, 4},
    {"-.inf", kFloatTag, 5}, {"-.Inf", kFloatTag, 5}, {"-.INF", kFloatTag, 5}, {"<<", kMergeTag, 6},
}};

const Fixed* lookupFixed(std::string_view s) {
  for (const Fixed& f : kFixed) {
    if (f.text == s) return &f;
  }
  return nullptr;
}

ScalarValue fixedValue(int kind) {
  switch (kind) {
    case 1: return true;
    case 2: return false;
    case 3: return std::numeric_limits<double>::quiet_NaN();
    case 4: return std::numeric_limits<double>::infinity();
    case 5: return -std::numeric_limits<double>::infinity();
    case 6: return std::string("<<");
    default: return std::monostate{};
  }
}

// The first character hints at what a plain scalar may be.
char hintOf(std::string_view in) {
  if (in.empty()) return 'N';
  unsigned char c = static_cast<unsigned char>(in[0]);
  if (c == '+' || c == '-') return 'S';
  if (c >= '0' && c <= '9') return 'D';
  switch (c) {
    case 'y': case 'Y': case 'n': case 'N': case 't': case 'T': case 'f': case 'F': case 'o': case 'O':
    case '~':
      return 'M';
    case '.':
      return '.';
    default:
      return 0;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$
bool yamlStyleFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
  if (i < s.size() && s[i] == '.') {
    i++;
    size_t d = i;
    while (i < s.size() && isDigit(s[i])) i++;
    if (i == d) return false;
  } else {
    size_t d = i;
    while (i < s.size() && isDigit(s[i])) i++;
    if (i == d) return false;
    if (i < s.size() && s[i] == '.') {
      i++;
      while (i < s.size() && isDigit(s[i])) i++;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
    size_t d = i;
    while (i < s.size() && isDigit(s[i])) i++;
    if (i == d) return false;
  }
  return i == s.size();
}

// One or two digits, as Go's time layouts read "1", "2", "15", "4" and "5".
bool shortNumber(std::string_view& s, int& out) {
  if (s.empty() || !isDigit(s[0])) return false;
  if (s.size() < 2 || !isDigit(s[1])) {
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

bool leapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && leapYear(year)) return 29;
  return kDays[month - 1];
}

// Layout kinds: 0 "T" with zone, 1 "t" with zone, 2 space without zone, 3 date only.
bool parseLayout(std::string_view s, int layout, Timestamp& t) {
  t = Timestamp{};
  if (s.size() < 4) return false;
  for (int i = 0; i < 4; i++) {
    if (!isDigit(s[size_t(i)])) return false;
  }
  t.year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  s.remove_prefix(4);
  if (s.empty() || s[0] != '-') return false;
  s.remove_prefix(1);
  if (!shortNumber(s, t.month) || t.month < 1 || t.month > 12) return false;
  if (s.empty() || s[0] != '-') return false;
  s.remove_prefix(1);
  if (!shortNumber(s, t.day)) return false;
  if (layout == 3) {
    t.dateOnly = true;
    return s.empty() && t.day >= 1 && t.day <= daysIn(t.month, t.year);
  }
  char sep = layout == 0 ? 'T' : layout == 1 ? 't' : ' ';
  if (s.empty() || s[0] != sep) return false;
  s.remove_prefix(1);
  if (!shortNumber(s, t.hour)) return false;
  if (s.empty() || s[0] != ':') return false;
  s.remove_prefix(1);
  if (!shortNumber(s, t.minute)) return false;
  if (s.empty() || s[0] != ':') return false;
  s.remove_prefix(1);
  if (!shortNumber(s, t.second)) return false;
  // An optional fraction after a period or comma.
  if (s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s[1])) {
    size_t i = 1;
    int ns = 0, digits = 0;
    while (i < s.size() && isDigit(s[i])) {
      if (digits < 9) {
        ns = ns * 10 + (s[i] - '0');
        digits++;
      }
      i++;
    }
    for (; digits < 9; digits++) ns *= 10;
    t.nanosecond = ns;
    s.remove_prefix(i);
  }
  if (layout <= 1) {
    if (s.empty()) return false;
    if (s[0] == 'Z') {
      s.remove_prefix(1);
    } else {
      if (s.size() < 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
      for (size_t i : {size_t(1), size_t(2), size_t(4), size_t(5)}) {
        if (!isDigit(s[i])) return false;
      }
      int hh = (s[1] - '0') * 10 + (s[2] - '0');
      int mm = (s[4] - '0') * 10 + (s[5] - '0');
      if (hh > 24 || mm > 60) return false;
      t.offsetSeconds = (hh * 3600 + mm * 60) * (s[0] == '-' ? -1 : 1);
      s.remove_prefix(6);
    }
  }
  if (!s.empty()) return false;
  if (t.day < 1 || t.day > daysIn(t.month, t.year)) return false;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  return true;
}

Result<Resolved> resolvePlain(std::string_view tag, std::string_view in) {
  char hint = hintOf(in);
  if (hint != 0 && tag != kStrTag && tag != kBinaryTag) {
    if (const Fixed* f = lookupFixed(in)) return Resolved{std::string(f->tag), fixedValue(f->kind)};
    switch (hint) {
      case 'M':
        break;
      case '.': {
        if (auto f = strconv::ParseFloat(in, 64)) return Resolved{std::string(kFloatTag), *f};
        break;
      }
      case 'D':
      case 'S': {
        if (tag.empty() || tag == kTimestampTag) {
          Timestamp t;
          if (ParseTimestamp(in, t)) return Resolved{std::string(kTimestampTag), t};
        }
        std::string plain;
        plain.reserve(in.size());
        for (char c : in) {
          if (c != '_') plain.push_back(c);
        }
        if (auto i = strconv::ParseInt(plain, 0, 64)) return Resolved{std::string(kIntTag), *i};
        if (auto u = strconv::ParseUint(plain, 0, 64)) return Resolved{std::string(kIntTag), *u};
        if (yamlStyleFloat(plain)) {
          if (auto f = strconv::ParseFloat(plain, 64)) return Resolved{std::string(kFloatTag), *f};
        }
        break;
      }
      default:
        break;
    }
  }
  return Resolved{std::string(kStrTag), std::string(in)};
}

// The tag resolvePlain gives an untagged text, found without building its value: a text with
// characters no integer form holds is not tried as one (a failed try costs an error value).
std::string_view plainTag(std::string_view in) {
  char hint = hintOf(in);
  if (hint == 0) return kStrTag;
  if (const Fixed* f = lookupFixed(in)) return f->tag;
  if (hint == '.') return strconv::ParseFloat(in, 64) ? kFloatTag : kStrTag;
  if (hint != 'D' && hint != 'S') return kStrTag;
  Timestamp t;
  if (ParseTimestamp(in, t)) return kTimestampTag;
  std::string plain;
  plain.reserve(in.size());
  bool integerChars = true;
  for (char c : in) {
    if (c == '_') continue;
    plain.push_back(c);
    bool hex = isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != 'x' && c != 'X' && c != 'o' && c != 'O' && c != '+' && c != '-') integerChars = false;
  }
  if (integerChars && (strconv::ParseInt(plain, 0, 64) || strconv::ParseUint(plain, 0, 64))) return kIntTag;
  if (yamlStyleFloat(plain) && strconv::ParseFloat(plain, 64)) return kFloatTag;
  return kStrTag;
}

}  // namespace

std::string ShortTagOf(std::string_view tag) {
  if (tag.starts_with(kLongTagPrefix)) return "!!" + std::string(tag.substr(kLongTagPrefix.size()));
  return std::string(tag);
}

std::string LongTagOf(std::string_view tag) {
  if (tag.starts_with("!!")) return std::string(kLongTagPrefix) + std::string(tag.substr(2));
  return std::string(tag);
}

bool ParseTimestamp(std::string_view s, Timestamp& out) {
  // All forms start with four digits and a hyphen.
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) i++;
  if (i != 4 || i == s.size() || s[i] != '-') return false;
  for (int layout = 0; layout < 4; layout++) {
    if (parseLayout(s, layout, out)) return true;
  }
  out = Timestamp{};
  return false;
}

std::string ResolveTag(std::string_view value) { return std::string(plainTag(value)); }

Result<Resolved> Resolve(std::string_view tagIn, std::string_view in) {
  std::string tag = ShortTagOf(tagIn);
  bool resolvable = tag.empty() || tag == kStrTag || tag == kBoolTag || tag == kIntTag || tag == kFloatTag ||
                    tag == kNullTag || tag == kTimestampTag;
  if (!resolvable) return Resolved{tag, std::string(in)};
  auto r = resolvePlain(tag, in);
  if (!r) return r;
  if (tag.empty() || tag == r->tag || tag == kStrTag || tag == kBinaryTag) return r;
  // Only a signed integer becomes a float: a text between the int64 and uint64 limits reads as
  // unsigned and is refused, as the reference refuses it.
  if (tag == kFloatTag && r->tag == kIntTag) {
    if (auto* i = std::get_if<int64_t>(&r->value)) return Resolved{std::string(kFloatTag), double(*i)};
  }
  return std::unexpected(Errorf("yaml: cannot decode %s `%s` as a %s", r->tag, std::string(in), tag));
}

}  // namespace vorlane::yaml
