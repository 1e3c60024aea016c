#include "platform/os/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/peer.h"

namespace vorlane::os {
namespace {

// Compared with Go's time package through the oracle. Known departure: a zone offset beyond 23:59
// is refused as RFC 3339 demands (and Go from 1.20 does); Go 1.19 accepted "+25:00".
bool knownDeparture(std::string_view line) {
  return line.ends_with("+25:00") || line.ends_with("+07:61");
}

TEST(TimeOracleTest, DurationsAndRFC3339AgreeWithGo) {
  std::vector<std::string> lines;
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{999}, int64_t{1000}, int64_t{850000}, int64_t{1500},
                    int64_t{35201000}, int64_t{999999999}, int64_t{1000000000}, int64_t{90000000000},
                    int64_t{300000000000}, int64_t{3723500000000}, int64_t{-1500000}, int64_t{9223372036854775807},
                    int64_t{-9223372036854775807} - 1, int64_t{86400000000000}}) {
    lines.push_back("duration.Format\t" + std::to_string(n));
  }
  for (std::string_view s : {"0", "+0", "-0", "1s", "1m30s", "-1.5h", "1h2m3.5s", ".5s", "1.s", "5.", ".", "",
                             "-", "1", "1x", "1µs", "1μs", "1us", "3ns", "100000000h", "9223372036854775807ns",
                             "9223372036854775808ns", "-9223372036854775808ns", "0.000000001s", "0.0000000001s",
                             "1.00000000000000000000001s", "1h-1m", "1\xffs", "\"1s", "2h45m", "15e3ns"}) {
    lines.push_back("duration.Parse\t" + std::string(s));
  }
  for (std::string_view s :
       {"2006-01-02T15:04:05Z", "2006-01-02T15:04:05.123456789Z", "2006-01-02T15:04:05.1234567891Z",
        "2006-01-02T15:04:05,5Z", "2006-01-02T15:04:05+07:00", "2006-01-02T15:04:05-01:30", "2006-01-02T5:04:05Z",
        "2006-01-02t15:04:05Z", "2006-01-02 15:04:05Z", "2006-01-02", "2006-13-02T15:04:05Z",
        "2006-00-02T15:04:05Z", "2006-02-29T15:04:05Z", "2004-02-29T15:04:05Z", "2006-01-32T15:04:05Z",
        "2006-01-02T24:00:00Z", "2006-01-02T15:60:05Z", "2006-01-02T15:04:60Z", "2006-01-02T15:04:05",
        "2006-01-02T15:04:05Zjunk", "2006-01-02T15:04:05+0700", "2006-01-02T15:04:05+25:00", "06-01-02T15:04:05Z",
        "20x6-01-02T15:04:05Z", "1969-12-31T23:59:59.5Z", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
        "2006-1-02T15:04:05Z", "2006-01-02T15:04:05.Z", "2006-01-02T15:04:05+07:61", "2006-01-02T15:04:05x07:00",
        "2006-01-02T15:04:05é"}) {
    lines.push_back("rfc3339.Parse\t" + std::string(s));
  }
  struct Fmt {
    int64_t sec;
    int32_t nsec;
    int32_t off;
  };
  const std::vector<Fmt> formats = {{0, 0, 0},          {1136214245, 0, 0},         {1136214245, 123000000, 0},
                                    {1136214245, 1, 25200}, {-1, 500000000, 0},      {1136214245, 120, -5400},
                                    {253402300799, 999999999, 0}, {-62135596800, 0, 0}};
  for (const Fmt& f : formats) {
    lines.push_back("rfc3339.Format\t" + std::to_string(f.sec) + "\t" + std::to_string(f.nsec) + "\t" +
                    std::to_string(f.off));
  }
  std::string input;
  for (const auto& l : lines) input += l + "\n";
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/os", input);
  ASSERT_TRUE(out.has_value());
  auto want = testsupport::Lines(*out);
  ASSERT_EQ(want.size(), lines.size());
  size_t fmtIndex = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view line = lines[i];
    std::string arg(line.substr(line.find('\t') + 1));
    std::string got;
    if (line.starts_with("duration.Format")) {
      got = FormatDuration(Duration(std::stoll(arg)));
    } else if (line.starts_with("duration.Parse")) {
      auto d = ParseDuration(arg);
      got = d ? std::to_string(d->count()) : "error: " + d.error().Text();
    } else if (line.starts_with("rfc3339.Parse")) {
      auto t = ParseRFC3339(arg);
      got = t ? std::to_string(t->Unix) + " " + std::to_string(t->Nanos) + " " + std::to_string(t->OffsetSec)
              : "error: " + t.error().Text();
    } else {
      const Fmt& f = formats[fmtIndex++];
      Time t{f.sec, f.nsec, f.off};
      got = FormatRFC3339(t) + "|" + FormatRFC3339Nano(t);
    }
    if (knownDeparture(line)) {
      EXPECT_TRUE(got.starts_with("error: ")) << line;
      continue;
    }
    EXPECT_EQ(got, want[i]) << line;
  }
}

TEST(TimeTest, ParsedTimesFormatBackTheSame) {
  for (std::string_view s : {"2006-01-02T15:04:05Z", "2006-01-02T15:04:05.5+07:00", "1999-12-31T23:59:59.000000001-11:30"}) {
    auto t = ParseRFC3339(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(FormatRFC3339Nano(*t), s);
  }
  Time a{100, 900000000, 0};
  EXPECT_EQ(Add(a, std::chrono::milliseconds(200)), (Time{101, 100000000, 0}));
  EXPECT_EQ(Add(a, std::chrono::milliseconds(-1000)), (Time{99, 900000000, 0}));
  EXPECT_EQ(Sub(Time{101, 100000000, 0}, a), std::chrono::milliseconds(200));
  EXPECT_EQ(FromUnixNanos(-1), (Time{-1, 999999999, 0}));
}

}  // namespace
}  // namespace vorlane::os
