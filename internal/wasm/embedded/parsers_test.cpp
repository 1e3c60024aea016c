#include "internal/wasm/embedded/parsers_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/strings.h"

namespace vorlane::wasm::embedded {
namespace {

using testing::halts;
using testing::runParser;

struct treeCase {
  std::string input;
  std::string tree;  // empty: one halt whose message contains halt (and stands where halt names)
  std::string halt = {};
};

// The line and column a halt's text ends on ("... at line 2, column 5"), when it names them.
std::optional<std::pair<int, int>> namedPlace(std::string_view text) {
  const size_t at = text.rfind("at line ");
  if (at == std::string_view::npos) return std::nullopt;
  int line = 0, column = 0;
  if (std::sscanf(std::string(text.substr(at)).c_str(), "at line %d, column %d", &line, &column) != 2) return std::nullopt;
  return std::make_pair(line, column);
}

void runCases(std::string_view parser, const std::vector<treeCase>& cases, std::string_view options = {}) {
  for (const treeCase& c : cases) {
    auto out = runParser(parser, parser, c.input, options);
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().Text();
    if (c.tree.empty()) {
      EXPECT_EQ(out->Tree.Text, "null") << c.input;
      ASSERT_EQ(halts(*out), 1) << c.input.substr(0, 200) << " gave " << out->Tree.Text.substr(0, 200);
      EXPECT_NE(out->Diagnostics[0].Message.find(c.halt), std::string::npos)
          << c.input << ": " << out->Diagnostics[0].Message;
      // A halt whose text names its place stands there.
      if (std::optional<std::pair<int, int>> at = namedPlace(c.halt)) {
        const abi::Diagnostic& d = out->Diagnostics[0];
        ASSERT_TRUE(d.Location && d.Location->Span) << c.input.substr(0, 200);
        EXPECT_EQ(std::make_pair(int(d.Location->Span->StartLine), int(d.Location->Span->StartColumn)), *at)
            << c.input.substr(0, 200) << ": " << d.Message;
      }
      EXPECT_TRUE(out->Spans.empty());
    } else {
      EXPECT_EQ(out->Tree.Text, c.tree) << c.input.substr(0, 200);
      EXPECT_EQ(halts(*out), 0) << c.input << ": " << out->Diagnostics[0].Message;
    }
  }
}

TEST(EmbeddedJSONParser, TreesAreWrittenCompactlyAsWritten) {
  runCases("json", {
                       {" {\"b\" : 1, \"a\": [1, 2.50, -0, 1E400, 0.1e-2]} \n", R"({"b":1,"a":[1,2.50,-0,1E400,0.1e-2]})"},
                       {"\"\\u0041\\/\\u00e9\\ud83d\\ude00<&>\"", "\"A/é😀<&>\""},
                       {"\"tab\\there\\u0001\"", R"("tab\there\u0001")"},
                       {"null", "null"},
                       {"[]", "[]"},
                       {"{\"\":{}}", R"({"":{}})"},
                       {"\t[true , false]\r\n", "[true,false]"},
                   });
}

TEST(EmbeddedJSONParser, WhatIsNotOneValidDocumentIsAHalt) {
  runCases("json", {
                       {"", "", "unexpected end of JSON input at line 1, column 1"},
                       {"   \n ", "", "unexpected end of JSON input at line 2, column 2"},
                       {"{\"a\":1,\n \"a\":2}", "", "duplicate key \"a\" at line 2, column 2"},
                       {"[1,]", "", "invalid character ']' looking for beginning of value at line 1, column 4"},
                       {"{} {}", "", "invalid character after top-level value at line 1, column 4"},
                       {"[1] x", "", "invalid character 'x' looking for beginning of value at line 1, column 5"},
                       {"\"\xff\"", "", "invalid UTF-8 in string at line 1, column 2"},
                       {"\"é\xc3\"", "", "invalid UTF-8 in string at line 1, column 3"},
                       {"NaN", "", "invalid character 'N' looking for beginning of value at line 1, column 1"},
                       {"[01]", "", "invalid character '1' after array element at line 1, column 3"},
                       {"{'a':1}", "", "invalid character '\\'' looking for beginning of object key string at line 1, column 2"},
                       {"// c\n1", "", "invalid character '/' looking for beginning of value at line 1, column 1"},
                       {"[1", "", "unexpected end of JSON input at line 1, column 3"},
                       {"\xEF\xBB\xBF{}", "",
                        "the input starts with a UTF-8 byte-order mark, which JSON does not allow at line 1, column 1"},
                       {"{}\xEF\xBB\xBF", "", "invalid character 'ï' looking for beginning of value at line 1, column 3"},
                       {std::string(10001, '[') + std::string(10001, ']'), "", "nesting deeper than 10000 at line 1, column 10001"},
                       {std::string(100000, '['), "", "nesting deeper than 10000 at line 1, column 10001"},
                   });
  runCases("json", {{std::string(9999, '[') + std::string(9999, ']'), std::string(9999, '[') + std::string(9999, ']')}});
}

TEST(EmbeddedJSONParser, AHaltPointsAtTheFault) {
  auto out = runParser("json", "json", "{\n  \"é\": tru }");
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->Diagnostics.size(), 1u);
  const abi::Diagnostic& d = out->Diagnostics[0];
  EXPECT_EQ(d.Severity, "halt");
  ASSERT_TRUE(d.Location && d.Location->Span);
  // "tru" begins at byte 10 (é is two bytes), the ninth character of line 2... the fault is the
  // first byte the reader refuses.
  EXPECT_EQ(d.Location->Span->StartLine, 2);
  EXPECT_GE(d.Location->Span->StartOffset, 10);
  EXPECT_EQ(d.Location->Span->EndOffset, d.Location->Span->StartOffset + 1);
  EXPECT_NE(d.Message.find(Sprintf("line 2, column %d", d.Location->Span->StartColumn)), std::string::npos) << d.Message;
}

TEST(EmbeddedJSONParser, SpansPerMemberValueAndElementAtExactOffsets) {
  const std::string input = "{\"a/b\": [1, \"é\"],\n \"c~\": {\"d\": null}}";
  auto out = runParser("json", "json", input, R"({"spans": true, "unknown": [1, {"x": 2}]})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  struct want {
    std::string pointer;
    int64_t start, end, startLine, startColumn, endLine, endColumn;
  };
  const std::vector<want> wants = {
      {"", 0, 38, 1, 1, 2, 20},          {"/a~1b", 8, 17, 1, 9, 1, 17},  {"/a~1b/0", 9, 10, 1, 10, 1, 11},
      {"/a~1b/1", 12, 16, 1, 13, 1, 16}, {"/c~0", 26, 37, 2, 8, 2, 19}, {"/c~0/d", 32, 36, 2, 14, 2, 18},
  };
  ASSERT_EQ(out->Spans.size(), wants.size());
  for (size_t i = 0; i < wants.size(); ++i) {
    const abi::NodeSpan& s = out->Spans[i];
    const want& w = wants[i];
    EXPECT_EQ(s.Pointer, w.pointer);
    EXPECT_EQ(s.Span, (abi::SourceSpan{w.start, w.end, w.startLine, w.startColumn, w.endLine, w.endColumn})) << w.pointer;
    EXPECT_EQ(input.substr(static_cast<size_t>(w.start), 1).front(), input[static_cast<size_t>(s.Span.StartOffset)]);
  }
  auto plain = runParser("json", "json", input, R"({"spans": false})");
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->Spans.empty());
}

