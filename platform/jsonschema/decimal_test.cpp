#include "platform/jsonschema/decimal.h"

#include <gtest/gtest.h>

namespace vorlane::jsonschema {
namespace {

Decimal d(std::string_view s) {
  auto v = Decimal::Parse(s);
  EXPECT_TRUE(v.has_value()) << s;
  return v.value_or(Decimal());
}

TEST(Decimal, CompareExactly) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"1", "1.0", 0},
      {"1e2", "100", 0},
      {"-0", "0", 0},
      {"0.1", "0.10000000000000001", -1},
      {"972783798187987123879878123.18878137", "972783798187987123879878123.188781371", -1},
      {"18446744073709551615", "18446744073709551616", -1},
      {"-2", "-1", -1},
      {"-1e400", "1e-400", -1},
      {"1e400", "1e399", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Compare(d(c.a), d(c.b)), c.want) << c.a << " " << c.b;
}

TEST(Decimal, IntegerAndMultiple) {
  EXPECT_TRUE(d("1.0").IsInteger());
  EXPECT_TRUE(d("1e308").IsInteger());
  EXPECT_FALSE(d("1.5").IsInteger());
  EXPECT_FALSE(d("1e-1").IsInteger());
  struct Case {
    const char* v;
    const char* m;
    bool want;
  };
  const Case cases[] = {
      {"0.0075", "0.0001", true}, {"0.00751", "0.0001", false}, {"4.5", "1.5", true},
      {"1e308", "0.123456789", false}, {"12391239123", "1e-8", true}, {"0", "7", true},
      {"10", "3", false}, {"-9", "3", true}, {"1e30", "7", false}, {"7e30", "7", true},
  };
  for (const Case& c : cases) EXPECT_EQ(d(c.v).MultipleOf(d(c.m)), c.want) << c.v << " " << c.m;
}

TEST(Decimal, ParseAndText) {
  for (const char* bad : {"", "-", "01", "1.", ".5", "1e", "1e+", "+1", "1x", "NaN"}) {
    EXPECT_FALSE(Decimal::Parse(bad).has_value()) << bad;
  }
  EXPECT_EQ(d("1.50").Text(), "1.5");
  EXPECT_EQ(d("-0.000").Text(), "0");
  EXPECT_EQ(d("12e3").Text(), "12000");
  EXPECT_EQ(d("1e400").Text(), "1e+400");
  EXPECT_EQ(Decimal::FromDouble(0.1)->Text(), "0.1");
  EXPECT_FALSE(Decimal::FromDouble(1.0 / 0.0).has_value());
}

}  // namespace
}  // namespace vorlane::jsonschema
