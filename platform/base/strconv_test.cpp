// Plain tests for what the differential tests cannot show: the error values' shape, the values
// kept beside range errors, and quoting edge cases stated outright.

#include "platform/base/strconv.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace vorlane::strconv {
namespace {

TEST(StrconvErrorTest, NumErrorTextAndCause) {
  Result<int64_t> r = ParseInt("12a", 10, 64);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "strconv.ParseInt: parsing \"12a\": invalid syntax");
  EXPECT_TRUE(Is(r.error(), ErrSyntax()));
  EXPECT_FALSE(Is(r.error(), ErrRange()));
  const NumError* ne = As<NumError>(r.error());
  ASSERT_NE(ne, nullptr);
  EXPECT_EQ(ne->Func, "ParseInt");
  EXPECT_EQ(ne->Num, "12a");
  // The sentinels are one value each, whoever asks.
  EXPECT_EQ(ErrRange(), ErrRange());
  EXPECT_EQ(ErrSyntax().Text(), "invalid syntax");
  EXPECT_EQ(ErrRange().Text(), "value out of range");
  // Num is quoted as Quote does.
  EXPECT_EQ(ParseFloat("1\n\xff", 64).error().Text(),
            "strconv.ParseFloat: parsing \"1\\n\\xff\": invalid syntax");
}

TEST(StrconvErrorTest, RangeErrorsKeepGoValue) {
  struct Case {
    std::string_view text;
    int bitSize;
    int64_t want;
  } cases[] = {{"300", 8, 127}, {"-300", 8, -128}, {"9223372036854775808", 64, INT64_MAX},
               {"-99999999999999999999", 0, INT64_MIN}, {"0x8000", 16, 32767}};
  for (const Case& c : cases) {
    Result<int64_t> r = ParseInt(c.text, 0, c.bitSize);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_TRUE(Is(r.error(), ErrRange())) << c.text;
    EXPECT_EQ(As<NumError>(r.error())->Int, c.want) << c.text;
  }
  Result<uint64_t> u = ParseUint("256", 10, 8);
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(As<NumError>(u.error())->Uint, 255u);
  EXPECT_EQ(u.error().Text(), "strconv.ParseUint: parsing \"256\": value out of range");

  Result<double> f = ParseFloat("-1e400", 64);
  ASSERT_FALSE(f.has_value());
  EXPECT_TRUE(Is(f.error(), ErrRange()));
  EXPECT_EQ(As<NumError>(f.error())->Float, -HUGE_VAL);
  Result<double> f32 = ParseFloat("3.5e38", 32);
  ASSERT_FALSE(f32.has_value());
  EXPECT_EQ(As<NumError>(f32.error())->Float, HUGE_VAL);
  // Underflow is no error: the result is zero.
  EXPECT_EQ(ParseFloat("1e-400", 64).value(), 0.0);

  Result<int> a = Atoi("2147483648");
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().Text(), "strconv.Atoi: parsing \"2147483648\": value out of range");
  EXPECT_EQ(As<NumError>(a.error())->Int, INT32_MAX);
  EXPECT_EQ(ParseInt("1", 1, 64).error().Text(), "strconv.ParseInt: parsing \"1\": invalid base 1");
  EXPECT_EQ(ParseUint("1", 10, 65).error().Text(),
            "strconv.ParseUint: parsing \"1\": invalid bit size 65");
}

TEST(StrconvFloatTest, Float32RoundsOnce) {
  // Just above the float32 midpoint 1 + 2^-24, closer than half a float64 step: rounding through
  // float64 would land on the midpoint and then tie down to 1.
  Result<double> r = ParseFloat("1.00000005960464477550", 32);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(static_cast<float>(*r), 1.00000011920928955078125f);
  EXPECT_EQ(FormatFloat(*r, 'g', -1, 32), "1.0000001");
  EXPECT_EQ(FormatFloat(*r, 'g', -1, 64), "1.0000001192092896");
}

