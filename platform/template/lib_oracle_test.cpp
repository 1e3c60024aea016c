#include <gtest/gtest.h>

#include "platform/testsupport/peer.h"
#include "platform/json/writer.h"
#include "platform/template/lib.h"
#include "platform/template/template.h"
#include "platform/template/testjson_test.h"

// Differential tests of the function library against sprig 3.2.3: each case is a template of
// one call, "{{ fn a b }}", with literal arguments or fields of a shared data document, run by
// our engine with the library and by Go's text/template with sprig (tools/oracles/template).
// Outputs and error texts must be the same.
//
// Known departures: keys and values list each map's keys in sorted order (Go's map order is
// random, so the cases here use maps of one key).

namespace vorlane::tmpl {
namespace {

constexpr std::string_view kData = R"({
  "l": [1, "a", null, [], {}, 2.5, true, "", 0, false],
  "s": ["b", "a", "c", "a"],
  "nums": [3, 1, 2],
  "m": {"a": 1, "b": {"c": "d", "e": {"f": 2}}, "z": null},
  "one": {"k": "v"},
  "e": [],
  "em": {},
  "n": null,
  "f": 1.5,
  "neg": -2.5,
  "str": "x",
  "big": 1e300,
  "url": {"scheme": "https", "host": "a.b"}
})";

struct LibOracleCase {
  std::string fn;
  std::vector<std::string> args;  // template literals ("\"x\"", "3", "1.5", "true", "nil") or ".field"
};

std::string templateOf(const LibOracleCase& c) {
  std::string t = "{{ " + c.fn;
  for (const auto& a : c.args) t += " " + a;
  return t + " }}";
}

struct LibOracleAnswer {
  std::string output, error;
};

LibOracleAnswer ours(const std::string& text, const Value& data) {
  static const FuncMap funcs = LibraryFuncs();
  Template t("t");
  t.Funcs(funcs);
  if (Error err = t.Parse(text)) return {"", err.Text()};
  std::string out;
  if (Error err = t.Execute(out, data)) return {out, err.Text()};
  return {out, ""};
}