TEST(EmbeddedParsers, RequestsTheyCannotServeAreErrors) {
  struct request {
    std::string parser, format, options, message;
  };
  const std::vector<request> cases = {
      {"json", "yaml", "", "the json parser does not parse format \"yaml\""},
      {"yaml", "json", "", "the yaml parser does not parse format \"json\""},
      {"json", "json", "[true]", "options: not a JSON object"},
      {"json", "json", "{\"spans\": 1}", "options: \"spans\" must be a boolean"},
      {"yaml", "yaml", "{\"documents\": \"some\"}", "options: \"documents\" must be \"one\" or \"all\""},
      {"yaml", "yaml", "{\"documents\": true}", "options: \"documents\" must be \"one\" or \"all\""},
      {"json", "json", "{\"spans\": true", "options: "},
      {"jsonc", "json", "", "the jsonc parser does not parse format \"json\""},
      {"toml", "yaml", "", "the toml parser does not parse format \"yaml\""},
      {"toml", "toml", "{\"spans\": \"yes\"}", "options: \"spans\" must be a boolean"},
      {"hcl", "json", "", "the hcl parser does not parse format \"json\""},
      {"hcl", "hcl", "{\"spans\": null}", "options: \"spans\" must be a boolean"},
  };
  for (const request& c : cases) {
    auto out = runParser(c.parser, c.format, "{}", c.options);
    ASSERT_FALSE(out.has_value()) << c.parser << " " << c.options;
    EXPECT_NE(out.error().Text().find(c.message), std::string::npos) << out.error().Text();
  }
  // The json parser knows no "documents" option and ignores it.
  auto ignored = runParser("json", "json", "{}", R"({"documents": 3})");
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ(ignored->Tree.Text, "{}");
}

TEST(EmbeddedParsers, TheSameInputGivesTheSameReply) {
  for (const std::string parser : {"json", "yaml", "jsonc", "toml", "hcl"}) {
    const std::string input = parser == "json"    ? R"({"z":[1,{"y":"x"}],"a":2})"
                              : parser == "jsonc" ? "{\"z\":[1,{\"y\":\"x\"},], // c\n\"a\":2}"
                              : parser == "toml"  ? "z = [1, {y = 'x'}]\na = 2\n"
                              : parser == "hcl"   ? "b \"l\" { z = [1, {y = x}] }\nb \"l\" {}\na = 2\n"
                                                  : "z: [1, {y: x}]\na: 2\n";
    auto first = runParser(parser, parser, input, R"({"spans":true})");
    auto second = runParser(parser, parser, input, R"({"spans":true})");
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(abi::EncodeCBOR(*first).value(), abi::EncodeCBOR(*second).value()) << parser;
  }
}

TEST(EmbeddedYAMLParser, DocumentsMappingsAndScalars) {
  runCases("yaml", {
                       {"", "null"},
                       {"# only a comment\n", "null"},
                       {"---\n", "null"},
                       {"b: 1\na: [x, 'y', \"z\"]\n", R"({"b":1,"a":["x","y","z"]})"},
                       {"1: one\n~: null-key\ntrue: t\n", R"({"1":"one","~":"null-key","true":"t"})"},
                       {"n: ~\nb: yes\nc: true\ni: 0x1F\nf: 1.50\ne: 1e3\no: 0o17\n",
                        R"({"n":null,"b":"yes","c":true,"i":31,"f":1.5,"e":1000,"o":15})"},
                       {"t: 2001-12-14t21:59:43.10-05:00\nd: 2002-12-14\n",
                        R"({"t":"2001-12-14t21:59:43.10-05:00","d":"2002-12-14"})"},
                       {"b: !!binary R0lGODlh\ns: !!str 12\nl: !local 3\n", R"({"b":"R0lGODlh","s":"12","l":"3"})"},
                       {"big: 18446744073709551615\nneg: -9223372036854775808\n",
                        R"({"big":18446744073709551615,"neg":-9223372036854775808})"},
                       {"text: |\n  line\n  next\n", R"({"text":"line\nnext\n"})"},
                       {"base: &b {x: 1, y: 2}\nover:\n  <<: *b\n  y: 3\n  z: 4\n",
                        R"({"base":{"x":1,"y":2},"over":{"y":3,"z":4,"x":1}})"},
                       {"a: &a {x: 1}\nb: &b {x: 2, w: 0}\nc:\n  <<: [*a, *b]\n",
                        R"({"a":{"x":1},"b":{"x":2,"w":0},"c":{"x":1,"w":0}})"},
                       {"a: &x [1, 2]\nb: *x\n", R"({"a":[1,2],"b":[1,2]})"},
                       {"- \"\\u00e9\\t<>\"\n", R"(["é\t<>"])"},
                   });
}

