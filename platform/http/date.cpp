#include "platform/http/date.h"

#include <array>
#include <optional>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"

namespace vorlane::http {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool isLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }
int daysIn(int month, int64_t year) {
  static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kLen[month - 1];
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool matchFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Go's getnum: one or two digits, exactly two when fixed.
std::optional<int> getnum(std::string_view& s, bool fixed) {
  if (!isDigit(s, 0)) return std::nullopt;
  if (!isDigit(s, 1)) {
    if (fixed) return std::nullopt;
    int v = s[0] - '0';
    s.remove_prefix(1);
    return v;
  }
  int v = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return v;
}

// Go's atoi over a fixed-width field: an optional sign, then digits only.
std::optional<int64_t> atoi(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

std::optional<size_t> lookup(std::string_view& value, bool longNames, bool months) {
  for (size_t i = 0; i < (months ? 12 : 7); i++) {
    std::string_view name = months ? kMonths[i] : (longNames ? kDays[i] : kDays[i].substr(0, 3));
    if (value.size() >= name.size() && matchFold(value.substr(0, name.size()), name)) {
      value.remove_prefix(name.size());
      return i;
    }
  }
  return std::nullopt;
}

size_t leadingDigits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') n++;
  return n;
}

// The length of a zone name at the start of value, as Go's parseTimeZone, and its offset.
std::optional<size_t> zoneName(std::string_view value, int& offsetSec) {
  offsetSec = 0;
  if (value.size() < 3) return std::nullopt;
  if (value.substr(0, 4) == "ChST" || value.substr(0, 4) == "MeST") return 4;
  auto signedOffset = [](std::string_view v, int& hours) -> size_t {
    if (v.empty() || (v[0] != '-' && v[0] != '+')) return 0;
    size_t n = leadingDigits(v.substr(1));
    if (n == 0 || n > 9) return 0;
    int64_t x = *atoi(v.substr(1, n));
    if (v[0] == '-') x = -x;
    if (x < -23 || x > 12) return 0;
    hours = static_cast<int>(x);
    return 1 + n;
  };
  if (value.substr(0, 3) == "GMT") {
    int hours = 0;
    size_t n = signedOffset(value.substr(3), hours);
    offsetSec = hours * 3600;
    return 3 + n;
  }
  if (value[0] == '+' || value[0] == '-') {
    int hours = 0;
    size_t n = signedOffset(value, hours);
    if (n == 0) return std::nullopt;
    return n;
  }
  size_t upper = 0;
  while (upper < 6 && upper < value.size() && value[upper] >= 'A' && value[upper] <= 'Z') upper++;
  switch (upper) {
    case 3: return 3;
    case 4:
      if (value[3] == 'T' || value.substr(0, 4) == "WITA") return 4;
      return std::nullopt;
    case 5:
      if (value[4] == 'T') return 5;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// A layout as a list of elements: literal text, or one of Go's fields.
enum class El { kLit, kWeekday, kLongWeekday, kZeroDay, kUnderDay, kMonth, kLongYear, kYear, kHour, kMinute, kSecond, kZone };
struct Elem {
  El kind;
  std::string_view lit;
};

std::string_view cutSpace(std::string_view s) {
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

// Go's skip: a space in the layout takes any run of spaces; other bytes must match exactly.
bool skip(std::string_view& value, std::string_view prefix) {
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      if (!value.empty() && value[0] != ' ') return false;
      prefix = cutSpace(prefix);
      value = cutSpace(value);
      continue;
    }
    if (value.empty() || value[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

std::optional<os::Time> parseLayout(std::string_view value, std::initializer_list<Elem> layout) {
  int64_t year = 0;
  int month = -1, day = -1, hour = 0, minute = 0, second = 0;
  int64_t nanos = 0;
  int zoneOffset = 0;
  for (const Elem& e : layout) {
    switch (e.kind) {
      case El::kLit:
        if (!skip(value, e.lit)) return std::nullopt;
        break;
      case El::kWeekday:
      case El::kLongWeekday:
        if (!lookup(value, e.kind == El::kLongWeekday, false)) return std::nullopt;
        break;
      case El::kMonth: {
        auto m = lookup(value, false, true);
        if (!m) return std::nullopt;
        month = static_cast<int>(*m) + 1;
        break;
      }
      case El::kZeroDay:
      case El::kUnderDay: {
        if (e.kind == El::kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        auto d = getnum(value, e.kind == El::kZeroDay);
        if (!d || *d < 1 || *d > 31) return std::nullopt;
        day = *d;
        break;
      }
      case El::kLongYear: {
        if (value.size() < 4) return std::nullopt;
        auto y = atoi(value.substr(0, 4));
        if (!y) return std::nullopt;
        year = *y;
        value.remove_prefix(4);
        break;
      }
      case El::kYear: {
        if (value.size() < 2) return std::nullopt;
        auto y = atoi(value.substr(0, 2));
        if (!y) return std::nullopt;
        year = *y >= 69 ? *y + 1900 : *y + 2000;
        value.remove_prefix(2);
        break;
      }
      case El::kHour: {
        auto h = getnum(value, false);
        if (!h || *h >= 24) return std::nullopt;
        hour = *h;
        break;
      }
      case El::kMinute: {
        auto m = getnum(value, true);
        if (!m || *m >= 60) return std::nullopt;
        minute = *m;
        break;
      }
      case El::kSecond: {
        auto s = getnum(value, true);
        if (!s || *s >= 60) return std::nullopt;
        second = *s;
        // A fraction of a second is taken even where the layout has none.
        if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && isDigit(value, 1)) {
          size_t n = 1 + leadingDigits(value.substr(1));
          std::string_view frac = value.substr(1, n - 1);
          if (frac.size() > 9) frac = frac.substr(0, 9);
          int64_t ns = 0;
          for (size_t i = 0; i < 9; i++) ns = ns * 10 + (i < frac.size() ? frac[i] - '0' : 0);
          nanos = ns;
          value.remove_prefix(n);
        }
        break;
      }
      case El::kZone: {
        if (value.substr(0, 3) == "UTC") {
          value.remove_prefix(3);
          break;
        }
        auto n = zoneName(value, zoneOffset);
        if (!n) return std::nullopt;
        value.remove_prefix(*n);
        break;
      }
    }
  }
  if (!value.empty()) return std::nullopt;
  if (month < 1 || day < 1 || day > daysIn(month, year)) return std::nullopt;
  // Go records a zone's offset on the location only: the instant stays the one read as UTC.
  (void)zoneOffset;
  int64_t secs = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return os::Time{secs, static_cast<int32_t>(nanos), 0};
}

}  // namespace

std::string FormatHTTPDate(const os::Time& t) {
  int64_t days = t.Unix >= 0 ? t.Unix / 86400 : -((-t.Unix + 86399) / 86400);
  int64_t rem = t.Unix - days * 86400;
  // Civil date from days since the epoch.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) y++;
  int64_t wd = ((days % 7) + 11) % 7;  // 1970-01-01 was a Thursday
  return Sprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[static_cast<size_t>(wd)].substr(0, 3), d,
                 kMonths[static_cast<size_t>(m - 1)], y, rem / 3600, rem % 3600 / 60, rem % 60);
}

Result<os::Time> ParseHTTPDate(std::string_view text) {
  using enum El;
  if (auto t = parseLayout(text, {{kWeekday, ""}, {kLit, ", "}, {kZeroDay, ""}, {kLit, " "}, {kMonth, ""},
                                  {kLit, " "}, {kLongYear, ""}, {kLit, " "}, {kHour, ""}, {kLit, ":"},
                                  {kMinute, ""}, {kLit, ":"}, {kSecond, ""}, {kLit, " GMT"}})) {
    return *t;
  }
  if (auto t = parseLayout(text, {{kLongWeekday, ""}, {kLit, ", "}, {kZeroDay, ""}, {kLit, "-"}, {kMonth, ""},
                                  {kLit, "-"}, {kYear, ""}, {kLit, " "}, {kHour, ""}, {kLit, ":"},
                                  {kMinute, ""}, {kLit, ":"}, {kSecond, ""}, {kLit, " "}, {kZone, ""}})) {
    return *t;
  }
  if (auto t = parseLayout(text, {{kWeekday, ""}, {kLit, " "}, {kMonth, ""}, {kLit, " "}, {kUnderDay, ""},
                                  {kLit, " "}, {kHour, ""}, {kLit, ":"}, {kMinute, ""}, {kLit, ":"},
                                  {kSecond, ""}, {kLit, " "}, {kLongYear, ""}})) {
    return *t;
  }
  return std::unexpected(New("parsing time " + strconv::Quote(text) + ": not an HTTP date"));
}

}  // namespace vorlane::http
