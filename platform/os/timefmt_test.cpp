#include "platform/os/timefmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/peer.h"

namespace vorlane::os {
namespace {

// Compared with Go's time package through the oracle; no known departures in these cases. Beyond
// them: times more than about two billion years away keep the last listed zone instead of the
// zone file's rule (where Go's arithmetic wraps).

std::string oracleLine(std::string_view op, const std::vector<std::string>& args) {
  return testsupport::HexRequest(op, args);
}

std::vector<std::string> askGo(const std::vector<std::string>& lines) {
  return testsupport::AskOracle(VORLANE_BINARY_DIR "/oracles/timefmt", lines);
}

const std::vector<std::string> kZones = {"UTC",           "America/New_York", "Europe/Berlin", "Asia/Kolkata",
                                         "Australia/Sydney", "Pacific/Chatham", "America/St_Johns",
                                         "Africa/Casablanca", "Europe/Dublin"};

TEST(TimeFormatOracleTest, LayoutsFormatAsGoFormatsThem) {
  const std::vector<std::string> layouts = {
      "2006-01-02T15:04:05Z07:00", "2006-01-02T15:04:05.999999999Z07:00", "Mon Jan _2 15:04:05 MST 2006",
      "Monday, 02-Jan-06 15:04:05 MST", "Mon, 02 Jan 2006 15:04:05 -0700", "3:04PM", "03:04:05.000 pm",
      "January 2, 2006", "Jan 2 '06", "2006-002 __2 _2", "20060102150405", ".00 ,999 .9", "Z0700 Z07 -07 -070000",
      "Z07:00:00 -07:00:00 Z070000", "_2006 Mondays Janet MSTX", "15h04m05s", "05.000000000", "2 1 06 3 4 5",
      "no layout at all", "",
  };
  struct At {
    int64_t sec;
    int64_t nsec;
  };
  const std::vector<At> instants = {{0, 0},           {1136214245, 123456789}, {1711846800, 5000000},
                                    {1711846799, 999999999}, {-1, 0},          {951782400, 500},
                                    {2147483647, 0},  {4102444800, 0},         {-62135596800, 0},
                                    {253402300799, 1}, {1700000000, 100}};
  std::vector<std::string> lines;
  struct Case {
    std::string layout;
    At at;
    std::string zone;
  };
  std::vector<Case> cases;
  for (const auto& layout : layouts) {
    for (const At& at : instants) {
      for (const auto& zone : kZones) {
        cases.push_back({layout, at, zone});
        lines.push_back(oracleLine("format", {layout, std::to_string(at.sec), std::to_string(at.nsec), zone}));
      }
    }
  }
  auto want = askGo(lines);
  ASSERT_EQ(want.size(), cases.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    auto loc = LoadLocation(c.zone);
    ASSERT_TRUE(loc) << c.zone << ": " << loc.error().Text();
    std::string got =
        "ok " + FormatTime(In(Time{c.at.sec, static_cast<int32_t>(c.at.nsec), 0}, *loc), c.layout);
    EXPECT_EQ(got, want[i]) << c.layout << " at " << c.at.sec << " in " << c.zone;
  }
}

TEST(TimeFormatOracleTest, ValuesParseAsGoParsesThem) {
  struct Case {
    std::string layout, value;
  };
  const std::vector<Case> cases = {
      {"2006-01-02", "2024-03-31"},
      {"2006-01-02", "2024-02-30"},
      {"2006-01-02", "24-03-31"},
      {"2006-01-02 15:04", "2024-03-31 02:30"},  // skipped by the spring transition in Berlin
      {"2006-01-02 15:04", "2024-10-27 02:30"},  // repeated by the autumn one
      {"2006-01-02 15:04", "2024-11-03 01:30"},
      {"2006-01-02T15:04:05Z07:00", "2024-03-31T12:00:00+02:00"},
      {"2006-01-02T15:04:05Z07:00", "2024-03-31T12:00:00Z"},
      {"2006-01-02T15:04:05Z07:00", "2024-03-31T12:00:00.25-04:00"},
      {"2006-01-02T15:04:05Z07:00", "2024-03-31T12:00:00+05:30"},
      {"Mon Jan _2 15:04:05 MST 2006", "Sun Mar 31 12:00:00 CEST 2024"},
      {"Mon Jan _2 15:04:05 MST 2006", "Sun Mar 31 12:00:00 EDT 2024"},
      {"Mon Jan _2 15:04:05 MST 2006", "Sun Mar  3 12:00:00 XYZ 2024"},
      {"Mon Jan _2 15:04:05 MST 2006", "Sun Mar  3 12:00:00 GMT+3 2024"},
      {"Mon Jan _2 15:04:05 MST 2006", "Sun Mar  3 12:00:00 UTC 2024"},
      {"Mon Jan _2 15:04:05 MST 2006", "sun MAR  3 12:00:00 IST 2024"},
      {"Mon Jan _2 15:04:05 MST 2006", "Sun Mar  3 12:00:00 +0530 2024"},
      {"January 2, 2006 3:04 PM", "July 4, 1976 12:30 AM"},
      {"January 2, 2006 3:04 PM", "July 4, 1976 12:30 PM"},
      {"January 2, 2006 3:04 PM", "July 4, 1976 13:30 PM"},
      {"January 2, 2006 3:04 pm", "July 4, 1976 1:30 XM"},
      {"2006-002", "2024-060"},
      {"2006-002", "2023-060"},
      {"2006-002", "2024-366"},
      {"2006-002", "2023-366"},
      {"2006-01-02 002", "2024-03-01 061"},
      {"2006-01-02 002", "2024-03-02 061"},
      {"2006 __2", "2024  61"},
      {"15:04:05", "24:00:00"},
      {"15:04:05", "23:60:00"},
      {"15:04:05", "23:59:60"},
      {"15:04:05", "23:59:59.123456789123"},
      {"15:04:05.000", "23:59:59.12"},
      {"15:04:05.000", "23:59:59.123"},
      {"15:04:05,999", "23:59:59,5"},
      {"15:04:05.999", "23:59:59"},
      {"15:04:05 -0700", "12:00:00 +0100"},
      {"15:04:05 -07:00:00", "12:00:00 +01:02:03"},
      {"15:04:05 -07", "12:00:00 -03"},
      {"15:04:05 Z07", "12:00:00 Z"},
      {"15:04:05 -0700", "12:00:00 x0100"},
      {"01/02/2006", "13/01/2024"},
      {"01/02/2006", "1/2/2024"},
      {"1/2/2006", "1/2/2024"},
      {"2006-01-02", "2024-01-02 extra"},
      {"2006-01-02", "2024-01"},
      {"2006  01", "2024 01"},
      {"2006 01", "2024    01"},
      {"Jan 2006", "Jan 24"},
      {"06", "69"},
      {"06", "68"},
      {"06", "+1"},
      {"2006", "-123"},
      {"Monday 2006", "Funday 2024"},
      {"2006-01-02T15:04:05Z07:00", "2024-03-31T12:00:00é"},
      {"", ""},
      {"", "x"},
  };
  std::vector<std::string> zones = {"-", "UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"};
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    for (const auto& zone : zones) lines.push_back(oracleLine("parse", {c.layout, c.value, zone}));
  }
  auto want = askGo(lines);
  ASSERT_EQ(want.size(), lines.size()) << "the Go oracle did not answer";
  size_t i = 0;
  for (const Case& c : cases) {
    for (const auto& zone : zones) {
      Result<ZonedTime> t;
      if (zone == "-") {
        t = ParseTime(c.layout, c.value);
      } else {
        auto loc = LoadLocation(zone);
        ASSERT_TRUE(loc);
        t = ParseTimeInLocation(c.layout, c.value, *loc);
      }
      std::string got = t ? "ok " + std::to_string(t->T.Unix) + " " + std::to_string(t->T.Nanos) + " " +
                                std::to_string(t->T.OffsetSec) + " " + t->Loc.Lookup(t->T.Unix).Name
                          : "error: " + t.error().Text();
      EXPECT_EQ(got, want[i]) << c.layout << " | " << c.value << " in " << zone;
      i++;
    }
  }
}

TEST(TimeZoneOracleTest, ZonesAgreeWithGoAcrossTransitionsAndPastTheTable) {
  std::vector<std::string> zones = kZones;
  zones.insert(zones.end(), {"America/Sao_Paulo", "Asia/Tehran", "Europe/Moscow", "America/Santiago", "Etc/GMT+5",
                             "Antarctica/Troll", "Local", ""});
  std::vector<int64_t> instants;
  // Around the clock changes of many years, and far past the last transition a file lists,
  // where only its footer's rule holds.
  for (int64_t base : {int64_t{-2208988800}, int64_t{0}, int64_t{1711846800}, int64_t{2145916800},
                       int64_t{4102444800}, int64_t{7258118400}}) {
    for (int64_t step = 0; step < 24; step++) instants.push_back(base + step * 15 * 86400 + step * 3599);
  }
  std::vector<std::string> lines;
  for (const auto& z : zones) {
    for (int64_t at : instants) lines.push_back(oracleLine("lookup", {z, std::to_string(at)}));
  }
  auto want = askGo(lines);
  ASSERT_EQ(want.size(), lines.size());
  size_t i = 0;
  for (const auto& z : zones) {
    auto loc = LoadLocation(z);
    ASSERT_TRUE(loc) << z;
    for (int64_t at : instants) {
      ZoneAt zone = loc->Lookup(at);
      EXPECT_EQ("ok " + zone.Name + " " + std::to_string(zone.Offset), want[i]) << z << " at " << at;
      i++;
    }
  }
}

TEST(TimeZoneOracleTest, BadNamesFailAsGoFails) {
  std::vector<std::string> names = {"Nowhere/City", "../etc/passwd", "/etc/localtime", "America", "Europe/Berlin/x"};
  std::vector<std::string> lines;
  for (const auto& n : names) lines.push_back(oracleLine("lookup", {n, "0"}));
  auto want = askGo(lines);
  ASSERT_EQ(want.size(), lines.size());
  for (size_t i = 0; i < names.size(); i++) {
    auto loc = LoadLocation(names[i]);
    ASSERT_FALSE(loc) << names[i];
    EXPECT_EQ("error: " + loc.error().Text(), want[i]) << names[i];
  }
}

TEST(TimeZoneOracleTest, LocalZoneFollowsTZAsInGo) {
  // Each value of TZ as the oracle sees it in its environment; "unset" leaves TZ out.
  const std::vector<std::string> values = {"unset", "", "UTC", ":Europe/Berlin", "Asia/Kolkata",
                                           "/usr/share/zoneinfo/America/New_York", "/etc/localtime",
                                           "Nowhere/City", "/nonexistent", ":"};
  for (const std::string& tz : values) {
    std::string env = tz == "unset" ? "env -u TZ " : "env TZ='" + tz + "' ";
    std::vector<std::string> lines;
    for (int64_t at : {int64_t{0}, int64_t{1720000000}}) lines.push_back(oracleLine("local", {std::to_string(at)}));
    auto want = testsupport::AskOracle(env + VORLANE_BINARY_DIR "/oracles/timefmt", lines);
    ASSERT_EQ(want.size(), 2u) << tz;
    Location loc = tz == "unset" ? LocalFromTZ(std::nullopt) : LocalFromTZ(std::string_view(tz));
    size_t i = 0;
    for (int64_t at : {int64_t{0}, int64_t{1720000000}}) {
      ZoneAt z = loc.Lookup(at);
      EXPECT_EQ("ok " + loc.Name() + " " + z.Name + " " + std::to_string(z.Offset), want[i]) << "TZ=" << tz;
      i++;
    }
  }
}

TEST(TimeZoneTest, MalformedZoneDataIsRefused) {
  for (std::string_view data : {"", "TZif", "TZif9xxxxxxxxxxxxxxx", "TZif2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"}) {
    Bytes b(data.begin(), data.end());
    auto loc = LoadLocationFromTZData("x", b);
    ASSERT_FALSE(loc);
    EXPECT_EQ(loc.error().Text(), "malformed time zone information");
  }
}

TEST(TimeFormatTest, RoundingAgreesWithGo) {
  struct Case {
    int64_t d, m;
  };
  const std::vector<Case> cases = {{1500000000, 1000000000}, {-1500000000, 1000000000}, {1499999999, 1000000000},
                                   {-1499999999, 1000000000}, {7, 0},                   {7, -3},
                                   {INT64_MAX, 1000000000},   {INT64_MIN, 1000000000},  {123456789, 1}};
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(oracleLine("round", {std::to_string(c.d), std::to_string(c.m)}));
  auto want = askGo(lines);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ("ok " + std::to_string(RoundDuration(Duration(cases[i].d), Duration(cases[i].m)).count()), want[i]);
  }
}

TEST(TimeFormatTest, DateNormalisesFields) {
  ZonedTime t = Date(2023, 14, 31, 25, 61, 61, 1'500'000'000, Location::UTC());
  EXPECT_EQ(FormatTime(t, kLayoutRFC3339Nano), "2024-03-03T02:02:02.5Z");
  // The ends of the range format without overflowing.
  auto berlin = LoadLocation("Europe/Berlin").value();
  EXPECT_FALSE(FormatTime(In(Time{INT64_MAX, 0, 0}, berlin), kLayoutRFC3339).empty());
  EXPECT_FALSE(FormatTime(In(Time{INT64_MIN, 0, 0}, Location::Fixed("W", -3600)), kLayoutRFC3339).empty());
  auto fixed = Location::Fixed("", -9000);
  EXPECT_EQ(FormatTime(In(Time{0, 0, 0}, fixed), "MST Z07:00"), "-0230 -02:30");
}

}  // namespace
}  // namespace vorlane::os
