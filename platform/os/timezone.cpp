#include "platform/os/timezone.h"

#include <cerrno>
#include <vector>

#include "platform/os/env.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/time_internal.h"

namespace vorlane::os {

namespace {

using timeinternal::kSecondsPerDay;

constexpr int64_t kAlpha = INT64_MIN;
constexpr int64_t kOmega = INT64_MAX;

}  // namespace

// A zone's records, named outside the anonymous namespace because Location::Data holds them.
namespace tzrecord {

struct Zone {
  std::string name;
  int32_t offset = 0;
  bool isDST = false;
};

struct Transition {
  int64_t when = 0;
  uint8_t index = 0;
};

}  // namespace tzrecord

using tzrecord::Transition;
using tzrecord::Zone;

struct Location::Data {
  std::string name;
  std::vector<Zone> zones;
  std::vector<Transition> tx;
  std::string extend;  // the POSIX TZ rule for instants past the last transition
};

namespace {

// ---- The POSIX TZ rule of a file's footer, as Go's tzset reads it. ----

bool tzsetName(std::string_view& s, std::string& name) {
  if (s.empty()) return false;
  if (s[0] != '<') {
    for (size_t i = 0; i < s.size(); i++) {
      char c = s[i];
      if ((c >= '0' && c <= '9') || c == ',' || c == '-' || c == '+') {
        if (i < 3) return false;
        name = std::string(s.substr(0, i));
        s.remove_prefix(i);
        return true;
      }
    }
    if (s.size() < 3) return false;
    name = std::string(s);
    s = {};
    return true;
  }
  size_t close = s.find('>');
  if (close == std::string_view::npos) return false;
  name = std::string(s.substr(1, close - 1));
  s.remove_prefix(close + 1);
  return true;
}

bool tzsetNum(std::string_view& s, int min, int max, int& num) {
  if (s.empty()) return false;
  num = 0;
  size_t i = 0;
  for (; i < s.size(); i++) {
    char c = s[i];
    if (c < '0' || c > '9') {
      if (i == 0 || num < min) return false;
      s.remove_prefix(i);
      return true;
    }
    num = num * 10 + (c - '0');
    if (num > max) return false;
  }
  if (num < min) return false;
  s = {};
  return true;
}

bool tzsetOffset(std::string_view& s, int& offset) {
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    s.remove_prefix(1);
    neg = true;
  }
  int hours = 0;
  if (!tzsetNum(s, 0, 24 * 7, hours)) return false;
  int off = hours * 3600;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    int mins = 0;
    if (!tzsetNum(s, 0, 59, mins)) return false;
    off += mins * 60;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      int secs = 0;
      if (!tzsetNum(s, 0, 59, secs)) return false;
      off += secs;
    }
  }
  offset = neg ? -off : off;
  return true;
}

enum class RuleKind { kJulian, kDOY, kMonthWeekDay };

struct Rule {
  RuleKind kind = RuleKind::kJulian;
  int day = 0, week = 0, mon = 0;
  int time = 0;
};

bool tzsetRule(std::string_view& s, Rule& r) {
  if (s.empty()) return false;
  if (s[0] == 'J') {
    s.remove_prefix(1);
    if (!tzsetNum(s, 1, 365, r.day)) return false;
    r.kind = RuleKind::kJulian;
  } else if (s[0] == 'M') {
    s.remove_prefix(1);
    if (!tzsetNum(s, 1, 12, r.mon) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!tzsetNum(s, 1, 5, r.week) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!tzsetNum(s, 0, 6, r.day)) return false;
    r.kind = RuleKind::kMonthWeekDay;
  } else {
    if (!tzsetNum(s, 0, 365, r.day)) return false;
    r.kind = RuleKind::kDOY;
  }
  if (s.empty() || s[0] != '/') {
    r.time = 2 * 3600;
    return true;
  }
  s.remove_prefix(1);
  return tzsetOffset(s, r.time);
}

