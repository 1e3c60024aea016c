#include "platform/yaml/encode_resolve.h"

#include <array>

#include "platform/base/strconv.h"

namespace vorlane::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits, as Go's time layouts "1", "2", "15", "4" and "5" read them.
bool number(std::string_view& s, int& out) {
  if (s.empty() || !isDigit(s[0])) return false;
  out = s[0] - '0';
  size_t n = 1;
  if (s.size() > 1 && isDigit(s[1])) {
    out = out * 10 + (s[1] - '0');
    n = 2;
  }
  s.remove_prefix(n);
  return true;
}

bool literal(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

int daysIn(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The reference's timestamp forms: a date, optionally followed by "T"/"t" and a time with a zone,
// or by blanks and a time without one.
bool isTimestamp(std::string_view s) {
  if (s.size() < 5) return false;
  for (int i = 0; i < 4; ++i) {
    if (!isDigit(s[i])) return false;
  }
  if (s[4] != '-') return false;
  int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  s.remove_prefix(5);
  int month, day;
  if (!number(s, month) || month < 1 || month > 12 || !literal(s, '-') || !number(s, day)) return false;
  if (day < 1 || day > daysIn(month, year)) return false;
  if (s.empty()) return true;
  bool zoned;
  if (s[0] == 'T' || s[0] == 't') {
    zoned = true;
    s.remove_prefix(1);
  } else if (s[0] == ' ') {
    zoned = false;
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  } else {
    return false;
  }
  int hour, minute, second;
  if (!number(s, hour) || hour > 23 || !literal(s, ':') || !number(s, minute) || minute > 59 ||
      !literal(s, ':') || !number(s, second) || second > 59) {
    return false;
  }
  if (s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s[1])) {
    s.remove_prefix(1);
    while (!s.empty() && isDigit(s[0])) s.remove_prefix(1);
  }
  if (zoned) {
    if (literal(s, 'Z')) return s.empty();
    if (s.size() < 6 || (s[0] != '+' && s[0] != '-') || !isDigit(s[1]) || !isDigit(s[2]) || s[3] != ':' ||
        !isDigit(s[4]) || !isDigit(s[5])) {
      return false;
    }
    int hh = (s[1] - '0') * 10 + (s[2] - '0'), mm = (s[4] - '0') * 10 + (s[5] - '0');
    if (hh > 24 || mm > 60) return false;
    s.remove_prefix(6);
  }
  return s.empty();
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool yamlStyleFloat(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits();
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

std::string_view fixedTag(std::string_view in) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kFixed = {{
      {"true", "!!bool"},   {"True", "!!bool"},   {"TRUE", "!!bool"},   {"false", "!!bool"},
      {"False", "!!bool"},  {"FALSE", "!!bool"},  {"", "!!null"},       {"~", "!!null"},
      {"null", "!!null"},   {"Null", "!!null"},   {"NULL", "!!null"},   {".nan", "!!float"},
      {".NaN", "!!float"},  {".NAN", "!!float"},  {".inf", "!!float"},  {".Inf", "!!float"},
      {".INF", "!!float"},  {"+.inf", "!!float"}, {"+.Inf", "!!float"}, {"+.INF", "!!float"},
      {"-.inf", "!!float"}, {"-.Inf", "!!float"}, {"-.INF", "!!float"},
  }};
  for (const auto& [text, tag] : kFixed) {
    if (text == in) return tag;
  }
  return {};
}

}  // namespace

std::string ResolvePlainTag(std::string_view in) {
  char first = in.empty() ? 0 : in[0];
  bool sign = first == '+' || first == '-';
  bool digit = isDigit(first);
  bool fixed = in.empty() || first == '.' || std::string_view("yYnNtTfFoO~").find(first) != std::string_view::npos;
  if (!sign && !digit && !fixed) return "!!str";
  if (std::string_view tag = fixedTag(in); !tag.empty()) return std::string(tag);
  if (first == '.') return strconv::ParseFloat(in, 64) ? "!!float" : "!!str";
  if (!sign && !digit) return "!!str";

  if (isTimestamp(in)) return "!!timestamp";
  std::string plain;
  for (char c : in) {
    if (c != '_') plain.push_back(c);
  }
  if (strconv::ParseInt(plain, 0, 64) || strconv::ParseUint(plain, 0, 64)) return "!!int";
  if (yamlStyleFloat(plain) && strconv::ParseFloat(plain, 64)) return "!!float";
  std::string_view p = plain;
  for (auto [prefix, base] : {std::pair<std::string_view, int>{"0b", 2}, {"0o", 8}}) {
    if (p.starts_with(prefix)) {
      std::string_view rest = p.substr(2);
      if (strconv::ParseInt(rest, base, 64) || strconv::ParseUint(rest, base, 64)) return "!!int";
    } else if (p.starts_with("-") && p.substr(1).starts_with(prefix)) {
      if (strconv::ParseInt("-" + std::string(p.substr(3)), base, 64)) return "!!int";
    }
  }
  return "!!str";
}

}  // namespace vorlane::yaml
