// Slash-separated paths (Go's path package; the os* names behave the same, as Go's filepath does
// on Unix-like systems and in guests) and durations, computed without a clock.

#include <limits>
#include <optional>

#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

std::string clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out += '/';
    r = dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      r++;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      r++;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        out.pop_back();
        while (out.size() > dotdot && out.back() != '/') out.pop_back();
        if (out.size() > dotdot && out.back() == '/') out.pop_back();
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      for (; r < n && path[r] != '/'; r++) out += path[r];
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  if (size_t i = path.rfind('/'); i != std::string_view::npos) path.remove_prefix(i + 1);
  return std::string(path);
}

std::string dir(std::string_view path) {
  size_t i = path.rfind('/');
  return clean(i == std::string_view::npos ? std::string_view() : path.substr(0, i + 1));
}

std::string ext(std::string_view path) {
  for (size_t i = path.size(); i > 0 && path[i - 1] != '/'; i--) {
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

constexpr uint64_t kSecond = 1000000000;

// The fraction of v / 10^prec, without trailing zeros ("" when it is 0), and v / 10^prec.
std::string fmtFrac(uint64_t& v, int prec) {
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; i++) {
    uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  return print ? "." + digits : "";
}

// Go's time.Duration.String.
std::string durationString(int64_t d) {
  uint64_t u = static_cast<uint64_t>(d);
  const bool neg = d < 0;
  if (neg) u = 0 - u;
  std::string out;
  if (u < kSecond) {
    if (u == 0) return "0s";
    int prec;
    std::string unit;
    if (u < 1000) {
      prec = 0;
      unit = "ns";
    } else if (u < 1000000) {
      prec = 3;
      unit = "\xC2\xB5s";
    } else {
      prec = 6;
      unit = "ms";
    }
    std::string frac = fmtFrac(u, prec);
    out = strconv::FormatUint(u, 10) + frac + unit;
  } else {
    std::string frac = fmtFrac(u, 9);
    out = strconv::FormatUint(u % 60, 10) + frac + "s";
    u /= 60;
    if (u > 0) {
      out = strconv::FormatUint(u % 60, 10) + "m" + out;
      u /= 60;
      if (u > 0) out = strconv::FormatUint(u, 10) + "h" + out;
    }
  }
  return neg ? "-" + out : out;
}

// Go's time.ParseDuration; nothing when the text is no duration.
std::optional<int64_t> parseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return 0;
  if (s.empty()) return std::nullopt;
  static const std::pair<std::string_view, uint64_t> kUnits[] = {
      {"ns", 1}, {"us", 1000}, {"\xC2\xB5s", 1000}, {"\xCE\xBCs", 1000}, {"ms", 1000000},
      {"s", kSecond}, {"m", 60 * kSecond}, {"h", 3600 * kSecond}};
  uint64_t total = 0;
  const uint64_t limit = uint64_t{1} << 63;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return std::nullopt;
    size_t i = 0;
    uint64_t v = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
      if (v > (limit - 1) / 10) overflow = true;
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > limit) overflow = true;
    }
    if (overflow) return std::nullopt;
    bool pre = i > 0;
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (i < s.size() && s[i] == '.') {
      i++;
      size_t start = i;
      for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        if (f <= (limit - 1) / 10) {
          f = f * 10 + static_cast<uint64_t>(s[i] - '0');
          scale *= 10;
        }
      }
      post = i > start;
    }
    if (!pre && !post) return std::nullopt;
    size_t u = i;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) u++;
    std::string_view unitText = s.substr(i, u - i);
    if (unitText.empty()) return std::nullopt;
    uint64_t unit = 0;
    for (const auto& [name, value] : kUnits) {
      if (name == unitText) unit = value;
    }
    if (unit == 0) return std::nullopt;
    if (v > limit / unit) return std::nullopt;
    v *= unit;
    if (f > 0) {
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > limit) return std::nullopt;
    }
    total += v;
    if (total > limit) return std::nullopt;
    s.remove_prefix(u);
  }
  if (neg) return static_cast<int64_t>(0 - total);
  if (total > limit - 1) return std::nullopt;
  return static_cast<int64_t>(total);
}

std::string durationRound(int64_t d) {
  uint64_t u = static_cast<uint64_t>(d);
  if (d < 0) u = 0 - u;
  constexpr uint64_t hour = 3600 * kSecond, day = 24 * hour, month = 30 * day, year = 365 * day;
  constexpr uint64_t minute = 60 * kSecond;
  if (u > year) return strconv::FormatUint(u / year, 10) + "y";
  if (u > month) return strconv::FormatUint(u / month, 10) + "mo";
  if (u > day) return strconv::FormatUint(u / day, 10) + "d";
  if (u > hour) return strconv::FormatUint(u / hour, 10) + "h";
  if (u > minute) return strconv::FormatUint(u / minute, 10) + "m";
  if (u > kSecond) return strconv::FormatUint(u / kSecond, 10) + "s";
  return "0s";
}

}  // namespace

void AddPathFuncs(FuncMap& m) {
  auto text = [](std::string t) -> Result<Value> { return Value::String(std::move(t)); };
  auto unary = [&](std::string (*f)(std::string_view)) {
    return Fn({kStr}, kStr, [f, text](std::span<const Value> a) { return text(f(a[0].AsString())); });
  };
  Func isAbs = Fn({kStr}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    return Value::Bool(strings::HasPrefix(a[0].AsString(), "/"));
  });
  for (const char* prefix : {"", "os"}) {
    auto name = [&](const char* n) {
      std::string out = std::string(prefix) + n;
      if (*prefix != '\0') out[2] = static_cast<char>(out[2] - 'a' + 'A');
      return out;
    };
    m[name("base")] = unary(base);
    m[name("dir")] = unary(dir);
    m[name("clean")] = unary(clean);
    m[name("ext")] = unary(ext);
    m[name("isAbs")] = isAbs;
  }

  m["duration"] = Fn({kAny}, kStr, [=](std::span<const Value> a) {
    int64_t n = 0;
    if (a[0].kind() == Kind::kString && a[0].type()->name == "string") {
      auto p = strconv::ParseInt(a[0].AsString(), 10, 64);
      n = p ? *p : 0;
    } else if (a[0].kind() == Kind::kInt && a[0].type()->name == "int64") {
      n = a[0].AsInt();
    }
    return text(durationString(static_cast<int64_t>(static_cast<uint64_t>(n) * kSecond)));
  });
  // A point in time would be measured against the clock; the host registers that form.
  m["durationRound"] = Fn({kAny}, kStr, [=](std::span<const Value> a) {
    int64_t d = 0;
    if (a[0].kind() == Kind::kString && a[0].type()->name == "string") {
      d = parseDuration(a[0].AsString()).value_or(0);
    } else if (a[0].kind() == Kind::kInt && a[0].type()->name == "int64") {
      d = a[0].AsInt();
    }
    return text(durationRound(d));
  });
}

}  // namespace vorlane::tmpl::lib