// Seconds after the start of the year at which the rule takes effect, given the offset in force.
int64_t tzruleTime(int64_t year, const Rule& r, int off) {
  int64_t s = 0;
  switch (r.kind) {
    case RuleKind::kJulian:
      s = int64_t{r.day - 1} * kSecondsPerDay;
      if (timeinternal::IsLeap(year) && r.day >= 60) s += kSecondsPerDay;
      break;
    case RuleKind::kDOY: s = int64_t{r.day} * kSecondsPerDay; break;
    case RuleKind::kMonthWeekDay: {
      // The weekday of the month's first day, then the week's chosen day; week 5 means the last.
      int64_t first = timeinternal::DaysFromCivil(year, r.mon, 1);
      int dow = static_cast<int>(((first + 4) % 7 + 7) % 7);
      int d = r.day - dow;
      if (d < 0) d += 7;
      for (int i = 1; i < r.week; i++) {
        if (d + 7 >= timeinternal::DaysIn(r.mon, year)) break;
        d += 7;
      }
      s = (first - timeinternal::DaysFromCivil(year, 1, 1) + d) * kSecondsPerDay;
      break;
    }
  }
  return s + r.time - off;
}

std::optional<ZoneAt> tzset(std::string_view s, int64_t lastTxSec, int64_t sec) {
  std::string stdName, dstName;
  int stdOffset = 0, dstOffset = 0;
  if (!tzsetName(s, stdName) || !tzsetOffset(s, stdOffset)) return std::nullopt;
  // The rule's offsets are what local time adds to reach UTC; ours are the opposite.
  stdOffset = -stdOffset;
  if (s.empty() || s[0] == ',') return ZoneAt{stdName, stdOffset, lastTxSec, kOmega, false};
  if (!tzsetName(s, dstName)) return std::nullopt;
  if (s.empty() || s[0] == ',') {
    dstOffset = stdOffset + 3600;
  } else {
    if (!tzsetOffset(s, dstOffset)) return std::nullopt;
    dstOffset = -dstOffset;
  }
  std::string_view rules = s.empty() ? std::string_view(",M3.2.0,M11.1.0") : s;
  if (rules[0] != ',' && rules[0] != ';') return std::nullopt;
  rules.remove_prefix(1);
  Rule startRule, endRule;
  if (!tzsetRule(rules, startRule) || rules.empty() || rules[0] != ',') return std::nullopt;
  rules.remove_prefix(1);
  if (!tzsetRule(rules, endRule) || !rules.empty()) return std::nullopt;

  int64_t days = timeinternal::FloorDiv(sec, kSecondsPerDay);
  int64_t year = timeinternal::CivilFromDays(days).year;
  int64_t yearStart = timeinternal::DaysFromCivil(year, 1, 1) * kSecondsPerDay;
  int64_t ysec = sec - yearStart;

  int64_t startSec = tzruleTime(year, startRule, stdOffset);
  int64_t endSec = tzruleTime(year, endRule, dstOffset);
  bool dstIsDST = true, stdIsDST = false;
  // Southern hemisphere: the "daylight" part straddles the new year.
  if (endSec < startSec) {
    std::swap(startSec, endSec);
    std::swap(stdName, dstName);
    std::swap(stdOffset, dstOffset);
    std::swap(stdIsDST, dstIsDST);
  }
  if (ysec < startSec) return ZoneAt{stdName, stdOffset, yearStart, startSec + yearStart, stdIsDST};
  if (ysec >= endSec) return ZoneAt{stdName, stdOffset, endSec + yearStart, yearStart + 365 * kSecondsPerDay, stdIsDST};
  return ZoneAt{dstName, dstOffset, startSec + yearStart, endSec + yearStart, dstIsDST};
}

// The zone for instants before the first transition, as Go picks it.
size_t firstZone(const Location::Data& d) {
  bool firstUsed = false;
  for (const Transition& t : d.tx) firstUsed = firstUsed || t.index == 0;
  if (!firstUsed) return 0;
  if (!d.tx.empty() && d.zones[d.tx[0].index].isDST) {
    for (int zi = static_cast<int>(d.tx[0].index) - 1; zi >= 0; zi--) {
      if (!d.zones[static_cast<size_t>(zi)].isDST) return static_cast<size_t>(zi);
    }
  }
  for (size_t zi = 0; zi < d.zones.size(); zi++) {
    if (!d.zones[zi].isDST) return zi;
  }
  return 0;
}

// ---- TZif reading. ----

struct TZifReader {
  std::span<const uint8_t> b;
  bool bad = false;
  std::span<const uint8_t> read(size_t n) {
    if (b.size() < n) {
      bad = true;
      b = {};
      return {};
    }
    auto out = b.first(n);
    b = b.subspan(n);
    return out;
  }
  uint32_t big4() {
    auto p = read(4);
    if (bad) return 0;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  uint64_t big8() {
    uint64_t hi = big4();
    return (hi << 32) | big4();
  }
};

Error badData() { return New("malformed time zone information"); }

}  // namespace