std::vector<LibOracleCase> corpus() {
  std::vector<LibOracleCase> out = {
      // text
      {"hello", {}},
      {"abbrev", {"5", "\"hello world\""}}, {"abbrev", {"3", "\"hello world\""}}, {"abbrev", {"20", "\"hi\""}},
      {"abbrevboth", {"5", "10", "\"1234 5678 9123\""}}, {"abbrevboth", {"0", "4", "\"abcdefgh\""}},
      {"abbrevboth", {"2", "6", "\"abcdefghij\""}}, {"abbrevboth", {"10", "7", "\"abcdefghijklmnopq\""}},
      {"trunc", {"3", "\"hello\""}}, {"trunc", {"-3", "\"hello\""}}, {"trunc", {"-9", "\"hello\""}},
      {"trunc", {"9", "\"hello\""}},
      {"trim", {"\"  a b \\n\""}}, {"upper", {"\"héllo\""}}, {"lower", {"\"HÉLLO\""}},
      {"title", {"\"hello wörld_x-y z9a\""}}, {"untitle", {"\"Hello World\""}},
      {"substr", {"1", "3", "\"hello\""}}, {"substr", {"-1", "3", "\"hello\""}}, {"substr", {"2", "-1", "\"hello\""}},
      {"substr", {"2", "99", "\"hello\""}}, {"substr", {"4", "2", "\"hello\""}}, {"substr", {"-1", "9", "\"hello\""}},
      {"substr", {"9", "-1", "\"hello\""}},
      {"repeat", {"3", "\"ab\""}}, {"repeat", {"0", "\"ab\""}}, {"repeat", {"-1", "\"ab\""}},
      {"trimall", {"\"$\"", "\"$$5$\""}}, {"trimAll", {"\"ab\"", "\"abxba\""}},
      {"trimSuffix", {"\"-\"", "\"a-\""}}, {"trimPrefix", {"\"-\"", "\"-a\""}},
      {"nospace", {"\"a b\\tc\""}}, {"nospace", {"\"ab\""}}, {"nospace", {"\"é b\""}},
      {"initials", {"\"first try  now\""}}, {"initials", {"\"élan vital\""}},
      {"swapcase", {"\"Hello wORLD ǅx\""}},
      {"wrap", {"5", "\"hello world of mine\""}}, {"wrap", {"3", "\"abcdefgh ij\""}}, {"wrap", {"0", "\"a b\""}},
      {"wrapWith", {"5", "\"\\t\"", "\"hello world\""}}, {"wrapWith", {"3", "\"|\"", "\"abcdefgh ij\""}},
      {"contains", {"\"cat\"", "\"catch\""}}, {"hasPrefix", {"\"ca\"", "\"catch\""}},
      {"hasSuffix", {"\"ch\"", "\"catch\""}}, {"hasSuffix", {"\"x\"", "\"catch\""}},
      {"quote", {"\"a\"", "1", "nil", "\"b\\\"\""}}, {"quote", {}}, {"quote", {".l"}},
      {"squote", {"\"a\"", "2.5", "nil"}}, {"cat", {"\"a\"", "1", "nil", "true", ".s"}},
      {"indent", {"2", "\"a\\nb\""}}, {"indent", {"-1", "\"a\""}}, {"nindent", {"3", "\"a\\n\""}},
      {"replace", {"\"a\"", "\"b\"", "\"banana\""}}, {"replace", {"\"\"", "\"-\"", "\"ab\""}},
      {"plural", {"\"one\"", "\"many\"", "1"}}, {"plural", {"\"one\"", "\"many\"", "2"}},
      {"toString", {"1"}}, {"toString", {"nil"}}, {"toString", {".l"}}, {"toString", {".m"}}, {"toString", {".f"}},
      {"split", {"\"$\"", "\"a$b$c\""}}, {"splitn", {"\"$\"", "2", "\"a$b$c\""}}, {"splitn", {"\"$\"", "0", "\"a$b\""}},
      {"splitList", {"\",\"", "\"a,b,,c\""}}, {"splitList", {"\"\"", "\"abc\""}},
      {"toStrings", {".l"}}, {"toStrings", {"1"}}, {"toStrings", {"nil"}}, {"toStrings", {".s"}},
      {"join", {"\"-\"", ".l"}}, {"join", {"\"-\"", ".s"}}, {"join", {"\"-\"", "\"x\""}}, {"join", {"\"-\"", "nil"}},
      {"sortAlpha", {".s"}}, {"sortAlpha", {".l"}}, {"sortAlpha", {"\"x\""}}, {"sortAlpha", {"nil"}},
      {"sha256sum", {"\"abc\""}}, {"sha256sum", {"\"\""}},
      // case conversions
      {"snakecase", {"\"\""}},
      {"kebabcase", {"\"\""}},
      {"camelcase", {"\"\""}},
      {"snakecase", {"\"a\""}},
      {"kebabcase", {"\"a\""}},
      {"camelcase", {"\"a\""}},
      {"snakecase", {"\"A\""}},
      {"kebabcase", {"\"A\""}},
      {"camelcase", {"\"A\""}},
      {"snakecase", {"\"HelloWorld\""}},
      {"kebabcase", {"\"HelloWorld\""}},
      {"camelcase", {"\"HelloWorld\""}},
      {"snakecase", {"\"helloWorld\""}},
      {"kebabcase", {"\"helloWorld\""}},
      {"camelcase", {"\"helloWorld\""}},
      {"snakecase", {"\"hello_world\""}},
      {"kebabcase", {"\"hello_world\""}},
      {"camelcase", {"\"hello_world\""}},
      {"snakecase", {"\"hello-world\""}},
      {"kebabcase", {"\"hello-world\""}},
      {"camelcase", {"\"hello-world\""}},
      {"snakecase", {"\"  hello  world  \""}},
      {"kebabcase", {"\"  hello  world  \""}},
      {"camelcase", {"\"  hello  world  \""}},
      {"snakecase", {"\"HTMLParser\""}},
      {"kebabcase", {"\"HTMLParser\""}},
      {"camelcase", {"\"HTMLParser\""}},
      {"snakecase", {"\"getHTTPResponse2Code\""}},
      {"kebabcase", {"\"getHTTPResponse2Code\""}},
      {"camelcase", {"\"getHTTPResponse2Code\""}},
      {"snakecase", {"\"abc123def\""}},
      {"kebabcase", {"\"abc123def\""}},
      {"camelcase", {"\"abc123def\""}},
      {"snakecase", {"\"abc 123 def\""}},
      {"kebabcase", {"\"abc 123 def\""}},
      {"camelcase", {"\"abc 123 def\""}},
      {"snakecase", {"\"123abc\""}},
      {"kebabcase", {"\"123abc\""}},
      {"camelcase", {"\"123abc\""}},
      {"snakecase", {"\"a1b2c3\""}},
      {"kebabcase", {"\"a1b2c3\""}},
      {"camelcase", {"\"a1b2c3\""}},
      {"snakecase", {"\"ABC\""}},
      {"kebabcase", {"\"ABC\""}},
      {"camelcase", {"\"ABC\""}},
      {"snakecase", {"\"a.b,c\""}},
      {"kebabcase", {"\"a.b,c\""}},
      {"camelcase", {"\"a.b,c\""}},
      {"snakecase", {"\"foo__bar\""}},
      {"kebabcase", {"\"foo__bar\""}},
      {"camelcase", {"\"foo__bar\""}},
      {"snakecase", {"\"__foo\""}},
      {"kebabcase", {"\"__foo\""}},
      {"camelcase", {"\"__foo\""}},
      {"snakecase", {"\"foo__\""}},
      {"kebabcase", {"\"foo__\""}},
      {"camelcase", {"\"foo__\""}},
      {"snakecase", {"\"Ünïcödé Wörds\""}},
      {"kebabcase", {"\"Ünïcödé Wörds\""}},
      {"camelcase", {"\"Ünïcödé Wörds\""}},
      {"snakecase", {"\"中文字符test\""}},
      {"kebabcase", {"\"中文字符test\""}},
      {"camelcase", {"\"中文字符test\""}},
      {"snakecase", {"\"x\xffy\""}},
      {"kebabcase", {"\"x\xffy\""}},
      {"camelcase", {"\"x\xffy\""}},
      {"snakecase", {"\"snake_Case-Mixed Words\""}},
      {"kebabcase", {"\"snake_Case-Mixed Words\""}},
      {"camelcase", {"\"snake_Case-Mixed Words\""}},
      {"snakecase", {"\"I18nText\""}},
      {"kebabcase", {"\"I18nText\""}},
      {"camelcase", {"\"I18nText\""}},
      {"snakecase", {"\"v1.2.3\""}},
      {"kebabcase", {"\"v1.2.3\""}},
      {"camelcase", {"\"v1.2.3\""}},
      {"snakecase", {"\"Test123Test\""}},
      {"kebabcase", {"\"Test123Test\""}},
      {"camelcase", {"\"Test123Test\""}},
      {"snakecase", {"\"A_B\""}},
      {"kebabcase", {"\"A_B\""}},
      {"camelcase", {"\"A_B\""}},
      {"snakecase", {"\"aB-Cd_Ef gH\""}},
      {"kebabcase", {"\"aB-Cd_Ef gH\""}},
      {"camelcase", {"\"aB-Cd_Ef gH\""}},
      {"snakecase", {"\"_\""}},
      {"kebabcase", {"\"_\""}},
      {"camelcase", {"\"_\""}},
      {"snakecase", {"\"-\""}},
      {"kebabcase", {"\"-\""}},
      {"camelcase", {"\"-\""}},
      {"snakecase", {"\"--\""}},
      {"kebabcase", {"\"--\""}},
      {"camelcase", {"\"--\""}},
      {"snakecase", {"\"a--b\""}},
      {"kebabcase", {"\"a--b\""}},
      {"camelcase", {"\"a--b\""}},
      {"snakecase", {"\"-a\""}},
      {"kebabcase", {"\"-a\""}},
      {"camelcase", {"\"-a\""}},
      {"snakecase", {"\"ALLCAPS word\""}},
      {"kebabcase", {"\"ALLCAPS word\""}},
      {"camelcase", {"\"ALLCAPS word\""}},
      {"snakecase", {"\"word ALLCAPS\""}},
      {"kebabcase", {"\"word ALLCAPS\""}},
      {"camelcase", {"\"word ALLCAPS\""}},
      {"snakecase", {"\"$money$\""}},
      {"kebabcase", {"\"$money$\""}},
      {"camelcase", {"\"$money$\""}},
      {"snakecase", {"\"x$y\""}},
      {"kebabcase", {"\"x$y\""}},
      {"camelcase", {"\"x$y\""}},
      {"snakecase", {"\"99Bottles\""}},
      {"kebabcase", {"\"99Bottles\""}},
      {"camelcase", {"\"99Bottles\""}},
      {"snakecase", {"\"dot.case.text\""}},
      {"kebabcase", {"\"dot.case.text\""}},
      {"camelcase", {"\"dot.case.text\""}},
      // encodings
      {"b64enc", {"\"hello\""}}, {"b64dec", {"\"aGVsbG8=\""}}, {"b64dec", {"\"aGVsbG8\""}}, {"b64dec", {"\"a$\""}},
      {"b32enc", {"\"hello\""}}, {"b32enc", {"\"\""}}, {"b32enc", {"\"a\""}}, {"b32enc", {"\"abcd\""}},
      {"b32dec", {"\"NBSWY3DP\""}}, {"b32dec", {"\"NBSWY3DP\\n\""}}, {"b32dec", {"\"ME======\""}},
      {"b32dec", {"\"ME=\""}}, {"b32dec", {"\"M\""}}, {"b32dec", {"\"ME=====x\""}}, {"b32dec", {"\"1\""}},
      {"b32dec", {"\"MFRGG===\""}}, {"b32dec", {"\"MFRA====\""}}, {"b32dec", {"\"MF======\""}},
      // JSON
      {"toJson", {".m"}}, {"toJson", {".l"}}, {"toJson", {"\"<a&b>\""}}, {"toJson", {"nil"}}, {"toJson", {".big"}},
      {"toJson", {"1.0e-7"}}, {"toPrettyJson", {".m"}}, {"toPrettyJson", {".e"}}, {"toPrettyJson", {".em"}},
      {"toRawJson", {"\"<a&b>\""}}, {"toRawJson", {".m"}}, {"mustToJson", {".s"}}, {"mustToRawJson", {".l"}},
      {"mustToPrettyJson", {".l"}},
      {"fromJson", {"\"{\\\"a\\\":[1,2,{\\\"b\\\":null}],\\\"a\\\":3}\""}}, {"fromJson", {"\"[1,\""}},
      {"fromJson", {"\"\""}}, {"mustFromJson", {"\"[1,]\""}}, {"mustFromJson", {"\"1 2\""}},
      {"mustFromJson", {"\"\""}}, {"mustFromJson", {"\"{\\\"a\\\" 1}\""}}, {"mustFromJson", {"\"tru\""}},
      {"mustFromJson", {"\"\\\"\\\\x\\\"\""}}, {"mustFromJson", {"\"1e5\""}},
      {"mustFromJson", {"\"1e400\""}}, {"fromJson", {"\"[1, 1e400]\""}}, {"mustFromJson", {"\"\\\"\\\\ud800\\\"\""}},
      // defaults
      {"default", {"\"d\"", "\"\""}}, {"default", {"\"d\"", "\"x\""}}, {"default", {"\"d\""}},
      {"default", {"\"d\"", ".e"}}, {"default", {"\"d\"", ".em"}}, {"default", {"\"d\"", "0"}},
      {"default", {"\"d\"", "false"}}, {"default", {"\"d\"", "nil"}}, {"default", {"\"d\"", ".l"}},
      {"empty", {"0"}}, {"empty", {"1"}}, {"empty", {"0.0"}}, {"empty", {"\"\""}}, {"empty", {".e"}},
      {"empty", {".m"}}, {"empty", {"nil"}}, {"empty", {".n"}}, {"empty", {"false"}},
      {"coalesce", {"nil", "\"\"", "0", "\"x\""}}, {"coalesce", {"nil", "0"}}, {"coalesce", {}},
      {"all", {"1", "\"a\""}}, {"all", {"1", "\"\""}}, {"all", {}}, {"any", {"0", "\"\""}}, {"any", {"0", "1"}},
      {"any", {}}, {"ternary", {"\"y\"", "\"n\"", "true"}}, {"ternary", {"\"y\"", "\"n\"", "false"}},
      {"fail", {"\"boom\""}},
      // type inspection
      {"typeOf", {"1"}}, {"typeOf", {".f"}}, {"typeOf", {".l"}}, {"typeOf", {".m"}}, {"typeOf", {"nil"}},
      {"typeOf", {"\"s\""}}, {"typeOf", {"true"}}, {"typeIs", {"\"int\"", "1"}}, {"typeIs", {"\"string\"", "1"}},
      {"typeIsLike", {"\"int\"", "1"}}, {"kindOf", {"1"}}, {"kindOf", {".l"}}, {"kindOf", {".m"}},
      {"kindOf", {"nil"}}, {"kindOf", {"2.5"}}, {"kindIs", {"\"slice\"", ".l"}}, {"kindIs", {"\"map\"", ".l"}},
      {"deepEqual", {".l", ".l"}}, {"deepEqual", {".s", ".l"}}, {"deepEqual", {"1", "1"}},
      {"deepEqual", {"1", "1.0"}}, {"deepEqual", {"nil", "nil"}}, {"deepEqual", {".m", ".m"}},
      {"deepEqual", {".e", ".em"}},
      // arithmetic
      {"atoi", {"\"12\""}}, {"atoi", {"\"x\""}}, {"atoi", {"\"99999999999999999999\""}}, {"atoi", {"\"-0x1\""}},
      {"int64", {"\"12\""}}, {"int64", {"\"1.000\""}}, {"int64", {"\"0x1F\""}}, {"int64", {"\"1.5\""}},
      {"int64", {"2.9"}}, {"int64", {"-2.9"}}, {"int64", {"true"}}, {"int64", {"nil"}}, {"int64", {".l"}},
      {"int64", {".big"}}, {"int64", {"\"0b101\""}}, {"int64", {"\"1_000\""}},
      {"int", {"\"7\""}}, {"int", {".f"}}, {"float64", {"\"1.5\""}}, {"float64", {"\"x\""}}, {"float64", {"3"}},
      {"float64", {"\"1e400\""}}, {"float64", {"\"inf\""}},
      {"toDecimal", {"\"0777\""}}, {"toDecimal", {"\"777\""}}, {"toDecimal", {"\"9\""}}, {"toDecimal", {"8"}},
      {"seq", {}}, {"seq", {"3"}}, {"seq", {"-3"}}, {"seq", {"0"}}, {"seq", {"2", "5"}}, {"seq", {"5", "2"}},
      {"seq", {"0", "2", "7"}}, {"seq", {"7", "-2", "0"}}, {"seq", {"7", "2", "0"}}, {"seq", {"1", "2", "3", "4"}},
      {"until", {"3"}}, {"until", {"-3"}}, {"until", {"0"}}, {"untilStep", {"0", "10", "3"}},
      {"untilStep", {"10", "0", "-3"}}, {"untilStep", {"0", "10", "-1"}}, {"untilStep", {"0", "10", "0"}},
      {"add1", {"1"}}, {"add1", {"\"2\""}}, {"add", {"1", "2", "\"3\"", "1.9"}}, {"add", {}},
      {"sub", {"5", "7"}}, {"div", {"7", "2"}}, {"div", {"-7", "2"}}, {"div", {"1", "0"}},
      {"div", {"-9223372036854775808", "-1"}}, {"mod", {"7", "3"}}, {"mod", {"-7", "3"}}, {"mod", {"1", "0"}},
      {"mul", {"2", "3", "4"}}, {"mul", {"2"}}, {"max", {"1", "5", "3"}}, {"biggest", {"\"9\"", "5"}},
      {"min", {"4", "2", "3"}}, {"maxf", {"1.5", "2", "nil"}}, {"minf", {"1.5", "-2", "\"x\""}},
      {"ceil", {"1.2"}}, {"ceil", {"-1.2"}}, {"floor", {"1.8"}}, {"floor", {"\"x\""}},
      {"round", {"123.555555", "3"}}, {"round", {"123.5", "0"}}, {"round", {"123.4999", "0"}},
      {"round", {"2.5", "0", "0.6"}}, {"round", {"-2.5", "0"}}, {"round", {".f", "0"}},
      {"addf", {"1.1", "2.2"}}, {"addf", {}}, {"addf", {"0.1", "0.2", "0.3"}}, {"add1f", {"0.1"}},
      {"add1f", {"\"x\""}}, {"subf", {"1.0", "0.9"}}, {"subf", {"1"}}, {"subf", {"-1.5", "2", "\"0.25\""}},
      {"mulf", {"1.1", "1.1"}}, {"mulf", {"1e200", "1e200"}}, {"mulf", {"3", "0"}}, {"mulf", {"-2.5", "4.4"}},
      {"divf", {"1", "3"}}, {"divf", {"2", "3"}}, {"divf", {"-2", "3"}}, {"divf", {"1", "0"}},
      {"divf", {"10", "4", "2"}}, {"divf", {"1e-20", "3"}}, {"divf", {"123456789.123", "0.001"}},
      {"divf", {"5e-17", "1"}}, {"divf", {"1.5e-16", "1"}}, {"divf", {"-5e-17", "1"}},
      {"addf", {"1e308", "1e308"}}, {"mulf", {"5e-324", "0.5"}}, {"addf", {".big", "1"}},
      {"addf", {"0.1", ".f", "\"2\"", "true"}},
      // lists
      {"list", {"1", "\"a\"", "nil"}}, {"list", {}}, {"tuple", {"1"}},
      {"append", {".s", "\"d\""}}, {"push", {".e", "1"}}, {"mustAppend", {"1", "2"}}, {"append", {"nil", "2"}},
      {"prepend", {".s", "\"z\""}}, {"mustPrepend", {"\"x\"", "1"}},
      {"first", {".s"}}, {"first", {".e"}}, {"first", {"1"}}, {"first", {"nil"}}, {"mustFirst", {".m"}},
      {"last", {".s"}}, {"last", {".e"}}, {"mustLast", {"\"s\""}},
      {"rest", {".s"}}, {"rest", {".e"}}, {"mustRest", {"2"}}, {"initial", {".s"}}, {"initial", {".e"}},
      {"mustInitial", {"nil"}}, {"reverse", {".s"}}, {"reverse", {".e"}}, {"mustReverse", {"1"}},
      {"compact", {".l"}}, {"mustCompact", {"1"}}, {"uniq", {".s"}}, {"uniq", {".l"}}, {"mustUniq", {"true"}},
      {"without", {".s", "\"a\""}}, {"without", {".l", "nil", "1", "\"\""}}, {"mustWithout", {"1", "1"}},
      {"has", {"\"a\"", ".s"}}, {"has", {"\"q\"", ".s"}}, {"has", {"1", ".l"}}, {"has", {"1", "nil"}},
      {"has", {"1", "\"abc\""}}, {"mustHas", {"nil", ".l"}},
      {"slice", {".s", "1"}}, {"slice", {".s", "1", "3"}}, {"slice", {".s"}}, {"slice", {".e", "1"}},
      {"slice", {".s", "3", "1"}}, {"slice", {".s", "0", "9"}}, {"mustSlice", {"1", "1"}},
      {"slice", {".s", "\"1\"", "2.9"}},
      {"concat", {".s", ".nums"}}, {"concat", {}}, {"concat", {".e"}}, {"concat", {".s", "1"}},
      {"concat", {".s", "nil"}},
      {"chunk", {"2", ".s"}}, {"chunk", {"3", ".nums"}}, {"chunk", {"5", ".e"}}, {"chunk", {"0", ".s"}},
      {"chunk", {"-1", ".nums"}}, {"mustChunk", {"2", "1"}}, {"chunk", {"1", ".e"}},
      // maps
      {"dict", {"\"a\"", "1", "\"b\""}}, {"dict", {}}, {"dict", {"1", "2", "nil", "3"}},
      {"get", {".m", "\"a\""}}, {"get", {".m", "\"q\""}}, {"get", {".m", "\"z\""}},
      {"set", {".one", "\"x\"", "1"}}, {"unset", {".one", "\"k\""}}, {"unset", {".one", "\"q\""}},
      {"hasKey", {".m", "\"a\""}}, {"hasKey", {".m", "\"q\""}}, {"hasKey", {".m", "\"z\""}},
      {"pluck", {"\"a\"", ".m", ".one", ".m"}}, {"pluck", {"\"a\""}},
      {"keys", {".one"}}, {"keys", {".em"}}, {"keys", {}}, {"values", {".one"}}, {"values", {".em"}},
      {"pick", {".m", "\"a\"", "\"q\"", "\"z\""}}, {"omit", {".m", "\"b\"", "\"q\""}},
      {"dig", {"\"b\"", "\"c\"", "\"def\"", ".m"}}, {"dig", {"\"b\"", "\"q\"", "\"def\"", ".m"}},
      {"dig", {"\"a\"", "\"c\"", "\"def\"", ".m"}}, {"dig", {"\"b\"", "\"e\"", "\"f\"", "\"def\"", ".m"}},
      {"dig", {"\"x\"", ".m"}}, {"dig", {"\"a\"", "\"def\"", ".l"}}, {"dig", {"1", "\"def\"", ".m"}},
      {"dig", {"\"z\"", "\"y\"", "\"def\"", ".m"}}, {"dig", {"\"a\"", "\"def\"", "nil"}},
      {"deepCopy", {".m"}}, {"deepCopy", {".l"}}, {"deepCopy", {"nil"}}, {"mustDeepCopy", {".s"}},
      // regular expressions
      {"regexMatch", {"\"^a.c$\"", "\"abc\""}}, {"regexMatch", {"\"(\"", "\"abc\""}},
      {"mustRegexMatch", {"\"(\"", "\"abc\""}}, {"regexFindAll", {"\"a.\"", "\"abacad\"", "-1"}},
      {"regexFindAll", {"\"a.\"", "\"abacad\"", "2"}}, {"regexFindAll", {"\"x\"", "\"abc\"", "-1"}},
      {"regexFindAll", {"\"[\"", "\"abc\"", "-1"}}, {"mustRegexFindAll", {"\"[\"", "\"abc\"", "-1"}},
      {"regexFind", {"\"b+\"", "\"abbbc\""}}, {"regexFind", {"\"`(\"", "\"abbbc\""}},
      {"mustRegexFind", {"\"a{2,1}\"", "\"a\""}}, {"regexReplaceAll", {"\"a(x*)b\"", "\"-ab-axxb-\"", "\"${1}W\""}},
      {"mustRegexReplaceAll", {"\"*\"", "\"a\"", "\"b\""}}, {"regexReplaceAllLiteral", {"\"a(x*)b\"", "\"-ab-\"", "\"$1\""}},
      {"mustRegexReplaceAllLiteral", {"\"(\"", "\"a\"", "\"b\""}}, {"regexSplit", {"\"z+\"", "\"pizza\"", "-1"}},
      {"regexSplit", {"\"z+\"", "\"pizza\"", "0"}}, {"regexSplit", {"\"z+\"", "\"pizza\"", "1"}},
      {"mustRegexSplit", {"\"(\"", "\"pizza\"", "-1"}}, {"regexQuoteMeta", {"\"1.5+x\""}},
      // versions
      {"semverCompare", {"\"^1.2.0\"", "\"1.9.0\""}}, {"semverCompare", {"\"^1.2.0\"", "\"2.0.0\""}},
      {"semverCompare", {"\">=1.0.0-0\"", "\"1.0.0-rc.1\""}}, {"semverCompare", {"\"bogus\"", "\"1.0.0\""}},
      {"semverCompare", {"\"1.x\"", "\"bogus\""}}, {"semver", {"\"v1.2\""}}, {"semver", {"\"1.2.3-beta+b\""}},
      {"semver", {"\"x\""}}, {"typeOf", {"nil"}},
      // paths
      {"base", {"\"a/b/c.txt\""}}, {"base", {"\"/\""}}, {"base", {"\"\""}}, {"base", {"\"a/b/\""}},
      {"dir", {"\"a/b/c\""}}, {"dir", {"\"c\""}}, {"dir", {"\"/a\""}}, {"dir", {"\"\""}},
      {"clean", {"\"a//b/./c/../d/\""}}, {"clean", {"\"/../a\""}}, {"clean", {"\"../../a/..\""}},
      {"clean", {"\"\""}}, {"clean", {"\"./\""}}, {"clean", {"\"a/../..\""}}, {"clean", {"\"/a/b/../../..\""}},
      {"ext", {"\"a/b.tar.gz\""}}, {"ext", {"\"a.b/c\""}}, {"ext", {"\"x.\""}}, {"isAbs", {"\"/a\""}},
      {"isAbs", {"\"a\""}}, {"osBase", {"\"a/b\""}}, {"osDir", {"\"a/b\""}}, {"osClean", {"\"a//b\""}},
      {"osExt", {"\"a.go\""}}, {"osIsAbs", {"\"/\""}},
      // durations
      {"duration", {"\"95\""}}, {"duration", {"\"3700\""}}, {"duration", {"\"0\""}}, {"duration", {"95"}},
      {"duration", {"\"-61\""}}, {"duration", {"\"x\""}}, {"duration", {"\"9223372036854775807\""}},
      {"durationRound", {"\"2h10m\""}}, {"durationRound", {"\"-25h\""}}, {"durationRound", {"\"400d\""}},
      {"durationRound", {"\"9000h\""}}, {"durationRound", {"\"1.5s\""}}, {"durationRound", {"\"61s\""}},
      {"durationRound", {"\"1h0m1.5s\""}}, {"durationRound", {"\"800ms\""}}, {"durationRound", {"\"x\""}},
      {"durationRound", {"3"}}, {"durationRound", {"\".5m\""}}, {"durationRound", {"\"1µs\""}},
  };
  return out;
}

