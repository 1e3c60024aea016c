#include "platform/os/timefmt.h"

#include <array>
#include <cstdint>

#include "platform/os/time_internal.h"

namespace vorlane::os {

namespace {

using timeinternal::kSecondsPerDay;
using timeinternal::Quote;

constexpr int64_t kNanosPerSecond = 1'000'000'000;

constexpr std::array<std::string_view, 12> kLongMonths = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The elements of a layout.
enum class Std {
  kNone,
  kLongMonth, kMonth, kNumMonth, kZeroMonth,
  kLongWeekDay, kWeekDay,
  kDay, kUnderDay, kZeroDay, kUnderYearDay, kZeroYearDay,
  kHour, kHour12, kZeroHour12, kMinute, kZeroMinute, kSecond, kZeroSecond,
  kLongYear, kYear, kPM, kpm, kTZ,
  kISO8601TZ, kISO8601SecondsTZ, kISO8601ShortTZ, kISO8601ColonTZ, kISO8601ColonSecondsTZ,
  kNumTZ, kNumSecondsTz, kNumShortTZ, kNumColonTZ, kNumColonSecondsTZ,
  kFracSecond0, kFracSecond9,
};

struct LayoutChunk {
  std::string_view prefix;
  Std std = Std::kNone;
  int digits = 0;      // of a fractional second
  char separator = 0;  // of a fractional second: '.' or ','
  std::string_view suffix;
};

bool startsWithLowerCase(std::string_view s) { return !s.empty() && s[0] >= 'a' && s[0] <= 'z'; }

// Go's nextStdChunk: the text before the first layout element, the element, the text after it.
LayoutChunk nextStdChunk(std::string_view layout) {
  auto at = [&](size_t i, Std s, size_t len) { return LayoutChunk{layout.substr(0, i), s, 0, 0, layout.substr(i + len)}; };
  auto has = [&](size_t i, std::string_view w) { return layout.substr(i).starts_with(w); };
  for (size_t i = 0; i < layout.size(); i++) {
    switch (layout[i]) {
      case 'J':
        if (has(i, "Jan")) {
          if (has(i, "January")) return at(i, Std::kLongMonth, 7);
          if (!startsWithLowerCase(layout.substr(i + 3))) return at(i, Std::kMonth, 3);
        }
        break;
      case 'M':
        if (has(i, "Mon")) {
          if (has(i, "Monday")) return at(i, Std::kLongWeekDay, 6);
          if (!startsWithLowerCase(layout.substr(i + 3))) return at(i, Std::kWeekDay, 3);
        }
        if (has(i, "MST")) return at(i, Std::kTZ, 3);
        break;
      case '0':
        if (i + 1 < layout.size() && layout[i + 1] >= '1' && layout[i + 1] <= '6') {
          static constexpr Std k0x[] = {Std::kZeroMonth, Std::kZeroDay, Std::kZeroHour12,
                                        Std::kZeroMinute, Std::kZeroSecond, Std::kYear};
          return at(i, k0x[layout[i + 1] - '1'], 2);
        }
        if (has(i, "002")) return at(i, Std::kZeroYearDay, 3);
        break;
      case '1':
        if (has(i, "15")) return at(i, Std::kHour, 2);
        return at(i, Std::kNumMonth, 1);
      case '2':
        if (has(i, "2006")) return at(i, Std::kLongYear, 4);
        return at(i, Std::kDay, 1);
      case '_':
        if (has(i, "_2")) {
          // "_2006" is a literal underscore and the long year.
          if (has(i + 1, "2006")) return LayoutChunk{layout.substr(0, i + 1), Std::kLongYear, 0, 0, layout.substr(i + 5)};
          return at(i, Std::kUnderDay, 2);
        }
        if (has(i, "__2")) return at(i, Std::kUnderYearDay, 3);
        break;
      case '3': return at(i, Std::kHour12, 1);
      case '4': return at(i, Std::kMinute, 1);
      case '5': return at(i, Std::kSecond, 1);
      case 'P':
        if (has(i, "PM")) return at(i, Std::kPM, 2);
        break;
      case 'p':
        if (has(i, "pm")) return at(i, Std::kpm, 2);
        break;
      case '-':
        if (has(i, "-070000")) return at(i, Std::kNumSecondsTz, 7);
        if (has(i, "-07:00:00")) return at(i, Std::kNumColonSecondsTZ, 9);
        if (has(i, "-0700")) return at(i, Std::kNumTZ, 5);
        if (has(i, "-07:00")) return at(i, Std::kNumColonTZ, 6);
        if (has(i, "-07")) return at(i, Std::kNumShortTZ, 3);
        break;
      case 'Z':
        if (has(i, "Z070000")) return at(i, Std::kISO8601SecondsTZ, 7);
        if (has(i, "Z07:00:00")) return at(i, Std::kISO8601ColonSecondsTZ, 9);
        if (has(i, "Z0700")) return at(i, Std::kISO8601TZ, 5);
        if (has(i, "Z07:00")) return at(i, Std::kISO8601ColonTZ, 6);
        if (has(i, "Z07")) return at(i, Std::kISO8601ShortTZ, 3);
        break;
      case '.':
      case ',':
        // A run of 0s or 9s after the separator, not followed by a digit, is a fractional second.
        if (i + 1 < layout.size() && (layout[i + 1] == '0' || layout[i + 1] == '9')) {
          char ch = layout[i + 1];
          size_t j = i + 1;
          while (j < layout.size() && layout[j] == ch) j++;
          if (!timeinternal::IsDigitAt(layout, j)) {
            return LayoutChunk{layout.substr(0, i), ch == '9' ? Std::kFracSecond9 : Std::kFracSecond0,
                         static_cast<int>(j - (i + 1)), layout[i], layout.substr(j)};
          }
        }
        break;
      default: break;
    }
  }
  return LayoutChunk{layout, Std::kNone, 0, 0, {}};
}

void appendInt(std::string& b, int64_t x, int width) {
  uint64_t u = static_cast<uint64_t>(x);
  if (x < 0) {
    b += '-';
    u = 0 - u;
  }
  std::string digits = std::to_string(u);
  for (int w = static_cast<int>(digits.size()); w < width; w++) b += '0';
  b += digits;
}

void formatNano(std::string& b, int64_t nanos, const LayoutChunk& c) {
  std::string buf = std::to_string(nanos);
  buf.insert(0, 9 - buf.size(), '0');
  int n = c.digits > 9 ? 9 : c.digits;
  if (c.std == Std::kFracSecond9) {
    while (n > 0 && buf[static_cast<size_t>(n - 1)] == '0') n--;
    if (n == 0) return;
  }
  b += c.separator;
  b += buf.substr(0, static_cast<size_t>(n));
}

bool isZoneStd(Std s) { return s >= Std::kISO8601TZ && s <= Std::kNumColonSecondsTZ; }

// Case-insensitive over ASCII letters, exact elsewhere (Go's match).
bool match(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char c1 = static_cast<unsigned char>(a[i]), c2 = static_cast<unsigned char>(b[i]);
    if (c1 != c2) {
      c1 |= 'a' - 'A';
      c2 |= 'a' - 'A';
      if (c1 != c2 || c1 < 'a' || c1 > 'z') return false;
    }
  }
  return true;
}

template <size_t N>
bool lookup(const std::array<std::string_view, N>& tab, std::string_view& val, int& index) {
  for (size_t i = 0; i < N; i++) {
    if (val.size() >= tab[i].size() && match(val.substr(0, tab[i].size()), tab[i])) {
      index = static_cast<int>(i);
      val.remove_prefix(tab[i].size());
      return true;
    }
  }
  index = -1;
  return false;
}

bool getnum3(std::string_view& s, bool fixed, int& out) {
  int n = 0;
  size_t i = 0;
  for (; i < 3 && timeinternal::IsDigitAt(s, i); i++) n = n * 10 + (s[i] - '0');
  out = 0;
  if (i == 0 || (fixed && i != 3)) return false;
  out = n;
  s.remove_prefix(i);
  return true;
}

// Go's leadingInt: the leading decimal digits, failing past 2^63.
bool leadingInt(std::string_view& s, uint64_t& x) {
  x = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
    if (x > (uint64_t{1} << 63) / 10) return false;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > (uint64_t{1} << 63)) return false;
  }
  s.remove_prefix(i);
  return true;
}