TEST(StrconvFloatTest, Layouts) {
  struct Case {
    double v;
    char fmt;
    int prec;
    std::string_view want;
  } cases[] = {
      {1e6, 'g', -1, "1e+06"},      {123456, 'g', -1, "123456"},  {1e21, 'f', -1, "1000000000000000000000"},
      {-0.0, 'g', -1, "-0"},        {0.0001, 'g', -1, "0.0001"},  {0.00001, 'g', -1, "1e-05"},
      {2.5, 'f', 0, "2"},           {3.5, 'f', 0, "4"},           {0.125, 'f', 2, "0.12"},
      {100, 'g', 5, "100"},         {1.5, 'x', -1, "0x1.8p+00"},  {1, 'b', -1, "4503599627370496p-52"},
      {HUGE_VAL, 'e', 3, "+Inf"},   {-HUGE_VAL, 'g', -1, "-Inf"}, {NAN, 'f', 2, "NaN"},
      {1, 'z', -1, "%z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.v, c.fmt, c.prec, 64), c.want) << c.v << " " << c.fmt << c.prec;
  }
}

TEST(StrconvQuoteTest, Quote) {
  struct Case {
    std::string_view in, quote, ascii, graphic;
  } cases[] = {
      {"", "\"\"", "\"\"", "\"\""},
      {"a\"\\\n\t\x01\x7f", R"("a\"\\\n\t\x01\x7f")", R"("a\"\\\n\t\x01\x7f")", R"("a\"\\\n\t\x01\x7f")"},
      {"\xff\xc3", R"("\xff\xc3")", R"("\xff\xc3")", R"("\xff\xc3")"},           // invalid UTF-8
      {"\xed\xa0\x80", R"("\xed\xa0\x80")", R"("\xed\xa0\x80")", R"("\xed\xa0\x80")"},  // surrogate
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\"", R"("\u00e9\U0001f600")",
       "\"\xc3\xa9\xf0\x9f\x98\x80\""},                                          // é and an emoji
      {"\xe2\x80\x8b\xc2\xa0", R"("\u200b\u00a0")", R"("\u200b\u00a0")", "\"\\u200b\xc2\xa0\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quote(c.in), c.quote);
    EXPECT_EQ(QuoteToASCII(c.in), c.ascii);
    EXPECT_EQ(QuoteToGraphic(c.in), c.graphic);
  }
  EXPECT_EQ(QuoteRune('\''), R"('\'')");
  EXPECT_EQ(QuoteRune(0xD800), "'\xef\xbf\xbd'");  // not a rune: the replacement character
  EXPECT_EQ(QuoteRuneToASCII(0x1F600), R"('\U0001f600')");
  EXPECT_EQ(QuoteRuneToGraphic(0x3000), "'\xe3\x80\x80'");
  EXPECT_TRUE(CanBackquote("a\tb\xc3\xa9"));
  EXPECT_FALSE(CanBackquote("a`b"));
  EXPECT_FALSE(CanBackquote("\xef\xbb\xbf"));  // byte order mark
  EXPECT_FALSE(CanBackquote("\xff"));
}

TEST(StrconvQuoteTest, Unquote) {
  struct Case {
    std::string_view in;
    bool ok;
    std::string_view want;
  } cases[] = {
      {R"("a\tb\x41\101\u00e9\U0001F600")", true, "a\tbAA\xc3\xa9\xf0\x9f\x98\x80"},
      {R"("\xff")", true, "\xff"},                  // \x gives a byte, valid UTF-8 or not
      {"\"\xff\"", true, "\xef\xbf\xbd"},           // a raw invalid byte decodes as U+FFFD
      {"`a\r\nb\\n`", true, "a\nb\\n"},             // raw: carriage returns dropped, no escapes
      {"'\xe2\x82\xac'", true, "\xe2\x82\xac"},
      {R"('\'')", true, "'"},
      {R"("\ud800")", false, ""},                   // surrogate escapes are refused
      {R"("\U00110000")", false, ""},
      {R"('\"')", false, ""},                       // \" belongs to double quotes only
      {R"("\'")", false, ""},
      {"'ab'", false, ""},
      {"\"a\nb\"", false, ""},
      {R"("\400")", false, ""},
      {"\"abc", false, ""},
      {"\"a\"b\"", false, ""},
      {"x", false, ""},
  };
  for (const Case& c : cases) {
    Result<std::string> r = Unquote(c.in);
    ASSERT_EQ(r.has_value(), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(*r, c.want) << c.in;
    } else {
      EXPECT_EQ(r.error(), ErrSyntax()) << c.in;
    }
  }
  Result<UnquotedChar> ch = UnquoteChar("\\u00e9rest", '"');
  ASSERT_TRUE(ch.has_value());
  EXPECT_EQ(ch->value, 0xE9);
  EXPECT_TRUE(ch->multibyte);
  EXPECT_EQ(ch->tail, "rest");
  EXPECT_FALSE(UnquoteChar("\"", '"').has_value());
  EXPECT_TRUE(UnquoteChar("\"", 0).has_value());
}

}  // namespace
}  // namespace vorlane::strconv