TEST(EmbeddedYAMLParser, WhatCannotBeATreeIsAHalt) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += Sprintf("%c: &%c [*%c, *%c, *%c, *%c, *%c, *%c, *%c, *%c, *%c, *%c]\n", c, c, c - 1, c - 1, c - 1, c - 1,
                    c - 1, c - 1, c - 1, c - 1, c - 1, c - 1);
  }
  runCases("yaml", {
                       {"a: 1\na: 2\n", "", "mapping key \"a\" already defined at line 2, column 1"},
                       {"? [a]\n: 1\n", "", "mapping key is not a scalar at line 1, column 3"},
                       {"{a: 1}: 2\n", "", "mapping key is not a scalar at line 1, column 1"},
                       {"a: 1\n---\nb: 2\n", "", "the input holds 2 documents; ask for \"documents\": \"all\" at line 2, column 1"},
                       {"a: [1\n", "", "did not find expected ',' or ']' at line 2, column 1"},
                       {"a: b: c\n", "", "mapping values are not allowed in this context at line 1, column 5"},
                       {"x: *nothing\n", "", "unknown anchor 'nothing' referenced at line 1, column 4"},
                       {"i: !!int abc\n", "", "yaml: cannot decode !!str `abc` as a !!int at line 1, column 4"},
                       {"<<: 3\n", "", "map merge requires map or sequence of maps as the value at line 1, column 5"},
                       {bomb, "", "document expands aliases too far at line 1, column 14"},
                       {std::string(10001, '[') + std::string(10001, ']'), "", "exceeded max depth of 10000 at line 1, column 10001"},
                       {std::string(60000, '['), "", "exceeded max depth of 10000 at line 1, column 10001"},
                       {[] {
                          std::string deep;
                          for (int i = 0; i < 12000; ++i) deep += "- ";
                          return deep + "x\n";
                        }(),
                        "", "exceeded max depth of 10000 at line 1, column 20001"},
                   });
}

// A halt stands where the reference names the failure's line: at its context, which the message
// then names, or at the problem.
TEST(EmbeddedYAMLParser, AHaltStandsWhereTheReferenceNamesTheFailure) {
  struct Case {
    std::string input, message;
    int line, column;
  };
  const std::vector<Case> cases = {
      {"metadata:\n  name: a\n  labels\n    app: web\n",
       "while scanning a simple key at line 3, column 3: could not find expected ':'", 3, 3},
      {"a: 1\nb: [x, y\nc: 2\n", "while parsing a flow sequence at line 2, column 4: did not find expected ',' or ']'", 2,
       4},
      {"a: 1\nb: \"abc\n", "while scanning a quoted scalar at line 2, column 4: found unexpected end of stream", 2, 4},
      {"a:\n  b: c\n d: e", "did not find expected key at line 3, column 2", 3, 2},
      {"{a: */}", "did not find expected alphabetic or numeric character at line 1, column 6", 1, 6},
  };
  for (const Case& c : cases) {
    auto out = runParser("yaml", "yaml", c.input);
    ASSERT_TRUE(out.has_value()) << c.input;
    ASSERT_EQ(out->Diagnostics.size(), 1u) << c.input;
    const abi::Diagnostic& d = out->Diagnostics[0];
    EXPECT_EQ(d.Message, c.message) << c.input;
    ASSERT_TRUE(d.Location && d.Location->Span) << c.input;
    EXPECT_EQ(d.Location->Span->StartLine, c.line) << c.input;
    EXPECT_EQ(d.Location->Span->StartColumn, c.column) << c.input;
  }
}

TEST(EmbeddedYAMLParser, AnInputAboveItsBoundIsAHaltBeforeReading) {
  runCases("yaml", {{std::string((size_t{32} << 20) + 1, ' '), "", "input larger than 33554432 bytes at line 1, column 1"}});
}

TEST(EmbeddedYAMLParser, EveryDocumentAsAnArrayWhenAsked) {
  runCases("yaml",
           {
               {"a: 1\n---\n- 2\n--- 3\n", R"([{"a":1},[2],3])"},
               {"", "[]"},
               {"---\n---\n", "[null,null]"},
           },
           R"({"documents": "all"})");
  runCases("yaml", {{"a: 1\n", R"({"a":1})"}}, R"({"documents": "one"})");
}

TEST(EmbeddedYAMLParser, InfinityAndNotANumberStayTextWithAWarning) {
  auto out = runParser("yaml", "yaml", "a: .inf\nb: -.Inf\nc: .nan\n");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(out->Tree.Text, R"({"a":".inf","b":"-.Inf","c":".nan"})");
  ASSERT_EQ(out->Diagnostics.size(), 3u);
  EXPECT_EQ(out->Diagnostics[1].Severity, "warn");
  EXPECT_NE(out->Diagnostics[1].Message.find("\"-.Inf\""), std::string::npos);
  EXPECT_NE(out->Diagnostics[1].Message.find("line 2, column 4"), std::string::npos) << out->Diagnostics[1].Message;
}

