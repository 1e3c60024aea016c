#include "pkg/pathsegment/pathsegment.h"

#include <gtest/gtest.h>

namespace vorlane::pathsegment {
namespace {

TEST(PathSegmentTest, EncodesNamesIntoSegmentsWindowsCanHold) {
  struct {
    std::string name, segment;
  } cases[] = {
      {"", "+ze"},
      {"con", "+zx000063on"},
      {"con.txt", "+zx000063on.txt"},
      {"CON", "+zx000043+zx00004f+zx00004e"},
      {"nul ", "nul+zx000020"},
      {"lpt\u00b2", "lpt+zx0000b2"},  // not reserved as written: the superscript is escaped
      {"com1.tar.gz", "+zx000063om1.tar.gz"},
      {"a.b", "a.b"},
      {"a.", "a+zd"},
      {".", "+zd"},
      {"..", ".+zd"},
      {"my_chart-1.2", "my_chart-1.2"},
      {"1.0.0", "1.0.0"},
      {"a/b", "a+zsb"},
      {"caf\u00e9", "caf+zx0000e9"},
      {"a+b", "a+b"},
      {"a+", "a+zx00002b"},
      {"a+z", "a+zx00002bz"},
      {"a\xff"
       "b",
       "a+zbffb"},
      {"console", "console"},
      {"com10", "com10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.name), c.segment) << c.name;
    EXPECT_EQ(Decode(c.segment), c.name) << c.segment;
  }
  for (std::string_view refused : {"", "con", "+zx00004F", "+zx00006f", "+zq", "+z", "a.", "A"}) {
    EXPECT_EQ(Decode(refused), std::nullopt) << refused;
  }
}

// Every byte value alone, and every byte between two letters, gives a segment that is valid on
// every host and reads back to the same bytes.
TEST(PathSegmentTest, EveryByteValueGivesAValidSegment) {
  for (int b = 0; b < 256; ++b) {
    for (std::string name : {std::string(1, char(b)), "a" + std::string(1, char(b)) + "b"}) {
      std::string s = Encode(name);
      EXPECT_TRUE(Valid(s)) << s;
      EXPECT_FALSE(WindowsCannotHold(s)) << s;
      EXPECT_EQ(Decode(s), name) << s;
    }
  }
  std::string longName(5000, 'N');
  EXPECT_EQ(Decode(Encode(longName)), longName);
}

TEST(PathSegmentTest, ReservedDeviceNames) {
  for (std::string_view name : {"con", "Con.txt", "NUL .log", "com1.tar.gz", "lpt\u00b2", "CONIN$", "conout$.x",
                                "COM\u00b9", "lpt0", "aux  "}) {
    EXPECT_TRUE(ReservedName(name)) << name;
  }
  for (std::string_view name : {"console", "com10", "xcon", "co n", "lpt\u2074", "nul_", ""}) {
    EXPECT_FALSE(ReservedName(name)) << name;
  }
}

TEST(PathSegmentTest, Valid) {
  for (std::string_view s : {"a", "console", "com10", "a b", "x\x7f", "caf\u00e9", ".a", "a..b"}) {
    EXPECT_TRUE(Valid(s)) << s;
  }
  for (std::string_view s : {"", ".", "..", "a<b", "a>b", "x:y", "a\"b", "a/b", "a\\b", "a|b", "a?b", "a*b",
                             "trailing.", "trailing ", "a\tb", "a\nb", "\x01", "COM\u00b9.txt", "bad\xff", "aux"}) {
    EXPECT_FALSE(Valid(s)) << s;
  }
}

TEST(PathSegmentTest, WindowsCannotHold) {
  struct {
    std::string path;
    std::optional<std::string> segment;
  } cases[] = {
      {"charts/aux.yaml", "aux.yaml"},
      {"a\\b./c", "b."},
      {"a//b", std::nullopt},
      {"./a/../b", std::nullopt},
      {"x/NUL /y", "NUL "},
      {"", std::nullopt},
      {"ok/prn", "prn"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsCannotHold(c.path), c.segment) << c.path;
}

}  // namespace
}  // namespace vorlane::pathsegment
