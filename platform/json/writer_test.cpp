#include "platform/json/writer.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/errors.h"

namespace vorlane::json {
namespace {

TEST(JsonWriterTest, StandardStringEscapes) {
  struct Case {
    std::string in, html, plain;
  };
  const Case cases[] = {
      {"<a&b>", R"("\u003ca\u0026b\u003e")", R"("<a&b>")"},
      {"q\"b\\s/", R"("q\"b\\s/")", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f)" "\x7f\"", R"("\u0000\u0001\u001f)" "\x7f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"a\xFFz\xC3", R"("a\ufffdz\ufffd")", R"("a\ufffdz\ufffd")"},
      {"h\xC3\xA9\xF0\x9F\x98\x80", "\"h\xC3\xA9\xF0\x9F\x98\x80\"", "\"h\xC3\xA9\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    std::string html, plain;
    AppendString(html, c.in);
    AppendString(plain, c.in, false);
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(plain, c.plain);
  }
}

TEST(JsonWriterTest, ABIStringEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"\t\n\r", R"("\t\n\r")"},
      {"\x08\x0c\x1f", R"("\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xff", "\"\xff\""},  // invalid UTF-8 is copied unchanged
      {"\xE2\x80\xA8x\xE2\x80\xA9", R"("\u2028x\u2029")"},
      {"\xE2\x80\xAA", "\"\xE2\x80\xAA\""},
      {"q\"\\", R"("q\"\\")"},
  };
  for (const Case& c : cases) {
    std::string out;
    writeJSONString(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWriterTest, Floats) {
  struct Case {
    double v;
    std::string out;
  };
  const Case cases[] = {
      {0, "0"}, {-0.0, "-0"}, {1, "1"}, {0.1, "0.1"}, {12.5, "12.5"}, {0.000001, "0.000001"},
      {1.5e-7, "1.5e-7"}, {1e-10, "1e-10"}, {1e20, "100000000000000000000"}, {1e21, "1e+21"},
      {-123456789.125, "-123456789.125"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    std::string a, b;
    ASSERT_FALSE(AppendFloat(a, c.v));
    ASSERT_FALSE(writeJSONFloat(b, c.v));
    EXPECT_EQ(a, c.out);
    EXPECT_EQ(b, c.out);
  }
  std::string f32;
  ASSERT_FALSE(AppendFloat(f32, static_cast<double>(0.1f), 32));
  EXPECT_EQ(f32, "0.1");
}

TEST(JsonWriterTest, NaNAndInfinitiesAreRefused) {
  struct Case {
    double v;
    std::string standard, abi;
  };
  const Case cases[] = {
      {std::nan(""), "json: unsupported value: NaN", "abi: unsupported float value NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf", "abi: unsupported float value +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf", "abi: unsupported float value -Inf"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    Error a = AppendFloat(out, c.v);
    Error b = writeJSONFloat(out, c.v);
    EXPECT_EQ(a.Text(), c.standard);
    EXPECT_NE(As<UnsupportedValueError>(a), nullptr);
    EXPECT_EQ(b.Text(), c.abi);
    EXPECT_EQ(out, "x");
  }
}

TEST(JsonWriterTest, CompactChecksAndEscapes) {
  auto c = Compact(" { \"a\" : [ 1 , \"<x> \\u0041\" ] ,\n\"b\":{} } ", true);
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(*c, R"({"a":[1,"\u003cx\u003e \u0041"],"b":{}})");
  EXPECT_EQ(*Compact("\"\xE2\x80\xA8\"", false), "\"\xE2\x80\xA8\"");
  EXPECT_EQ(*Compact("\"\xE2\x80\xA8\"", true), R"("\u2028")");
  EXPECT_FALSE(Compact("{\"a\":1", true));
  EXPECT_FALSE(Compact("1 2", true));
  EXPECT_FALSE(Compact("", true));
  // Nothing but white space ends where the input ends.
  EXPECT_EQ(Compact(" \n ", true).error().Text(), "unexpected end of JSON input at byte offset 3");
}

TEST(JsonWriterTest, Indent) {
  auto out = Indent(R"({"a":[1,{"b":"x, y: {"}],"c":{},"d":[]})", "", "  ");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x, y: {\"\n    }\n  ],\n  \"c\": {},\n  \"d\": []\n}");
  EXPECT_EQ(*Indent("[1]", ">", "\t"), "[\n>\t1\n>]");
}

}  // namespace
}  // namespace vorlane::json