TEST(EmbeddedYAMLParser, SpansStartAtEachNodeAndEndWhereTheyStart) {
  const std::string input = "é: [1, x]\nm:\n  k: &v v\n  j: *v\n";
  auto out = runParser("yaml", "yaml", input, R"({"spans": true})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  struct want {
    std::string pointer;
    int64_t offset, line, column;
  };
  const std::vector<want> wants = {{"", 0, 1, 1},          {"/é", 4, 1, 4},     {"/é/0", 5, 1, 5},
                                   {"/é/1", 8, 1, 8},      {"/m", 16, 3, 3},    {"/m/k", 19, 3, 6},
                                   {"/m/j", 29, 4, 6}};
  ASSERT_EQ(out->Spans.size(), wants.size()) << out->Tree.Text;
  for (size_t i = 0; i < wants.size(); ++i) {
    const abi::NodeSpan& s = out->Spans[i];
    EXPECT_EQ(s.Pointer, wants[i].pointer);
    EXPECT_EQ(s.Span, (abi::SourceSpan{wants[i].offset, wants[i].offset, wants[i].line, wants[i].column,
                                       wants[i].line, wants[i].column}))
        << s.Pointer;
  }
  auto all = runParser("yaml", "yaml", "a: 1\n--- [2]\n", R"({"spans": true, "documents": "all"})");
  ASSERT_TRUE(all.has_value());
  std::vector<std::string> pointers;
  for (const auto& s : all->Spans) pointers.push_back(s.Pointer);
  EXPECT_EQ(pointers, (std::vector<std::string>{"/0", "/0/a", "/1", "/1/0"}));
}