// Whole templates: pipelines into the library, results used by the engine (methods of versions,
// ranges over lists, maps changed in place and printed).
const std::vector<std::string> kTemplates = {
    "{{ \"a\" | upper | repeat 2 }}",
    "{{ .l | toJson }}",
    "{{ .m | toPrettyJson }}",
    "{{ (semver \"1.2.3-rc.1+b\").Major }}.{{ (semver \"v1.2\").Minor }}.{{ (semver \"1.2.3\").Patch }}",
    "{{ $v := semver \"1.2.3-rc.1+b\" }}{{ $v.Prerelease }} {{ $v.Metadata }} {{ $v.Original }} {{ $v }}",
    "{{ (semver \"1.2.3\").Compare (semver \"1.3.0\") }} {{ (semver \"1.2.3\").LessThan (semver \"1.3.0\") }}",
    "{{ (semver \"1.2.3\").Nope }}",
    "{{ if semverCompare \"^1\" \"1.5.0\" }}yes{{ else }}no{{ end }}",
    "{{ semverCompare \">= 1.x\" .str }}",
    "{{ .missing | default \"d\" }} {{ default \"d\" .missing }} {{ .str | default \"d\" }}",
    "{{ dict \"a\" 1 \"b\" (list 1 2) | toJson }}",
    "{{ $d := dict }}{{ $_ := set $d \"k\" 1 }}{{ $_ := set $d \"j\" 2 }}{{ $d }} {{ unset $d \"k\" }} {{ $d }}",
    "{{ $m := .one }}{{ $_ := set $m \"x\" 1 }}{{ .one }}",
    "{{ list 1 2 3 | last }} {{ list 1 2 3 | first }} {{ list | first }}",
    "{{ range $i, $e := until 3 }}{{ $i }}{{ $e }};{{ end }}",
    "{{ range .s | uniq | sortAlpha }}{{ . }}{{ end }}",
    "{{ range $k, $v := .m }}{{ $k }}={{ $v | toJson }};{{ end }}",
    "{{ fail \"stop here\" }}",
    "{{ add 1 2 | mul 3 | sub 1 }}",
    "{{ .f | int }} {{ .f | float64 }} {{ .nums | toStrings | join \",\" }}",
    "{{ \"hello\" | b64enc | b64dec }}",
    "{{ regexReplaceAll \"[aeiou]\" \"template\" \"_\" }} {{ regexFindAll \"a\" \"banana\" -1 | len }}",
    "{{ typeOf (list) }} {{ typeOf (dict) }} {{ typeOf (until 2) }} {{ typeOf (splitList \",\" \"a\") }} {{ typeOf (semver \"1.0.0\") }}",
    "{{ kindOf (semver \"1.0.0\") }} {{ kindOf (split \",\" \"a\") }} {{ typeOf (split \",\" \"a,b\") }}",
    "{{ (split \"$\" \"a$b\")._1 }}",
    "{{ $x := list 1 2 }}{{ $y := append $x 3 }}{{ $x }} {{ $y }} {{ concat $x $y (list) }}",
    "{{ get .m \"b\" | toJson }} {{ hasKey .m \"a\" }} {{ dig \"b\" \"e\" \"f\" 0 .m }}",
    "{{ indent 2 \"a\\nb\" }}|{{ nindent 2 \"a\" }}",
    "{{ ternary \"y\" \"n\" (empty .e) }} {{ coalesce .n .e .str }}",
    "{{ tuple 1 \"a\" | toJson }} {{ chunk 2 (list 1 2 3) }}",
    "{{ deepCopy .m | toJson }} {{ deepEqual (deepCopy .m) .m }}",
    "{{ mustToJson .n }} {{ fromJson \"[1,2]\" | first }} {{ (fromJson \"{\\\"a\\\":1}\").a }}",
    "{{ round 3.14159 2 }} {{ ceil 1.1 }} {{ floor \"-1.5\" }} {{ max 1 .f 3 }} {{ minf 1 .f 3 }}",
    "{{ seq 5 }} {{ seq 1 2 10 }} {{ untilStep 1 10 4 }}",
    "{{ atoi \"42\" | add1 }} {{ int64 \"0x10\" }} {{ toDecimal \"0755\" }}",
    "{{ duration 3661 }} {{ durationRound \"49h\" }}",
    "{{ base .str }} {{ dir \"/a/b\" }} {{ ext \"x.tar.gz\" }} {{ clean \"a/../b/./c\" }}",
    "{{ abbrev 5 \"hello world\" }} {{ trunc 3 \"hello\" }} {{ wrap 4 \"ab cd ef\" }}",
    "{{ quote \"a\" 1 .n }} {{ squote .str }} {{ cat \"a\" .n \"b\" }}",
    "{{ without (list 1 2 3 2) 2 }} {{ has 2 (list 1 2) }} {{ slice (list 1 2 3) 1 }} {{ rest (list 1 2) }}",
    "{{ pluck \"k\" .one .one | toJson }} {{ pick .m \"a\" | toJson }} {{ omit .m \"b\" \"z\" | toJson }}",
    "{{ regexSplit \"-\" \"a-b-c\" 2 }} {{ mustRegexFind \"(\" \"x\" }}",
    "{{ mustFirst 1 }}",
    "{{ repeat \"x\" 2 }}",
    "{{ trunc \"x\" \"y\" }}",
    "{{ upper }}",
    "{{ urlParse \"https://user:pa%20ss@example.com:8080/a/b%2Fc?x=1&y=2#frag%21\" | toJson }}",
    "{{ urlParse \"http://[::1]:80/p\" | toJson }}",
    "{{ urlParse \"http://[fe80::1%25en0]/\" | toJson }}",
    "{{ urlParse \"mailto:joe@example.com\" | toJson }}",
    "{{ urlParse \"/relative/path?q\" | toJson }}",
    "{{ urlParse \"relative/path\" | toJson }}",
    "{{ urlParse \"a:b\" | toJson }}",
    "{{ urlParse \":nope\" | toJson }}",
    "{{ urlParse \"1http://x\" | toJson }}",
    "{{ urlParse \"http://x:port/\" | toJson }}",
    "{{ urlParse \"http://a b/\" | toJson }}",
    "{{ urlParse \"http://x/%zz\" | toJson }}",
    "{{ urlParse \"http://x/#%zz\" | toJson }}",
    "{{ urlParse \"http://x/?\" | toJson }}",
    "{{ urlParse \"*\" | toJson }}",
    "{{ urlParse \"\" | toJson }}",
    "{{ urlParse \"HTTP://Example.COM/Ü\" | toJson }}",
    "{{ urlParse \"http://us er@x/\" | toJson }}",
    "{{ urlParse \"http://u%41@x/\" | toJson }}",
    "{{ urlParse \"//host/p\" | toJson }}",
    "{{ urlParse \"///p\" | toJson }}",
    "{{ urlParse \"http://x/a b\" | toJson }}",
    "{{ urlParse \"http://[::1/\" | toJson }}",
    "{{ urlParse \"http://x\x01/\" | toJson }}",
    "{{ urlParse \"file:///etc/hosts\" | toJson }}",
    "{{ urlParse \"http://%41/\" | toJson }}",
    "{{ urlParse \"http://x/p;q\" | toJson }}",
    "{{ urlParse \"ftp://a@b@c/\" | toJson }}",
    "{{ urlJoin (dict \"scheme\" \"https\" \"host\" \"a.b\" \"path\" \"/x y\" \"query\" \"q=1\" \"fragment\" \"f g\") }}",
    "{{ urlJoin (dict \"scheme\" \"mailto\" \"opaque\" \"joe@x\") }}",
    "{{ urlJoin (dict \"path\" \"a:b/c\") }}",
    "{{ urlJoin (dict \"host\" \"h\" \"path\" \"p\") }}",
    "{{ urlJoin (dict \"userinfo\" \"u:p w\" \"host\" \"h\") }}",
    "{{ urlJoin (dict \"userinfo\" \"u:p\" \"host\" \"h\") }}",
    "{{ urlJoin (dict \"scheme\" 1) }}",
    "{{ urlJoin (dict \"host\" nil) }}",
    "{{ urlJoin (dict) }}",
    "{{ urlJoin .url }}",
    "{{ urlJoin (dict \"path\" \"*\") }}",
    "{{ urlJoin (dict \"scheme\" \"s\" \"fragment\" \"!x(y)\") }}",
    "{{ urlJoin (urlParse \"https://u:p@h.example:9/a%20b?c=d#e\") }}",
    // merging: in place into the first map, items of the others filling what is missing or empty
    "{{ $d := dict \"a\" 1 \"e\" \"\" \"l\" (list 1) \"m\" (dict \"x\" 1) \"s\" \"v\" \"n\" nil }}"
    "{{ $s := dict \"a\" 2 \"e\" \"filled\" \"l\" (list 2 3) \"m\" (dict \"x\" 2 \"y\" 3) \"s\" (dict \"z\" 1)"
    " \"n\" (list 9) \"new\" 0 \"z\" \"\" }}"
    "{{ $r := merge $d $s }}{{ $d | toJson }} {{ $r | toJson }} {{ $s | toJson }}",
    "{{ $d := dict \"a\" 1 \"e\" \"\" \"l\" (list 1) \"m\" (dict \"x\" 1) \"s\" \"v\" \"n\" nil \"k\" 5 }}"
    "{{ $s := dict \"a\" 2 \"e\" \"filled\" \"l\" (list 2 3) \"m\" (dict \"x\" 2 \"y\" 3) \"s\" (dict \"z\" 1)"
    " \"n\" (list 9) \"new\" 0 \"k\" nil \"a2\" \"\" }}"
    "{{ $r := mergeOverwrite $d $s (dict \"a\" \"\") }}{{ $d | toJson }} {{ $r | toJson }}",
    "{{ merge .m .one | toJson }} {{ .m | toJson }}",
    "{{ mergeOverwrite .one .m | toJson }} {{ mustMerge (dict) .m | toJson }}",
    "{{ merge .n .one | toJson }} {{ merge .n .n | toJson }} {{ mustMergeOverwrite .one | toJson }}",
    "{{ $x := dict \"m\" (dict \"a\" (dict \"b\" 1)) }}{{ $_ := merge $x (dict \"m\" (dict \"a\" (dict \"c\" 2) \"d\" 3)) }}{{ $x | toJson }}",
    "{{ $x := dict \"m\" (dict) \"e\" (list) }}{{ $_ := merge $x (dict \"m\" (dict \"a\" 1) \"e\" (list 1)) }}{{ $x | toJson }}",
};