Location Location::Fixed(std::string name, int32_t offset) {
  auto d = std::make_shared<Data>();
  d->name = name;
  d->zones.push_back(Zone{std::move(name), offset, false});
  d->tx.push_back(Transition{kAlpha, 0});
  return Location(std::move(d));
}

std::string Location::Name() const { return d_ ? d_->name : "UTC"; }

ZoneAt Location::Lookup(int64_t sec) const {
  if (!d_ || d_->zones.empty()) return ZoneAt{"UTC", 0, kAlpha, kOmega, false};
  const Data& d = *d_;
  if (d.tx.empty() || sec < d.tx[0].when) {
    const Zone& z = d.zones[firstZone(d)];
    return ZoneAt{z.name, z.offset, kAlpha, d.tx.empty() ? kOmega : d.tx[0].when, z.isDST};
  }
  // The last transition at or before sec.
  int64_t end = kOmega;
  size_t lo = 0, hi = d.tx.size();
  while (hi - lo > 1) {
    size_t m = lo + (hi - lo) / 2;
    if (sec < d.tx[m].when) {
      end = d.tx[m].when;
      hi = m;
    } else {
      lo = m;
    }
  }
  const Zone& z = d.zones[d.tx[lo].index];
  ZoneAt out{z.name, z.offset, d.tx[lo].when, end, z.isDST};
  // The rule is applied within a range of years whose arithmetic cannot overflow (some billions
  // of years either way); beyond it the last listed zone stays.
  constexpr int64_t kRuleRange = int64_t{1} << 56;
  if (lo == d.tx.size() - 1 && !d.extend.empty() && sec > -kRuleRange && sec < kRuleRange) {
    if (auto e = tzset(d.extend, out.Start, sec)) return *e;
  }
  return out;
}

std::optional<int32_t> Location::LookupName(std::string_view abbrev, int64_t unix) const {
  if (!d_) return std::nullopt;
  // First a zone of that name in effect at that time (Sydney calls both its offsets "EST" in
  // some years), then any zone of that name.
  for (const Zone& z : d_->zones) {
    if (z.name == abbrev) {
      ZoneAt at = Lookup(unix - z.offset);
      if (at.Name == z.name) return at.Offset;
    }
  }
  for (const Zone& z : d_->zones) {
    if (z.name == abbrev) return z.offset;
  }
  return std::nullopt;
}

Result<Location> LoadLocationFromTZData(std::string name, std::span<const uint8_t> data) {
  TZifReader r{data};
  auto magic = r.read(4);
  if (r.bad || std::string_view(reinterpret_cast<const char*>(magic.data()), 4) != "TZif") {
    return std::unexpected(badData());
  }
  auto p = r.read(16);
  if (r.bad) return std::unexpected(badData());
  int version = 0;
  switch (p[0]) {
    case 0: version = 1; break;
    case '2': version = 2; break;
    case '3': version = 3; break;
    default: return std::unexpected(badData());
  }
  enum { kUTCLocal, kStdWall, kLeap, kTime, kZone, kChar };
  size_t n[6];
  for (size_t& v : n) v = r.big4();
  if (r.bad) return std::unexpected(badData());
  bool is64 = false;
  if (version > 1) {
    // Skip the 32-bit data and read the 64-bit header and data after it.
    size_t skip = n[kTime] * 4 + n[kTime] + n[kZone] * 6 + n[kChar] + n[kLeap] * 8 + n[kStdWall] + n[kUTCLocal];
    skip += 4;  // the second "TZif"
    r.read(skip);
    r.read(16);
    for (size_t& v : n) v = r.big4();
    if (r.bad) return std::unexpected(badData());
    is64 = true;
  }
  size_t txWidth = is64 ? 8 : 4;
  auto txTimes = r.read(n[kTime] * txWidth);
  auto txZones = r.read(n[kTime]);
  auto zoneData = r.read(n[kZone] * 6);
  auto abbrev = r.read(n[kChar]);
  r.read(n[kLeap] * (is64 ? 12 : 8));
  r.read(n[kStdWall]);
  r.read(n[kUTCLocal]);
  if (r.bad) return std::unexpected(badData());

  auto d = std::make_shared<Location::Data>();
  d->name = std::move(name);
  if (r.b.size() > 2 && r.b.front() == '\n' && r.b.back() == '\n') {
    d->extend = std::string(r.b.begin() + 1, r.b.end() - 1);
  }
  if (n[kZone] == 0) return std::unexpected(badData());
  for (size_t i = 0; i < n[kZone]; i++) {
    auto z = zoneData.subspan(i * 6, 6);
    auto off = static_cast<int32_t>((uint32_t{z[0]} << 24) | (uint32_t{z[1]} << 16) | (uint32_t{z[2]} << 8) | z[3]);
    size_t at = z[5];
    if (at >= abbrev.size()) return std::unexpected(badData());
    std::string zname;
    for (size_t j = at; j < abbrev.size() && abbrev[j] != 0; j++) zname += static_cast<char>(abbrev[j]);
    d->zones.push_back(Zone{std::move(zname), off, z[4] != 0});
  }
  for (size_t i = 0; i < n[kTime]; i++) {
    TZifReader t{txTimes.subspan(i * txWidth, txWidth)};
    int64_t when = is64 ? static_cast<int64_t>(t.big8()) : static_cast<int64_t>(static_cast<int32_t>(t.big4()));
    if (txZones[i] >= d->zones.size()) return std::unexpected(badData());
    d->tx.push_back(Transition{when, txZones[i]});
  }
  // A file without transitions has its first zone for all time.
  if (d->tx.empty()) d->tx.push_back(Transition{kAlpha, 0});
  return Location(std::move(d));
}

