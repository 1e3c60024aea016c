#include "platform/os/time.h"

#include <time.h>

#include <cstdint>
#include <limits>

#include "platform/base/utf8.h"
#include "platform/os/time_internal.h"

namespace vorlane::os {

namespace {

using timeinternal::CivilFromDays;
using timeinternal::DaysFromCivil;
using timeinternal::DaysIn;
using timeinternal::FloorDiv;
using timeinternal::Quote;

constexpr int64_t kSecond = 1'000'000'000;

void appendPadded(std::string& out, int64_t v, int width) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  std::string digits = std::to_string(v);
  for (int i = static_cast<int>(digits.size()); i < width; i++) out += '0';
  out += digits;
}

std::string formatRFC3339(const Time& t, bool nanos) {
  int64_t local = t.Unix + t.OffsetSec;
  int64_t days = FloorDiv(local, 86400);
  int64_t secOfDay = local - days * 86400;
  timeinternal::Civil c = CivilFromDays(days);
  std::string out;
  appendPadded(out, c.year, 4);
  out += '-';
  appendPadded(out, c.month, 2);
  out += '-';
  appendPadded(out, c.day, 2);
  out += 'T';
  appendPadded(out, secOfDay / 3600, 2);
  out += ':';
  appendPadded(out, secOfDay / 60 % 60, 2);
  out += ':';
  appendPadded(out, secOfDay % 60, 2);
  if (nanos && t.Nanos != 0) {
    std::string frac;
    appendPadded(frac, t.Nanos, 9);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  if (t.OffsetSec == 0) {
    out += 'Z';
  } else {
    int32_t off = t.OffsetSec;
    out += off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    appendPadded(out, off / 3600, 2);
    out += ':';
    appendPadded(out, off / 60 % 60, 2);
  }
  return out;
}


constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

Error cannotParse(std::string_view value, std::string_view valueElem, std::string_view layoutElem) {
  return New("parsing time " + Quote(value) + " as " + Quote(kLayout) + ": cannot parse " + Quote(valueElem) +
             " as " + Quote(layoutElem));
}

Error parseMessage(std::string_view value, std::string_view message) {
  return New("parsing time " + Quote(value) + std::string(message));
}

// Go's fmtFrac: the fraction of v / 10^prec without trailing zeros (and no point when it is 0).
uint64_t fmtFrac(std::string& rev, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; i++) {
    auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) rev += static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) rev += '.';
  return v;
}

void fmtInt(std::string& rev, uint64_t v) {
  if (v == 0) {
    rev += '0';
    return;
  }
  for (; v > 0; v /= 10) rev += static_cast<char>('0' + v % 10);
}

}  // namespace

Time WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec), 0};
}

Time FromUnixNanos(int64_t nanos) {
  int64_t sec = FloorDiv(nanos, kSecond);
  return Time{sec, static_cast<int32_t>(nanos - sec * kSecond), 0};
}

int64_t UnixNanos(const Time& t) { return t.Unix * kSecond + t.Nanos; }

Duration Sub(const Time& a, const Time& b) {
  // Saturates at the ends of the range, as Go's Time.Sub does, rather than wrapping.
  int64_t secs = 0, nanos = 0, d = 0;
  bool over = __builtin_sub_overflow(a.Unix, b.Unix, &secs) || __builtin_mul_overflow(secs, kSecond, &nanos) ||
              __builtin_add_overflow(nanos, int64_t{a.Nanos} - b.Nanos, &d);
  if (!over) return Duration(d);
  return Duration(a < b ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max());
}

Time Add(const Time& t, Duration d) {
  int64_t n = static_cast<int64_t>(t.Nanos) + d.count() % kSecond;
  int64_t sec = t.Unix + d.count() / kSecond + FloorDiv(n, kSecond);
  n -= FloorDiv(n, kSecond) * kSecond;
  return Time{sec, static_cast<int32_t>(n), t.OffsetSec};
}

std::string FormatRFC3339(const Time& t) { return formatRFC3339(t, false); }
std::string FormatRFC3339Nano(const Time& t) { return formatRFC3339(t, true); }