bool atoi(std::string_view s, int64_t& x) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  uint64_t q = 0;
  if (!leadingInt(s, q) || !s.empty()) return false;
  x = static_cast<int64_t>(q);
  if (neg) x = -x;
  return true;
}

std::string_view cutspace(std::string_view s) {
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

// Go's skip: the layout's literal text must be in the value; a run of spaces matches any run.
bool skip(std::string_view& value, std::string_view prefix) {
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      if (!value.empty() && value[0] != ' ') return false;
      prefix = cutspace(prefix);
      value = cutspace(value);
      continue;
    }
    if (value.empty() || value[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

size_t parseSignedOffset(std::string_view value) {
  char sign = value[0];
  if (sign != '-' && sign != '+') return 0;
  std::string_view rest = value.substr(1);
  uint64_t x = 0;
  if (!leadingInt(rest, x) || rest.size() == value.size() - 1) return 0;
  if (x > 23) return 0;
  return value.size() - rest.size();
}

// The length of a zone abbreviation at the start of value, as Go's parseTimeZone.
bool parseTimeZone(std::string_view value, size_t& length) {
  if (value.size() < 3) return false;
  if (value.size() >= 4 && (value.substr(0, 4) == "ChST" || value.substr(0, 4) == "MeST")) {
    length = 4;
    return true;
  }
  if (value.substr(0, 3) == "GMT") {
    length = value.size() == 3 ? 3 : 3 + parseSignedOffset(value.substr(3));
    return true;
  }
  if (value[0] == '+' || value[0] == '-') {
    length = parseSignedOffset(value);
    return length > 0;
  }
  size_t nUpper = 0;
  for (; nUpper < 6; nUpper++) {
    if (nUpper >= value.size()) break;
    if (value[nUpper] < 'A' || value[nUpper] > 'Z') break;
  }
  switch (nUpper) {
    case 0: case 1: case 2: case 6: return false;
    case 5:
      if (value[4] == 'T') {
        length = 5;
        return true;
      }
      return false;
    case 4:
      if (value[3] == 'T' || value.substr(0, 4) == "WITA") {
        length = 4;
        return true;
      }
      return false;
    default:
      length = 3;
      return true;
  }
}

bool commaOrPeriod(char c) { return c == '.' || c == ','; }

// The nanoseconds of a fraction ".ddd" of nbytes bytes; range is set for a negative value.
bool parseNanoseconds(std::string_view value, size_t nbytes, int64_t& ns, std::string& range) {
  if (!commaOrPeriod(value[0])) return false;
  if (nbytes > 10) {
    value = value.substr(0, 10);
    nbytes = 10;
  }
  if (!atoi(value.substr(1, nbytes - 1), ns)) return false;
  if (ns < 0) {
    range = "fractional second";
    return true;
  }
  for (size_t i = 0; i < 10 - nbytes; i++) ns *= 10;
  return true;
}

Error parseError(std::string_view layout, std::string_view value, std::string_view layoutElem,
                 std::string_view valueElem, std::string_view message) {
  if (message.empty()) {
    return New("parsing time " + Quote(value) + " as " + Quote(layout) + ": cannot parse " + Quote(valueElem) +
               " as " + Quote(layoutElem));
  }
  return New("parsing time " + Quote(value) + std::string(message));
}

constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

Result<ZonedTime> parse(std::string_view layout, std::string_view value, const Location& defaultLoc,
                        const Location& local) {
  const std::string_view alayout = layout, avalue = value;
  std::string rangeErr;
  bool amSet = false, pmSet = false;
  int64_t year = 0;
  int month = -1, day = -1, yday = -1, hour = 0, min = 0, sec = 0;
  int64_t nsec = 0;
  bool utc = false;
  int64_t zoneOffset = -1;
  std::string zoneName;

  for (;;) {
    LayoutChunk c = nextStdChunk(layout);
    std::string_view stdstr = layout.substr(c.prefix.size(), layout.size() - c.prefix.size() - c.suffix.size());
    if (!skip(value, c.prefix)) return std::unexpected(parseError(alayout, avalue, c.prefix, value, ""));
    if (c.std == Std::kNone) {
      if (!value.empty()) {
        return std::unexpected(parseError(alayout, avalue, "", value, ": extra text: " + Quote(value)));
      }
      break;
    }
    layout = c.suffix;
    bool ok = true;
    switch (c.std) {
      case Std::kYear: {
        if (value.size() < 2) {
          ok = false;
          break;
        }
        int64_t y = 0;
        if (!atoi(value.substr(0, 2), y)) {
          ok = false;
          break;
        }
        value.remove_prefix(2);
        year = y >= 69 ? y + 1900 : y + 2000;  // Unix time starts Dec 31 1969 in some zones
        break;
      }
      case Std::kLongYear:
        if (value.size() < 4 || !timeinternal::IsDigitAt(value, 0)) {
          ok = false;
          break;
        }
        ok = atoi(value.substr(0, 4), year);
        value.remove_prefix(4);
        break;
      case Std::kMonth:
        ok = lookup(kShortMonths, value, month);
        month++;
        break;
      case Std::kLongMonth:
        ok = lookup(kLongMonths, value, month);
        month++;
        break;
      case Std::kNumMonth:
      case Std::kZeroMonth:
        ok = timeinternal::GetNum(value, c.std == Std::kZeroMonth, month);
        if (ok && (month <= 0 || month > 12)) rangeErr = "month";
        break;
      case Std::kWeekDay: {
        int ignored = 0;
        ok = lookup(kShortDays, value, ignored);
        break;
      }
      case Std::kLongWeekDay: {
        int ignored = 0;
        ok = lookup(kLongDays, value, ignored);
        break;
      }
      case Std::kDay:
      case Std::kUnderDay:
      case Std::kZeroDay:
        if (c.std == Std::kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        ok = timeinternal::GetNum(value, c.std == Std::kZeroDay, day);
        break;
      case Std::kUnderYearDay:
      case Std::kZeroYearDay:
        for (int i = 0; i < 2; i++) {
          if (c.std == Std::kUnderYearDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        }
        ok = getnum3(value, c.std == Std::kZeroYearDay, yday);
        break;
      case Std::kHour:
        ok = timeinternal::GetNum(value, false, hour);
        if (hour < 0 || hour >= 24) rangeErr = "hour";
        break;
      case Std::kHour12:
      case Std::kZeroHour12:
        ok = timeinternal::GetNum(value, c.std == Std::kZeroHour12, hour);
        if (hour < 0 || hour > 12) rangeErr = "hour";
        break;
      case Std::kMinute:
      case Std::kZeroMinute:
        ok = timeinternal::GetNum(value, c.std == Std::kZeroMinute, min);
        if (min < 0 || min >= 60) rangeErr = "minute";
        break;
      case Std::kSecond:
      case Std::kZeroSecond: {
        ok = timeinternal::GetNum(value, c.std == Std::kZeroSecond, sec);
        if (sec < 0 || sec >= 60) {
          rangeErr = "second";
          break;
        }
        // A fraction in the value that the layout does not show right here is read anyway.
        if (value.size() >= 2 && commaOrPeriod(value[0]) && timeinternal::IsDigitAt(value, 1)) {
          Std next = nextStdChunk(layout).std;
          if (next == Std::kFracSecond0 || next == Std::kFracSecond9) break;
          size_t n = 2;
          while (n < value.size() && timeinternal::IsDigitAt(value, n)) n++;
          ok = parseNanoseconds(value, n, nsec, rangeErr);
          value.remove_prefix(n);
        }
        break;
      }
      case Std::kPM:
      case Std::kpm: {
        if (value.size() < 2) {
          ok = false;
          break;
        }
        std::string_view p = value.substr(0, 2);
        value.remove_prefix(2);
        bool upper = c.std == Std::kPM;
        if (p == (upper ? "PM" : "pm")) {
          pmSet = true;
        } else if (p == (upper ? "AM" : "am")) {
          amSet = true;
        } else {
          ok = false;
        }
        break;
      }
      case Std::kTZ: {
        if (value.size() >= 3 && value.substr(0, 3) == "UTC") {
          utc = true;
          value.remove_prefix(3);
          break;
        }
        size_t n = 0;
        if (!parseTimeZone(value, n)) {
          ok = false;
          break;
        }
        zoneName = std::string(value.substr(0, n));
        value.remove_prefix(n);
        break;
      }
      case Std::kFracSecond0: {
        size_t ndigit = 1 + static_cast<size_t>(c.digits);
        if (value.size() < ndigit) {
          ok = false;
          break;
        }
        ok = parseNanoseconds(value, ndigit, nsec, rangeErr);
        value.remove_prefix(ndigit);
        break;
      }
      case Std::kFracSecond9: {
        if (value.size() < 2 || !commaOrPeriod(value[0]) || value[1] < '0' || value[1] > '9') break;
        // Any number of digits, as the seconds element would take them.
        size_t i = 0;
        while (i < 9 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '9') i++;
        ok = parseNanoseconds(value, 1 + i, nsec, rangeErr);
        value.remove_prefix(1 + i);
        break;
      }
      default: {
        // The numeric zones.
        Std s = c.std;
        if ((s == Std::kISO8601TZ || s == Std::kISO8601ShortTZ || s == Std::kISO8601ColonTZ) && !value.empty() &&
            value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        std::string_view sign, hh, mm, ss = "00";
        if (s == Std::kISO8601ColonTZ || s == Std::kNumColonTZ) {
          if (value.size() < 6 || value[3] != ':') {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2);
          value.remove_prefix(6);
        } else if (s == Std::kNumShortTZ || s == Std::kISO8601ShortTZ) {
          if (value.size() < 3) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = "00";
          value.remove_prefix(3);
        } else if (s == Std::kISO8601ColonSecondsTZ || s == Std::kNumColonSecondsTZ) {
          if (value.size() < 9 || value[3] != ':' || value[6] != ':') {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2), ss = value.substr(7, 2);
          value.remove_prefix(9);
        } else if (s == Std::kISO8601SecondsTZ || s == Std::kNumSecondsTz) {
          if (value.size() < 7) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2), ss = value.substr(5, 2);
          value.remove_prefix(7);
        } else {
          if (value.size() < 5) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2);
          value.remove_prefix(5);
        }
        int64_t h = 0, m = 0, sc = 0;
        ok = atoi(hh, h) && atoi(mm, m) && atoi(ss, sc);
        zoneOffset = (h * 60 + m) * 60 + sc;
        if (sign[0] == '-') {
          zoneOffset = -zoneOffset;
        } else if (sign[0] != '+') {
          ok = false;
        }
        break;
      }
    }
    if (!rangeErr.empty()) {
      return std::unexpected(parseError(alayout, avalue, stdstr, value, ": " + rangeErr + " out of range"));
    }
    if (!ok) return std::unexpected(parseError(alayout, avalue, stdstr, value, ""));
  }
  if (pmSet && hour < 12) {
    hour += 12;
  } else if (amSet && hour == 12) {
    hour = 0;
  }

  if (yday >= 0) {
    int d = 0, m = 0;
    if (timeinternal::IsLeap(year)) {
      if (yday == 31 + 29) {
        m = 2;
        d = 29;
      } else if (yday > 31 + 29) {
        yday--;
      }
    }
    if (yday < 1 || yday > 365) return std::unexpected(parseError(alayout, avalue, "", value, ": day-of-year out of range"));
    if (m == 0) {
      m = (yday - 1) / 31 + 1;
      if (kDaysBefore[m] < yday) m++;
      d = yday - kDaysBefore[m - 1];
    }
    if (month >= 0 && month != m) {
      return std::unexpected(parseError(alayout, avalue, "", value, ": day-of-year does not match month"));
    }
    month = m;
    if (day >= 0 && day != d) {
      return std::unexpected(parseError(alayout, avalue, "", value, ": day-of-year does not match day"));
    }
    day = d;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }
  if (day < 1 || day > timeinternal::DaysIn(month, year)) {
    return std::unexpected(parseError(alayout, avalue, "", value, ": day out of range"));
  }

  if (utc) return Date(year, month, day, hour, min, sec, nsec, Location::UTC());
  if (zoneOffset != -1) {
    ZonedTime t = Date(year, month, day, hour, min, sec, nsec, Location::UTC());
    t.T.Unix -= zoneOffset;
    // The local zone when it has that offset (and name) at that time, else a fixed zone.
    ZoneAt z = local.Lookup(t.T.Unix);
    if (z.Offset == zoneOffset && (zoneName.empty() || z.Name == zoneName)) return In(t.T, local);
    return In(t.T, Location::Fixed(zoneName, static_cast<int32_t>(zoneOffset)));
  }
  if (!zoneName.empty()) {
    ZonedTime t = Date(year, month, day, hour, min, sec, nsec, Location::UTC());
    if (auto off = local.LookupName(zoneName, t.T.Unix)) {
      t.T.Unix -= *off;
      return In(t.T, local);
    }
    // An unknown abbreviation: its offset is unknown too (zero), except for GMT+n.
    int64_t offset = 0;
    if (zoneName.size() > 3 && zoneName.starts_with("GMT")) {
      atoi(std::string_view(zoneName).substr(3), offset);
      offset *= 3600;
    }
    return In(t.T, Location::Fixed(zoneName, static_cast<int32_t>(offset)));
  }
  return Date(year, month, day, hour, min, sec, nsec, defaultLoc);
}

// Moves overflow of a field into the next larger one, as Go's norm.
void norm(int64_t& hi, int64_t& lo, int64_t base) {
  if (lo < 0) {
    int64_t n = (-lo - 1) / base + 1;
    hi -= n;
    lo += n * base;
  }
  if (lo >= base) {
    int64_t n = lo / base;
    hi += n;
    lo -= n * base;
  }
}

}  // namespace

ZonedTime In(const Time& t, const Location& loc) {
  ZonedTime z{t, loc};
  z.T.OffsetSec = loc.Lookup(t.Unix).Offset;
  return z;
}

ZonedTime Date(int64_t year, int month, int64_t day, int64_t hour, int64_t min, int64_t sec, int64_t nsec,
               const Location& loc) {
  int64_t m = month - 1;
  norm(year, m, 12);
  norm(sec, nsec, kNanosPerSecond);
  norm(min, sec, 60);
  norm(hour, min, 60);
  norm(day, hour, 24);
  int64_t days = timeinternal::DaysFromCivil(year, static_cast<int>(m + 1), 1) + day - 1;
  int64_t unix = days * kSecondsPerDay + hour * 3600 + min * 60 + sec;
  // The zone's offset for this clock reading: first guess with the reading taken as UTC, then
  // correct when the guess lands outside the zone period it found.
  ZoneAt z = loc.Lookup(unix);
  if (z.Offset != 0) {
    int64_t utc = unix - z.Offset;
    int32_t offset = z.Offset;
    if (utc < z.Start || utc >= z.End) offset = loc.Lookup(utc).Offset;
    unix -= offset;
  }
  return In(Time{unix, static_cast<int32_t>(nsec), 0}, loc);
}

std::string FormatTime(const ZonedTime& t, std::string_view layout) {
  ZoneAt zone = t.Loc.Lookup(t.T.Unix);
  int64_t offset = zone.Offset;
  // Instants at the ends of the range show as the nearest representable local reading.
  int64_t local = 0;
  if (__builtin_add_overflow(t.T.Unix, offset, &local)) local = offset > 0 ? INT64_MAX : INT64_MIN;
  int64_t days = timeinternal::FloorDiv(local, kSecondsPerDay);
  int64_t secOfDay = local % kSecondsPerDay;
  if (secOfDay < 0) secOfDay += kSecondsPerDay;
  timeinternal::Civil c = timeinternal::CivilFromDays(days);
  int64_t yday = days - timeinternal::DaysFromCivil(c.year, 1, 1) + 1;
  int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  int64_t hour = secOfDay / 3600, min = secOfDay / 60 % 60, sec = secOfDay % 60;

  std::string b;
  while (!layout.empty()) {
    LayoutChunk ch = nextStdChunk(layout);
    b += ch.prefix;
    if (ch.std == Std::kNone) break;
    layout = ch.suffix;
    switch (ch.std) {
      case Std::kYear: appendInt(b, (c.year < 0 ? -c.year : c.year) % 100, 2); break;
      case Std::kLongYear: appendInt(b, c.year, 4); break;
      case Std::kMonth: b += kShortMonths[static_cast<size_t>(c.month - 1)]; break;
      case Std::kLongMonth: b += kLongMonths[static_cast<size_t>(c.month - 1)]; break;
      case Std::kNumMonth: appendInt(b, c.month, 0); break;
      case Std::kZeroMonth: appendInt(b, c.month, 2); break;
      case Std::kWeekDay: b += kShortDays[static_cast<size_t>(weekday)]; break;
      case Std::kLongWeekDay: b += kLongDays[static_cast<size_t>(weekday)]; break;
      case Std::kDay: appendInt(b, c.day, 0); break;
      case Std::kUnderDay:
        if (c.day < 10) b += ' ';
        appendInt(b, c.day, 0);
        break;
      case Std::kZeroDay: appendInt(b, c.day, 2); break;
      case Std::kUnderYearDay:
        if (yday < 100) {
          b += ' ';
          if (yday < 10) b += ' ';
        }
        appendInt(b, yday, 0);
        break;
      case Std::kZeroYearDay: appendInt(b, yday, 3); break;
      case Std::kHour: appendInt(b, hour, 2); break;
      case Std::kHour12:
      case Std::kZeroHour12: {
        int64_t hr = hour % 12;
        if (hr == 0) hr = 12;  // noon is 12PM, midnight 12AM
        appendInt(b, hr, ch.std == Std::kZeroHour12 ? 2 : 0);
        break;
      }
      case Std::kMinute: appendInt(b, min, 0); break;
      case Std::kZeroMinute: appendInt(b, min, 2); break;
      case Std::kSecond: appendInt(b, sec, 0); break;
      case Std::kZeroSecond: appendInt(b, sec, 2); break;
      case Std::kPM: b += hour >= 12 ? "PM" : "AM"; break;
      case Std::kpm: b += hour >= 12 ? "pm" : "am"; break;
      case Std::kTZ: {
        if (!zone.Name.empty()) {
          b += zone.Name;
          break;
        }
        // No name: the -0700 form.
        int64_t z = offset / 60;
        b += z < 0 ? '-' : '+';
        if (z < 0) z = -z;
        appendInt(b, z / 60, 2);
        appendInt(b, z % 60, 2);
        break;
      }
      case Std::kFracSecond0:
      case Std::kFracSecond9: formatNano(b, t.T.Nanos, ch); break;
      default: {
        Std s = ch.std;
        if (!isZoneStd(s)) break;
        bool iso = s >= Std::kISO8601TZ && s <= Std::kISO8601ColonSecondsTZ;
        if (offset == 0 && iso) {
          b += 'Z';
          break;
        }
        int64_t z = offset / 60;
        int64_t absoffset = offset;
        if (z < 0) {
          b += '-';
          z = -z;
          absoffset = -absoffset;
        } else {
          b += '+';
        }
        appendInt(b, z / 60, 2);
        bool colon = s == Std::kISO8601ColonTZ || s == Std::kNumColonTZ || s == Std::kISO8601ColonSecondsTZ ||
                     s == Std::kNumColonSecondsTZ;
        if (colon) b += ':';
        if (s != Std::kNumShortTZ && s != Std::kISO8601ShortTZ) appendInt(b, z % 60, 2);
        if (s == Std::kISO8601SecondsTZ || s == Std::kNumSecondsTz || s == Std::kNumColonSecondsTZ ||
            s == Std::kISO8601ColonSecondsTZ) {
          if (s == Std::kNumColonSecondsTZ || s == Std::kISO8601ColonSecondsTZ) b += ':';
          appendInt(b, absoffset % 60, 2);
        }
        break;
      }
    }
  }
  return b;
}

Result<ZonedTime> ParseTime(std::string_view layout, std::string_view value) {
  return parse(layout, value, Location::UTC(), Local());
}

Result<ZonedTime> ParseTimeInLocation(std::string_view layout, std::string_view value, const Location& loc) {
  return parse(layout, value, loc, loc);
}

Duration RoundDuration(Duration d, Duration m) {
  int64_t n = d.count(), k = m.count();
  if (k <= 0) return d;
  int64_t r = n % k;
  if (n < 0) {
    r = -r;
    if (r + r < k) return Duration(n + r);
    if (int64_t d1 = 0; !__builtin_sub_overflow(n, k - r, &d1)) return Duration(d1);
    return Duration(INT64_MIN);
  }
  if (r + r < k) return Duration(n - r);
  if (int64_t d1 = 0; !__builtin_add_overflow(n, k - r, &d1)) return Duration(d1);
  return Duration(INT64_MAX);
}

}  // namespace vorlane::os