namespace {

// The zone file for a name, from $ZONEINFO first and then the usual system directories.
Result<Location> loadFromSources(const std::string& name, const std::vector<std::string>& dirs) {
  Error first;
  for (const std::string& dir : dirs) {
    std::string path = dir.empty() ? name : dir + "/" + name;
    auto data = ReadFile(path);
    if (data) {
      auto loc = LoadLocationFromTZData(name, *data);
      if (loc) return loc;
      if (!first) first = loc.error();
      continue;
    }
    // Go reports the bare system error here, without the operation and path.
    if (!first && !Is(data.error(), ErrNotExist())) {
      const auto* pe = As<PathError>(data.error());
      first = pe != nullptr ? pe->Err : data.error();
    }
  }
  if (first) return std::unexpected(first);
  return std::unexpected(New("unknown time zone " + name));
}

std::vector<std::string> zoneDirs() {
  std::vector<std::string> dirs;
  if (std::string env = Getenv("ZONEINFO"); !env.empty()) dirs.push_back(env);
  for (const char* d : {"/usr/share/zoneinfo", "/usr/share/lib/zoneinfo", "/usr/lib/locale/TZ"}) dirs.emplace_back(d);
  return dirs;
}

}  // namespace

Result<Location> LoadLocation(std::string_view name) {
  if (name.empty() || name == "UTC") return Location::UTC();
  if (name == "Local") return Local();
  if (name.find("..") != std::string_view::npos || name[0] == '/' || name[0] == '\\') {
    return std::unexpected(New("time: invalid location name"));
  }
  return loadFromSources(std::string(name), zoneDirs());
}

Location LocalFromTZ(std::optional<std::string_view> tz) {
  auto renamed = [](const Location& loc, std::string name) {
    auto d = std::make_shared<Location::Data>(*loc.d_);
    d->name = std::move(name);
    return Location(std::move(d));
  };
  if (!tz) {
    if (auto loc = loadFromSources("localtime", {"/etc"})) return renamed(*loc, "Local");
    return Location();
  }
  std::string name(*tz);
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (!name.empty() && name[0] == '/') {
    if (auto loc = loadFromSources(name, {""})) return renamed(*loc, name == "/etc/localtime" ? "Local" : name);
  } else if (!name.empty() && name != "UTC") {
    if (auto loc = loadFromSources(name, zoneDirs())) return *loc;
  }
  return Location();
}

Location Local() {
  // Read once: the process's zone does not change while it runs.
  static const Location kLocal = [] {
    auto tz = LookupEnv("TZ");
    return tz ? LocalFromTZ(std::string_view(*tz)) : LocalFromTZ(std::nullopt);
  }();
  return kLocal;
}

}  // namespace vorlane::os