Result<Time> ParseRFC3339(std::string_view text) {
  std::string_view v = text;
  auto literal = [&](char c) { return !v.empty() && v[0] == c; };
  int64_t year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int64_t nsec = 0;
  int32_t offset = 0;

  // Year: four characters, the first a digit, all digits.
  if (v.size() < 4 || !timeinternal::IsDigitAt(v, 0)) return std::unexpected(cannotParse(text, v, "2006"));
  for (size_t i = 0; i < 4; i++) {
    // Go names what follows the four characters it took.
    if (!timeinternal::IsDigitAt(v, i)) return std::unexpected(cannotParse(text, v.substr(4), "2006"));
    year = year * 10 + (v[i] - '0');
  }
  v.remove_prefix(4);

  struct Field {
    char sep;
    std::string_view layout;
    bool fixed;
    int* out;
    int limit;  // exclusive upper bound; 0 for the month and day checks below
    const char* range;
  };
  const Field fields[] = {
      {'-', "01", true, &month, 0, "month"},
      {'-', "02", true, &day, 0, "day"},
      {'T', "15", false, &hour, 24, "hour"},
      {':', "04", true, &minute, 60, "minute"},
      {':', "05", true, &second, 60, "second"},
  };
  for (const Field& f : fields) {
    if (!literal(f.sep)) return std::unexpected(cannotParse(text, v, std::string_view(&f.sep, 1)));
    v.remove_prefix(1);
    std::string_view hold = v;
    if (!timeinternal::GetNum(v, f.fixed, *f.out)) return std::unexpected(cannotParse(text, hold, f.layout));
    bool bad = f.out == &month ? (month < 1 || month > 12) : (f.limit != 0 && *f.out >= f.limit);
    if (bad) return std::unexpected(parseMessage(text, std::string(": ") + f.range + " out of range"));
  }
  // A fraction of the second, allowed although the layout does not show it; digits past the
  // ninth are read and dropped.
  if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && timeinternal::IsDigitAt(v, 1)) {
    size_t n = 2;
    while (timeinternal::IsDigitAt(v, n)) n++;
    size_t used = n > 10 ? 10 : n;
    for (size_t i = 1; i < used; i++) nsec = nsec * 10 + (v[i] - '0');
    for (size_t i = used; i < 10; i++) nsec *= 10;
    v.remove_prefix(n);
  }
  if (literal('Z')) {
    v.remove_prefix(1);
  } else {
    std::string_view hold = v;
    auto bad = [&] { return std::unexpected(cannotParse(text, hold, "Z07:00")); };
    if (v.size() < 6 || v[3] != ':') return bad();
    hold = v.substr(6);  // Go names what follows the six characters it took
    std::string_view hh = v.substr(1, 2), mm = v.substr(4, 2);
    int oh = 0, om = 0;
    if (!timeinternal::GetNum(hh, true, oh) || !timeinternal::GetNum(mm, true, om)) return bad();
    // RFC 3339 bounds the offset to 23:59; Go 1.19 let any two digits through.
    if (oh > 23) return std::unexpected(parseMessage(text, ": time zone offset hour out of range"));
    if (om > 59) return std::unexpected(parseMessage(text, ": time zone offset minute out of range"));
    offset = (oh * 60 + om) * 60;
    if (v[0] == '-') {
      offset = -offset;
    } else if (v[0] != '+') {
      return bad();
    }
    v.remove_prefix(6);
  }
  if (!v.empty()) return std::unexpected(parseMessage(text, ": extra text: " + Quote(v)));
  if (day < 1 || day > DaysIn(month, year)) return std::unexpected(parseMessage(text, ": day out of range"));

  int64_t days = DaysFromCivil(year, month, day);
  int64_t unix = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  return Time{unix, static_cast<int32_t>(nsec), offset};
}

std::string FormatDuration(Duration d) {
  int64_t n = d.count();
  bool neg = n < 0;
  uint64_t u = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string rev;  // built backwards
  if (u < static_cast<uint64_t>(kSecond)) {
    int prec = 0;
    rev += 's';
    if (u == 0) return "0s";
    if (u < 1000) {
      prec = 0;
      rev += 'n';
    } else if (u < 1'000'000) {
      prec = 3;
      rev += "\xB5\xC2";  // "µ" reversed
    } else {
      prec = 6;
      rev += 'm';
    }
    u = fmtFrac(rev, u, prec);
    fmtInt(rev, u);
  } else {
    rev += 's';
    u = fmtFrac(rev, u, 9);
    fmtInt(rev, u % 60);
    u /= 60;
    if (u > 0) {
      rev += 'm';
      fmtInt(rev, u % 60);
      u /= 60;
      if (u > 0) {
        rev += 'h';
        fmtInt(rev, u);
      }
    }
  }
  if (neg) rev += '-';
  return std::string(rev.rbegin(), rev.rend());
}

Result<Duration> ParseDuration(std::string_view text) {
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  std::string_view s = text;
  auto invalid = [&] { return std::unexpected(New("time: invalid duration " + Quote(text))); };
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return invalid();
    // The integer part.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
      if (v > kLimit / 10) return invalid();
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kLimit) return invalid();
    }
    bool pre = i > 0;
    s.remove_prefix(i);
    // The fraction: digits that would overflow are dropped.
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      size_t j = 0;
      for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; j++) {
        if (overflow) continue;
        if (f > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        uint64_t y = f * 10 + static_cast<uint64_t>(s[j] - '0');
        if (y > kLimit) {
          overflow = true;
          continue;
        }
        f = y;
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    if (!pre && !post) return invalid();
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) u++;
    if (u == 0) return std::unexpected(New("time: missing unit in duration " + Quote(text)));
    std::string_view unitText = s.substr(0, u);
    s.remove_prefix(u);
    uint64_t unit = 0;
    if (unitText == "ns") unit = 1;
    else if (unitText == "us" || unitText == "\xC2\xB5s" || unitText == "\xCE\xBCs") unit = 1000;
    else if (unitText == "ms") unit = 1'000'000;
    else if (unitText == "s") unit = kSecond;
    else if (unitText == "m") unit = 60 * kSecond;
    else if (unitText == "h") unit = 3600 * kSecond;
    else return std::unexpected(New("time: unknown unit " + Quote(unitText) + " in duration " + Quote(text)));
    if (v > kLimit / unit) return invalid();
    v *= unit;
    if (f > 0) {
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return invalid();
    }
    total += v;
    if (total > kLimit) return invalid();
  }
  if (neg) return Duration(static_cast<int64_t>(0 - total));
  if (total > kLimit - 1) return invalid();
  return Duration(static_cast<int64_t>(total));
}

}  // namespace vorlane::os