TEST(LibraryOracleTest, AgreesWithSprig) {
  std::vector<LibOracleCase> cases = corpus();
  std::string flat;
  for (char ch : kData) flat += ch == '\n' ? ' ' : ch;
  std::vector<std::string> texts;
  for (const LibOracleCase& c : cases) texts.push_back(templateOf(c));
  texts.insert(texts.end(), kTemplates.begin(), kTemplates.end());
  std::string input;
  for (const std::string& text : texts) {
    input += "{\"sprig\":true,\"template\":";
    json::AppendString(input, text, false);
    input += ",\"data\":" + flat + "}\n";
  }
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/template -batch", input);
  ASSERT_TRUE(out.has_value()) << "the Go oracle did not run";
  std::vector<std::string> answers = testsupport::Lines(*out);
  ASSERT_EQ(answers.size(), texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    Result<testjson::Object> a = testjson::ParseObject(answers[i]);
    ASSERT_TRUE(a) << answers[i];
    // A fresh document for each case: set and unset change the maps they are given, as in Go.
    Result<Value> data = testjson::Parse(flat);
    ASSERT_TRUE(data);
    LibOracleAnswer got = ours(texts[i], *data);
    EXPECT_EQ(got.error, a->Text("error")) << texts[i];
    EXPECT_EQ(got.output, a->Text("output")) << texts[i];
  }
}

}  // namespace
}  // namespace vorlane::tmpl
