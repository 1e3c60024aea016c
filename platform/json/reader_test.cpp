#include "platform/json/reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/fmt.h"

namespace vorlane::json {
namespace {

// Every token as "kind:text@offset", or the error text as the last entry.
std::vector<std::string> tokens(std::string_view in, ReaderOptions opt = {}) {
  Reader r(in, opt);
  std::vector<std::string> out;
  for (;;) {
    auto t = r.Next();
    if (!t) {
      if (t.error() != ErrEndOfInput()) out.push_back("error: " + t.error().Text());
      return out;
    }
    out.push_back(Sprintf("%s%s@%d", t->IsKey ? "key:" : "", t->String(), t->Offset));
  }
}

TEST(JsonReaderTest, TokensWithOffsets) {
  EXPECT_EQ(tokens(R"( {"a": [1.50, -0, 1e3, true, false, null], "b\u00e9": {}} )"),
            (std::vector<std::string>{"{@1", "key:a@2", "[@7", "1.5@8", "-0@14", "1000@18", "true@23", "false@29",
                                      "<nil>@36", "]@40", "key:bé@43", "{@54", "}@55", "}@56"}));
}

TEST(JsonReaderTest, NumbersKeepTheirText) {
  ReaderOptions opt;
  opt.NumbersAsText = true;
  Reader r("[1.50, -0, 1e3, 123456789012345678901234567890, 1E+2]", opt);
  ASSERT_TRUE(r.Next());
  std::vector<std::string> got;
  while (r.More()) {
    auto t = r.Next();
    ASSERT_TRUE(t) << t.error().Text();
    EXPECT_EQ(t->Kind, TokenKind::kNumber);
    got.emplace_back(t->Text);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1.50", "-0", "1e3", "123456789012345678901234567890", "1E+2"}));
}

TEST(JsonReaderTest, StringEscapesAndRawBytes) {
  struct Case {
    std::string in, text;
  };
  const Case cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20ac")", "Aé€"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},        // a lone high half
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"h\xC3\xA9\"", "h\xC3\xA9"},
  };
  for (const Case& c : cases) {
    Reader r(c.in);
    auto t = r.Next();
    ASSERT_TRUE(t) << c.in << ": " << t.error().Text();
    EXPECT_EQ(t->Text, c.text) << c.in;
    EXPECT_EQ(t->Raw, c.in);
  }
}