TEST(EmbeddedJSONCParser, CommentsAndOneTrailingCommaAreAllowed) {
  runCases("jsonc", {
                        {"// lead\n{\"a\": 1, /* mid */ \"b\": [1, 2,], // tail\n}", R"({"a":1,"b":[1,2]})"},
                        {"/**/1/* after */", "1"},
                        {"[1, 2 /* c */ , ]", "[1,2]"},
                        {"{\"a\": {},}", R"({"a":{}})"},
                        {"\"// not a comment\"", R"("// not a comment")"},
                        {"[\"/* kept */\"]", R"(["/* kept */"])"},
                        {"1 // no line end", "1"},
                        {"/* a */ /* b */ null", "null"},
                        {"[1] //", "[1]"},
                    });
}

TEST(EmbeddedJSONCParser, WhatIsStillNotJSONIsAHalt) {
  runCases("jsonc", {
                        {"[,]", "", "invalid character ',' looking for beginning of value at line 1, column 2"},
                        {"[1,,]", "", "invalid character ',' looking for beginning of value at line 1, column 4"},
                        {"{,}", "", "invalid character ',' looking for beginning of object key string at line 1, column 2"},
                        {"[1,],", "", "invalid character ',' looking for beginning of value at line 1, column 5"},
                        {"{\"a\":1,,}", "", "invalid character ',' looking for beginning of object key string at line 1, column 8"},
                        {"[1 /* open", "", "unterminated comment at line 1, column 4"},
                        {"/*/ 1", "", "unterminated comment at line 1, column 1"},
                        {"1 / 2", "", "invalid character '/' looking for beginning of value at line 1, column 3"},
                        {"# hash\n1", "", "invalid character '#' looking for beginning of value at line 1, column 1"},
                        {"", "", "unexpected end of JSON input at line 1, column 1"},
                        {"// only\n", "", "unexpected end of JSON input at line 2, column 1"},
                        {"\xEF\xBB\xBF// c\n{}", "",
                         "the input starts with a UTF-8 byte-order mark, which JSON does not allow at line 1, column 1"},
                        {"{\"a\":1,\"a\":2,}", "", "duplicate key \"a\" at line 1, column 8"},
                        {"\"\xff\"", "", "invalid UTF-8 in string at line 1, column 2"},
                        {std::string(10001, '[') + std::string(10001, ']'), "", "nesting deeper than 10000 at line 1, column 10001"},
                        {"[" + std::string(100000, ' ') + "/*", "", "unterminated comment at line 1, column 100002"},
                    });
}

TEST(EmbeddedJSONCParser, LargeDocumentsAreATreeOrAHalt) {
  std::string keys = "{";
  for (int i = 0; keys.size() < (size_t{16} << 20) - 20; ++i) keys += Sprintf("\"%d\":1,", i);
  keys += "}";
  auto out = runParser("jsonc", "jsonc", keys);
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(halts(*out), 0);
  EXPECT_EQ(out->Tree.Text.size(), keys.size() - 1);
  runCases("jsonc", {
                        {std::string((size_t{16} << 20) + 1, ' '), "", "input larger than 16777216 bytes at line 1, column 1"},
                        {"[1, /*" + std::string((size_t{16} << 20) - 8, '*'), "", "unterminated comment at line 1, column 5"},
                    });
}

TEST(EmbeddedJSONCParser, SpansSkipComments) {
  auto out = runParser("jsonc", "jsonc", "/* c */ [1, // x\n 2,]", R"({"spans": true})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  ASSERT_EQ(out->Spans.size(), 3u);
  EXPECT_EQ(out->Spans[0].Span, (abi::SourceSpan{8, 21, 1, 9, 2, 5}));
  EXPECT_EQ(out->Spans[2].Pointer, "/1");
  EXPECT_EQ(out->Spans[2].Span, (abi::SourceSpan{18, 19, 2, 2, 2, 3}));
}

TEST(EmbeddedTOMLParser, TablesKeysAndValues) {
  runCases("toml", {
                       {"", "{}"},
                       {"# only a comment\n", "{}"},
                       {"b = 1\na = \"x\"\n", R"({"b":1,"a":"x"})"},
                       {"[t.u]\nx = 1\n[t]\ny = 2\n", R"({"t":{"u":{"x":1},"y":2}})"},
                       {"a.b = 1\na.c = 2\n", R"({"a":{"b":1,"c":2}})"},
                       {"[[p]]\nn = 1\n[[p]]\nn = 2\n[p.q]\nm = 3\n", R"({"p":[{"n":1},{"n":2,"q":{"m":3}}]})"},
                       {"i = [+1, -0, 0xff, 0o17, 0b101, 1_000, -9223372036854775808]\n",
                        R"({"i":[1,0,255,15,5,1000,-9223372036854775808]})"},
                       {"f = [+1.5, -0.0, 1e+3, 6.02_2E2, 1_0.0_1]\n", R"({"f":[1.5,-0.0,1e+3,6.022E2,10.01]})"},
                       {"d = [1979-05-27 07:32:00z, 1979-05-27t00:00:00.1230-07:30, 2000-02-29, 23:59:60.5]\n",
                        R"({"d":["1979-05-27T07:32:00Z","1979-05-27T00:00:00.1230-07:30","2000-02-29","23:59:60.5"]})"},
                       {"s = \"\\u00e9\\\"\\t\"\nl = 'C:\\x'\nm = \"\"\"\n a\\\n   b\"\"\"\"\"\n",
                        R"({"s":"é\"\t","l":"C:\\x","m":" ab\"\""})"},
                       {"t = { a = 1, b.c = [true, {}] }\n", R"({"t":{"a":1,"b":{"c":[true,{}]}}})"},
                       {"\"a.b\" = 1\n'' = 2\n", R"({"a.b":1,"":2})"},
                       {"a = [\r\n  1, # c\r\n  2,\r\n]\r\n", R"({"a":[1,2]})"},
                   });
}

TEST(EmbeddedTOMLParser, ViolationsAreAHaltAtTheirPlace) {
  runCases("toml", {
                       {"a = 1\na = 2\n", "", "key \"a\" is already defined at line 2, column 1"},
                       {"[t]\n[t]\n", "", "table \"t\" is already defined at line 2, column 2"},
                       {"a.b = 1\n[a]\n", "", "table \"a\" is already defined at line 2, column 2"},
                       {"[a.b]\n[a]\nb.c = 1\n", "", "key \"b\" is already defined at line 3, column 1"},
                       {"a = {}\n[a.b]\n", "", "key \"a\" is already defined as a value at line 2, column 2"},
                       {"a = [1]\n[[a]]\n", "", "key \"a\" is already defined and is not an array of tables at line 2, column 3"},
                       {"t = { a = 1 }\nt.b = 2\n", "", "key \"t\" is already defined at line 2, column 1"},
                       {"t = { a = 1, }\n", "", "trailing comma in an inline table at line 1, column 14"},
                       {"t = { a = 1\n}\n", "", "unexpected end of line in an inline table (expecting \",\" or \"}\") at line 1, column 12"},
                       {"i = 9223372036854775808\n", "", "integer does not fit 64 bits at line 1, column 5"},
                       {"i = 0x8000000000000000\n", "", "integer does not fit 64 bits at line 1, column 5"},
                       {"i = 0x_1F\n", "", "unexpected \"_\" where a digit should be at line 1, column 7"},
                       {"i = 012\n", "", "leading zeros are not allowed at line 1, column 5"},
                       {"i = 1__0\n", "", "unexpected \"_\" after a number at line 1, column 6"},
                       {"i = -0x1\n", "", "a sign is not allowed before a hexadecimal, octal or binary integer at line 1, column 5"},
                       {"f = 1.\n", "", "unexpected end of line where a digit should be at line 1, column 7"},
                       {"f = .5\n", "", "unexpected \".\" where a value should be at line 1, column 5"},
                       {"d = 2001-02-29\n", "", "date out of range at line 1, column 5"},
                       {"d = 1979-05-27T25:00:00\n", "", "time out of range at line 1, column 5"},
                       {"d = 07:32\n", "", "unexpected end of line in a date or time at line 1, column 10"},
                       {"s = \"open\n", "", "unterminated string at line 1, column 5"},
                       {"s = '''open", "", "unterminated string at line 1, column 5"},
                       {"s = \"\\x\"\n", "", "invalid escape sequence at line 1, column 6"},
                       {"s = \"\\uD800\"\n", "", "unicode escape is not a scalar value at line 1, column 6"},
                       {"a = 1 b = 2\n", "", "unexpected \"b\" at the end of a line at line 1, column 7"},
                       {"a = \"x\xff\"\n", "", "invalid UTF-8 at line 1, column 7"},
                       {"a\r= 1\n", "", "unexpected end of line where \"=\" should follow a key at line 1, column 2"},
                       {"a = 1 # \x01\n", "", "control character U+0001 in a comment at line 1, column 9"},
                       {"= 1\n", "", "unexpected \"=\" where a key should be at line 1, column 1"},
                       {"é = 1\n", "", "unexpected \"é\" where a key should be at line 1, column 1"},
                       {"[a\n", "", "unexpected end of line where \"]\" should be at line 1, column 3"},
                       {"a = [1, 2\n", "", "unexpected end of input in an array (expecting \",\" or \"]\") at line 2, column 1"},
                       {"a = " + std::string(600, '[') + std::string(600, ']'), "", "nesting deeper than 512 at line 1, column 517"},
                       {"a = " + std::string(200000, '['), "", "nesting deeper than 512 at line 1, column 517"},
                       {"[" + strings::Repeat("a.", 600) + "a]\n", "", "nesting deeper than 512 at line 1, column 1026"},
                   });
}

TEST(EmbeddedTOMLParser, InfinityAndNotANumberAreStringsWithAWarning) {
  auto out = runParser("toml", "toml", "a = inf\nb = -inf\nc = +nan\n");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(out->Tree.Text, R"({"a":"inf","b":"-inf","c":"nan"})");
  ASSERT_EQ(out->Diagnostics.size(), 3u);
  EXPECT_EQ(out->Diagnostics[1].Severity, "warn");
  EXPECT_NE(out->Diagnostics[1].Message.find("\"-inf\" has no JSON number; kept as text at line 2, column 5"),
            std::string::npos)
      << out->Diagnostics[1].Message;
}

TEST(EmbeddedTOMLParser, SpansPerValueAndTable) {
  const std::string input = "\"é\" = [1, 'x']\n[t]\nk = 2\n";
  auto out = runParser("toml", "toml", input, R"({"spans": true})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  std::vector<std::string> pointers;
  for (const auto& s : out->Spans) pointers.push_back(s.Pointer);
  EXPECT_EQ(pointers, (std::vector<std::string>{"", "/é", "/é/0", "/é/1", "/t", "/t/k"}));
  ASSERT_EQ(out->Spans.size(), 6u);
  EXPECT_EQ(out->Spans[1].Span, (abi::SourceSpan{7, 15, 1, 7, 1, 15}));
  EXPECT_EQ(out->Spans[3].Span, (abi::SourceSpan{11, 14, 1, 11, 1, 14}));
  EXPECT_EQ(out->Spans[5].Span, (abi::SourceSpan{24, 25, 3, 5, 3, 6}));
}

TEST(EmbeddedTOMLParser, LargeDocumentsAreATreeOrAHaltNeverAMemoryFailure) {
  runCases("toml", {{std::string((size_t{16} << 20) + 1, ' '), "", "input larger than 16777216 bytes at line 1, column 1"}});
  // Just below the input bound: a table of a million and a half keys, an array of eight million
  // digits, and one long string; and two hundred thousand keys with their spans, which fit.
  std::string keys;
  for (int i = 0; keys.size() < (size_t{16} << 20) - 20; ++i) keys += Sprintf("k%d=1\n", i);
  std::string digits = "a=[";
  while (digits.size() < (size_t{16} << 20) - 4) digits += "1,";
  digits += "]";
  runCases("toml", {
                       {keys, "", "more than 524288 values and tables"},
                       {digits, "", "more than 524288 values and tables at line 1, column 1048580"},
                       {"s = '''" + std::string((size_t{16} << 20) - 16, 'x'), "", "unterminated string at line 1, column 5"},
                   });
  std::string fits;
  for (int i = 0; i < 200000; ++i) fits += Sprintf("k%d=%d\n", i, i);
  auto out = runParser("toml", "toml", fits, R"({"spans": true})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(halts(*out), 0);
  EXPECT_EQ(out->Spans.size(), 200001u);
  auto text = runParser("toml", "toml", "s = '''" + std::string((size_t{16} << 20) - 16, 'x') + "'''");
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  EXPECT_EQ(text->Tree.Text.size(), (size_t{16} << 20) - 16 + 8);
}

TEST(EmbeddedHCLParser, BodiesBlocksAndLiterals) {
  runCases("hcl", {
                      {"", "{}"},
                      {"# only a comment\n// and another\n/* and a block */\n", "{}"},
                      {"b = 1\na = \"x\"\n", R"({"b":1,"a":"x"})"},
                      {"n = [007, 1.50, 2E+3, true, false, null]\n", R"({"n":[7,1.50,2E+3,true,false,null]})"},
                      {"o = { a = 1, \"b c\" = [], d : {} }\n", R"({"o":{"a":1,"b c":[],"d":{}}})"},
                      {"o = {\n  a = 1\n  b = 2,\n}\n", R"({"o":{"a":1,"b":2}})"},
                      {"resource \"aws_instance\" \"web\" {\n  ami = \"x\"\n}\n",
                       R"({"resource":{"aws_instance":{"web":{"ami":"x"}}}})"},
                      // Blocks of one type merge under it in order of first appearance; one type
                      // with the same labels twice is an array of its bodies.
                      {"r \"a\" \"x\" { v = 1 }\nk = 0\nr \"b\" \"x\" {}\nr \"a\" \"y\" {}\nr \"a\" \"x\" { v = 2 }\n",
                       R"({"r":{"a":{"x":[{"v":1},{"v":2}],"y":{}},"b":{"x":{}}},"k":0})"},
                      {"locals { a = 1 }\nlocals {\n  b = 2\n}\n", R"({"locals":[{"a":1},{"b":2}]})"},
                      {"a b \"c\" {}\na \"b\" c {}\n", R"({"a":{"b":{"c":[{},{}]}}})"},
                      {"l \"q\\\"\\u00e9\" \"\" {}\n", R"({"l":{"q\"é":{"":{}}}})"},
                      {"\xEF\xBB\xBF" "a = 1\r\nb {\r\n}\r\n", R"({"a":1,"b":{}})"},
                  });
}

TEST(EmbeddedHCLParser, TemplatesAndOtherExpressions) {
  runCases("hcl", {
                      {"s = \"tab\\t\\\"q\\\" \\u00e9 $${x} %%{y} a$ b%\"\n", R"({"s":"tab\t\"q\" é $${x} %%{y} a$ b%"})"},
                      {"s = \"Hi ${var.name}\\n%{ if x }y%{ endif }\"\n", R"({"s":"Hi ${var.name}\n%{ if x }y%{ endif }"})"},
                      {"s = \"$\\u0024${x}\"\n", R"({"s":"$${\"$\"}${x}"})"},
                      {"h = <<EOT\n  a ${b}\n  $${c}\nEOT\n", R"({"h":"  a ${b}\n  $${c}\n"})"},
                      {"h = <<-EOT\n    a\n\n      b\n  \t\n    ${c}\n  EOT\n", R"({"h":"a\n\n  b\n  \t\n${c}\n"})"},
                      {"e = var.a[0].b\nf = -1\ng = f(x...)\nc = a ? b : c\nn = -x\nd = --1\n",
                       R"({"e":"${var.a[0].b}","f":-1,"g":"${f(x...)}","c":"${a ? b : c}","n":"${-x}","d":"${--1}"})"},
                      {"t = [a, 1, [for x in y : x], \"z\"][0]\n", R"({"t":"${[a, 1, [for x in y : x], \"z\"][0]}"})"},
                      {"t = [a, (1), x + 1]\n", R"({"t":["${a}","${(1)}","${x + 1}"]})"},
                      {"k = { (var.k) = 1, \"${x}\" = 2, a.b = 3, 10 = 4 }\n",
                       R"({"k":{"${var.k}":1,"${x}":2,"${a.b}":3,"${10}":4}})"},
                      {"m = f(a, # c\n  b)\n", R"({"m":"${f(a, # c\n  b)}"})"},
                  });
}

TEST(EmbeddedHCLParser, WhatHasNoTreeIsAHaltAtItsPlace) {
  runCases("hcl", {
                      {"a = 1\na = 2\n", "", "attribute \"a\" is already defined at line 2, column 1"},
                      {"a = 1\na {}\n", "", "\"a\" is already an attribute at line 2, column 1"},
                      {"a {}\na = 1\n", "", "\"a\" is already the type of a block at line 2, column 1"},
                      {"a \"x\" {}\na {}\n", "", "block type \"a\" is used with 1 and with 0 labels at line 2, column 1"},
                      {"o = {a = 1, \"a\" = 2}\n", "", "object key \"a\" is already defined at line 1, column 13"},
                      {"a = \"open\n", "", "line break in a quoted string at line 1, column 10"},
                      {"a = \"open", "", "unterminated string at line 1, column 5"},
                      {"a = 1 /* open\n", "", "unterminated comment at line 1, column 7"},
                      {"a = <<EOT\nx\n", "", "unterminated heredoc: no line \"EOT\" ends it at line 1, column 5"},
                      {"b {\n  c {\n", "", "unclosed block: no \"}\" for this \"{\" at line 2, column 5"},
                      {"a = \"x\xff\"\n", "", "invalid UTF-8 at line 1, column 7"},
                      {"a = 1, b = 2\n", "", "unexpected \",\" after an attribute or a block (each must end its line) at line 1, column 6"},
                      {"b { x = 1, y = 2 }\n", "", "unexpected \",\" in a single-line block (it holds one attribute) at line 1, column 10"},
                      {"b { x = 1\n}\n", "", "the \"}\" of a single-line block must be on its line at line 1, column 10"},
                      {"b { c {} }\n", "", "a single-line block cannot hold a block at line 1, column 5"},
                      {"b \"${x}\" {}\n", "", "a label is a plain string, without template sequences at line 1, column 4"},
                      {"a = \"%{ if x }\"\n", "", "%{if} is not closed in its template at line 1, column 6"},
                      {"a = \"%{ endfor }\"\n", "", "%{endfor} without its %{for} at line 1, column 6"},
                      {"a = \"\\q\"\n", "", "invalid escape sequence at line 1, column 6"},
                      {"a = 1 +\n2\n", "", "unexpected line break where an expression should be at line 1, column 8"},
                      {"a = b.0.1\n", "", "an index after \".\" is a whole number at line 1, column 7"},
                      {"a = @\n", "", "invalid character \"@\" at line 1, column 5"},
                      {std::string("a = 1\0", 6), "", "invalid character U+0000 at line 1, column 6"},
                      {"a = " + std::string(300, '[') + std::string(300, ']'), "", "nesting deeper than 256 at line 1, column 261"},
                      {"a = " + std::string(200000, '('), "", "nesting deeper than 256 at line 1, column 261"},
                      {"a = " + strings::Repeat("-", 100000) + "1", "", "nesting deeper than 256 at line 1, column 261"},
                      {"a = " + strings::Repeat("\"${", 1000), "", "nesting deeper than 256 at line 1, column 771"},
                      {strings::Repeat("b {\n", 300), "", "nesting deeper than 256 at line 257, column 4"},
                      // Each label nests an object: the 256th is one level too many.
                      {"b " + strings::Repeat("a ", 30000) + "{}\n", "", "nesting deeper than 256 at line 1, column 513"},
                      {"b {\nc " + strings::Repeat("\"a\" ", 300) + "{}\n}\n", "", "nesting deeper than 256 at line 2, column 1019"},
                  });
  // Just inside the bound, through the guest's stack.
  runCases("hcl", {{"a = " + std::string(250, '[') + std::string(250, ']'),
                    "{\"a\":" + std::string(250, '[') + std::string(250, ']') + "}"},
                   {"b " + strings::Repeat("a ", 255) + "{}\n",
                    "{\"b\":" + strings::Repeat("{\"a\":", 255) + "{}" + std::string(256, '}')}});
  for (const std::string& deep : {"a = " + strings::Repeat("f(", 250) + "1" + std::string(250, ')'),
                                   "a = " + std::string(250, '(') + "1" + std::string(250, ')'),
                                   "a = " + strings::Repeat("\"${", 250) + "x" + strings::Repeat("}\"", 250),
                                   strings::Repeat("b {\n", 250) + strings::Repeat("}\n", 250)}) {
    auto out = runParser("hcl", "hcl", deep);
    ASSERT_TRUE(out.has_value()) << out.error().Text();
    EXPECT_EQ(halts(*out), 0) << deep.substr(0, 40) << ": " << out->Diagnostics[0].Message;
  }
}

TEST(EmbeddedHCLParser, SpansPerValueBlockAndElement) {
  const std::string input = "é = [1, x]\nb \"l\" {\n  k = \"v\"\n}\nb \"l\" {}\n";
  auto out = runParser("hcl", "hcl", input, R"({"spans": true})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  std::vector<std::string> pointers;
  for (const auto& s : out->Spans) pointers.push_back(s.Pointer);
  EXPECT_EQ(pointers, (std::vector<std::string>{"", "/é", "/é/0", "/é/1", "/b", "/b/l", "/b/l/0", "/b/l/0/k", "/b/l/1"}));
  ASSERT_EQ(out->Spans.size(), 9u);
  EXPECT_EQ(out->Spans[0].Span, (abi::SourceSpan{0, 41, 1, 1, 6, 1}));
  EXPECT_EQ(out->Spans[1].Span, (abi::SourceSpan{5, 11, 1, 5, 1, 11}));
  EXPECT_EQ(out->Spans[3].Span, (abi::SourceSpan{9, 10, 1, 9, 1, 10}));  // x, written "${x}"
  // The type and its label object: from the first block of them to the end of the last.
  EXPECT_EQ(out->Spans[4].Span, (abi::SourceSpan{12, 40, 2, 1, 5, 9}));
  EXPECT_EQ(out->Spans[6].Span, (abi::SourceSpan{12, 31, 2, 1, 4, 2}));
  EXPECT_EQ(out->Spans[7].Span, (abi::SourceSpan{26, 29, 3, 7, 3, 10}));
  EXPECT_EQ(out->Spans[8].Span, (abi::SourceSpan{32, 40, 5, 1, 5, 9}));
}

TEST(EmbeddedHCLParser, LargeFilesAreATreeOrAHaltNeverAMemoryFailure) {
  runCases("hcl", {{std::string((size_t{16} << 20) + 1, ' '), "", "input larger than 16777216 bytes at line 1, column 1"}});
  // Just past the value bound, as attributes and as elements of one tuple.
  std::string attrs;
  for (int i = 0; i < 524300; ++i) attrs += Sprintf("k%d=1\n", i);
  std::string digits = "a=[";
  for (int i = 0; i < 524300; ++i) digits += "1,";
  digits += "]";
  runCases("hcl", {
                      {attrs, "", "more than 524288 values"},
                      {digits, "", "more than 524288 values at line 1, column 1048580"},
                      // Unterminated, a halt at the opener; the largest heredoc's memory is the tree below.
                      {"s = <<EOT\n" + std::string(size_t{1} << 20, 'x'), "", "unterminated heredoc"},
                      {"s = \"" + std::string(size_t{1} << 20, 'x'), "", "unterminated string at line 1, column 5"},
                  });
  std::string blocks;
  for (int i = 0; i < 100000; ++i) blocks += Sprintf("r \"t\" \"n%d\" {\n  v = %d\n}\n", i % 5000, i);
  auto out = runParser("hcl", "hcl", blocks, R"({"spans": true})");
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(halts(*out), 0);
  EXPECT_EQ(out->Spans.size(), 1u + 1 + 1 + 5000 + 100000 + 100000);
  auto text = runParser("hcl", "hcl", "s = <<EOT\n" + std::string((size_t{16} << 20) - 32, 'x') + "\nEOT\n");
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  EXPECT_EQ(text->Tree.Text.size(), (size_t{16} << 20) - 32 + 10);
}

// Blocks of one type written again merge without a search of the body's members.
TEST(EmbeddedHCLParser, ManyRepeatedBlockTypesMergeInLinearTime) {
  std::string blocks;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 170000; ++i) blocks += Sprintf("t%d {}\n", i);
  }
  auto out = runParser("hcl", "hcl", blocks);
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  ASSERT_EQ(halts(*out), 0) << out->Diagnostics[0].Message;
  EXPECT_TRUE(out->Tree.Text.starts_with(R"({"t0":[{},{}],"t1":[{},{}],)")) << out->Tree.Text.substr(0, 80);
  EXPECT_TRUE(out->Tree.Text.ends_with(R"("t169999":[{},{}]})"));
}

// Text held at many levels (a template in a template, a tuple indexed and held again) is copied
// at each of them: past a budget in proportion to the input that is a halt, not hours of work.
TEST(EmbeddedHCLParser, TextCopiedAtEveryLevelIsBounded) {
  const std::string big(size_t{1} << 20, 'x');
  runCases("hcl", {
                      {"a = " + strings::Repeat("\"${", 250) + "\"" + big + "\"" + strings::Repeat("}\"", 250) + "\n", "",
                       "bytes of text copied into the tree (8 times the input and 16 MiB)"},
                      {"a = " + std::string(250, '[') + "\"" + big + "\"" + strings::Repeat("][0]", 250) + "\n", "",
                       "bytes of text copied into the tree (8 times the input and 16 MiB)"},
                      {"a = " + strings::Repeat("{(", 100) + "\"" + big + "\"" + strings::Repeat(") = 1}", 100) + "\n", "",
                       "bytes of text copied into the tree"},
                  });
  // A few levels of the same text stay well inside the budget.
  const std::string tree = runParser("hcl", "hcl", "a = \"${\"${\"" + big + "\"}\"}\"\n")->Tree.Text;
  EXPECT_EQ(tree, "{\"a\":\"${\\\"${\\\"" + big + "\\\"}\\\"}\"}");
}

TEST(EmbeddedParsers, TheirDescriptionsSayWhatTheSpansHold) {
  auto record = LookupDescriptor("parser/yaml");
  ASSERT_TRUE(record.has_value());
  EXPECT_NE(std::string(record->begin(), record->end()).find("end where they start"), std::string::npos);
}

}  // namespace
}  // namespace vorlane::wasm::embedded