TEST(JsonReaderTest, MalformedInputNamesTheOffset) {
  struct Case {
    std::string in, err;
  };
  const Case cases[] = {
      {"[1,]", "invalid character ']' looking for beginning of value at byte offset 3"},
      {"{\"a\" 1}", "invalid character '1' after object key at byte offset 5"},
      {"{\"a\":1 \"b\"", "invalid character '\"' after object key:value pair at byte offset 7"},
      {"[1 2]", "invalid character '2' after array element at byte offset 3"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string at byte offset 1"},
      {"\"abc", "unexpected end of JSON input at byte offset 4"},
      {"\"a\\x\"", "invalid character 'x' in string escape code at byte offset 3"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape at byte offset 5"},
      {"\"a\tb\"", "invalid character '\\t' in string literal at byte offset 2"},
      {"\"a\xFF\"", "invalid UTF-8 in string at byte offset 2"},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at byte offset 1"},  // an encoded surrogate
      {"tru", "unexpected end of JSON input at byte offset 3"},
      {"nul!", "invalid character '!' in literal null (expecting 'l') at byte offset 3"},
      {"01", "invalid character '1' after top-level value at byte offset 1"},
      {"-", "unexpected end of JSON input at byte offset 1"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal at byte offset 2"},
      {"1e+", "unexpected end of JSON input at byte offset 3"},
      {"1e999", "number 1e999 does not fit a double at byte offset 0"},
      {"]", "invalid character ']' looking for beginning of value at byte offset 0"},
  };
  for (const Case& c : cases) {
    auto got = tokens(c.in);
    ASSERT_FALSE(got.empty()) << c.in;
    EXPECT_EQ(got.back(), "error: " + c.err) << c.in;
  }
}

TEST(JsonReaderTest, CommentsAndTrailingCommasOnlyWhenAsked) {
  const ReaderOptions jsonc{.Comments = true, .TrailingCommas = true};
  struct Case {
    std::string in;
    std::vector<std::string> plain, withAllowances;
  };
  const std::vector<Case> cases = {
      {"[1,]", {"[@0", "1@1", "error: invalid character ']' looking for beginning of value at byte offset 3"},
       {"[@0", "1@1", "]@3"}},
      {"{\"a\":1,}", {"{@0", "key:a@1", "1@5", "error: invalid character '}' looking for beginning of object key string at byte offset 7"},
       {"{@0", "key:a@1", "1@5", "}@7"}},
      {"/* c */ 1 // d", {"error: invalid character '/' looking for beginning of value at byte offset 0"}, {"1@8"}},
      {"[1/**/,/*x*/2]", {"[@0", "1@1", "error: invalid character '/' after array element at byte offset 2"},
       {"[@0", "1@1", "2@12", "]@13"}},
      {"1/*c*/", {"error: invalid character '/' after top-level value at byte offset 1"}, {"1@0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokens(c.in), c.plain) << c.in;
    EXPECT_EQ(tokens(c.in, jsonc), c.withAllowances) << c.in;
  }
  // Still errors with both allowances: a comma with nothing before it, two commas, an open comment.
  EXPECT_EQ(tokens("[,]", jsonc).back(), "error: invalid character ',' looking for beginning of value at byte offset 1");
  EXPECT_EQ(tokens("[1,,]", jsonc).back(), "error: invalid character ',' looking for beginning of value at byte offset 3");
  EXPECT_EQ(tokens("{,}", jsonc).back(),
            "error: invalid character ',' looking for beginning of object key string at byte offset 1");
  EXPECT_EQ(tokens("[1] /* open", jsonc).back(), "error: unterminated comment at byte offset 4");
  EXPECT_EQ(tokens("[1,}", jsonc).back(), "error: invalid character '}' looking for beginning of value at byte offset 3");
}

TEST(JsonReaderTest, InvalidUTF8CanReadAsReplacement) {
  ReaderOptions opt;
  opt.ReplaceInvalidUTF8 = true;
  Reader r("\"a\xFF\xC3\"", opt);
  auto t = r.Next();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Text, "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JsonReaderTest, EndOfInputIsItsOwnCondition) {
  Reader r("  {\"a\":1  ");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.Next());
  auto t = r.Next();
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), ErrEndOfInput());
  EXPECT_EQ(r.Depth(), 1);  // the caller sees the object was left open

  EXPECT_EQ(tokens("1 [2] {}").size(), 6u);  // a stream of top-level values
  EXPECT_EQ(Reader("").Next().error(), ErrEndOfInput());
}

TEST(JsonReaderTest, RawValueCutsExactBytes) {
  Reader r(R"({"a": {"x": [1, "]"]} , "b":  -2.50e1 , "c":"\u0041"})");
  ASSERT_TRUE(r.Next());
  std::vector<std::string> got;
  while (r.More()) {
    auto k = r.Next();
    ASSERT_TRUE(k);
    auto raw = r.RawValue();
    ASSERT_TRUE(raw) << raw.error().Text();
    got.push_back(std::string(k->Text) + "=" + std::string(*raw));
  }
  EXPECT_EQ(got, (std::vector<std::string>{R"(a={"x": [1, "]"]})", "b=-2.50e1", R"(c="\u0041")"}));
  auto close = r.Next();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->Kind, TokenKind::kEndObject);
  EXPECT_EQ(r.RawValue().error(), ErrEndOfInput());
}

TEST(JsonReaderTest, RawValueChecksWhatItCuts) {
  for (std::string in : {R"([{"a":1,}])", "[1, 2", "{\"a\":}", "[\"\xFF\"]"}) {
    Reader r(in);
    EXPECT_FALSE(r.RawValue()) << in;
  }
  Reader r(R"({"a":)");
  ASSERT_TRUE(r.Next());
  ASSERT_TRUE(r.Next());
  auto raw = r.RawValue();
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().Text(), "unexpected end of JSON input at byte offset 5");
}

TEST(JsonReaderTest, DepthBound) {
  ReaderOptions opt;
  opt.MaxDepth = 3;
  EXPECT_TRUE(Reader("[[[]]]", opt).RawValue());
  auto deep = Reader("[[[[]]]]", opt).RawValue();
  ASSERT_FALSE(deep);
  const auto* d = As<DepthError>(deep.error());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Offset, 3);
  // The default bound stops pathological nesting without exhausting the stack.
  EXPECT_FALSE(Reader(std::string(20000, '[')).RawValue());
}

TEST(JsonReaderTest, MoreAndPeek) {
  Reader r(" [ ] ");
  EXPECT_EQ(r.Peek(), '[');
  EXPECT_EQ(r.Offset(), 1);
  ASSERT_TRUE(r.Next());
  EXPECT_FALSE(r.More());
  ASSERT_TRUE(r.Next());
  EXPECT_FALSE(r.More());
  EXPECT_EQ(r.Peek(), std::nullopt);
}

TEST(JsonReaderTest, TokensPrintInPlainForm) {
  Reader r(R"(["x", 3.9, 1e21, null, {}])");
  std::vector<std::string> got;
  for (auto t = r.Next(); t; t = r.Next()) got.push_back(Sprintf("%v", *t));
  EXPECT_EQ(got, (std::vector<std::string>{"[", "x", "3.9", "1e+21", "<nil>", "{", "}", "]"}));
}

}  // namespace
}  // namespace vorlane::json
