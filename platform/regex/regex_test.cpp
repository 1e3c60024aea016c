#include "platform/regex/regex.h"

#include <gtest/gtest.h>

#include "platform/testsupport/peer.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"

namespace vorlane::regex {
namespace {

struct Query {
  std::string op, pattern, text, extra;
};

std::string ours(const Query& q) {
  if (q.op == "QuoteMeta") return Sprintf("%q", QuoteMeta(q.pattern));
  auto re = Regexp::Compile(q.pattern);
  if (!re) return "error: " + re.error().Text();
  int n = 0;
  if (auto v = strconv::Atoi(q.extra)) n = *v;
  if (q.op == "MatchString") return Sprint(re->MatchString(q.text));
  if (q.op == "FindString") return Sprintf("%q", re->FindString(q.text));
  if (q.op == "FindStringIndex") return Sprint(re->FindStringIndex(q.text));
  if (q.op == "FindStringSubmatch") return Sprintf("%q", re->FindStringSubmatch(q.text));
  if (q.op == "FindAllString") return Sprintf("%q", re->FindAllString(q.text, n));
  if (q.op == "FindAllStringSubmatch") return Sprintf("%q", re->FindAllStringSubmatch(q.text, n));
  if (q.op == "ReplaceAllString") return Sprintf("%q", re->ReplaceAllString(q.text, q.extra));
  if (q.op == "ReplaceAllLiteralString") return Sprintf("%q", re->ReplaceAllLiteralString(q.text, q.extra));
  if (q.op == "Split") return Sprintf("%q", re->Split(q.text, n));
  return "unknown op " + q.op;
}

std::vector<Query> corpus() {
  std::vector<Query> out;
  // Patterns that match empty text, non-empty text or both, anchors, word boundaries, groups that
  // take no part, named groups, case folding, multi-line mode and multi-byte text.
  const std::vector<std::string> patterns = {
      "a*", "a+", "x*", "", "b", "^", "$", "^a", "a$", "(?m)^\\w+$", "\\b", "\\bfo\\w*", "(a)|(b)",
      "(?P<first>\\w+)\\s(?P<last>\\w+)", "(?i)hello", "[[:digit:]]+", "\\d{2,3}", "é+", ".", "(a*)(b*)",
      "(x)?y", "\\pL+", "[^a]", "a|ab", "(?s).+", "\\s+",
  };
  const std::vector<std::string> texts = {
      "", "a", "baaac", "abab", "foo food fool", "Hello hELLo", "12 345 6789", "éé e ééé", "line1\nline2\n",
      "John Smith", "xy y", "a\xffz",
  };
  for (const auto& p : patterns) {
    for (const auto& t : texts) {
      for (const char* op : {"MatchString", "FindString", "FindStringIndex", "FindStringSubmatch"}) {
        out.push_back({op, p, t, ""});
      }
      for (const char* n : {"-1", "0", "1", "2"}) {
        out.push_back({"FindAllString", p, t, n});
        out.push_back({"FindAllStringSubmatch", p, t, n});
        out.push_back({"Split", p, t, n});
      }
      for (const char* repl : {"<$0>", "[$1|${2}]", "$first.$last$$", "${1}x$1x", "$", "${", "${first", "-"}) {
        out.push_back({"ReplaceAllString", p, t, repl});
        out.push_back({"ReplaceAllLiteralString", p, t, repl});
      }
    }
  }
  // Compile errors, each in Go's words.
  for (const char* bad : {"(a", "a)", "[a", "a**", "*", "\\", "x{1001}", "\\q", "(?P<>a)", "[z-a]",
                          "(?<", "[[:foo:]]", "a{2,1}", "\xff", "(?i"}) {
    out.push_back({"MatchString", bad, "a", ""});
  }
  for (const char* meta : {"", "a.b", "\\.+*?()|[]{}^$", "plain", "é$"}) out.push_back({"QuoteMeta", meta, "", ""});
  return out;
}

// Known departures from Go: none in this corpus.
TEST(RegexOracleTest, AgreesWithGosRegexp) {
  std::vector<Query> cases = corpus();
  std::string input;
  for (const Query& q : cases) {
    input += q.op + "\t" + strconv::Quote(q.pattern) + "\t" + strconv::Quote(q.text) + "\t" +
             strconv::Quote(q.extra) + "\n";
  }
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/regexp", input);
  ASSERT_TRUE(out.has_value()) << "the Go oracle did not run";
  std::vector<std::string> want = testsupport::Lines(*out);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const Query& q = cases[i];
    EXPECT_EQ(ours(q), want[i]) << q.op << " " << strconv::Quote(q.pattern) << " " << strconv::Quote(q.text)
                                << " " << strconv::Quote(q.extra);
  }
}

TEST(RegexTest, CompileErrorIsASyntaxErrorWithGosParts) {
  auto re = Regexp::Compile("(a");
  ASSERT_FALSE(re);
  const SyntaxError* se = As<SyntaxError>(re.error());
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->Code, "missing closing )");
  EXPECT_EQ(se->Expr, "(a");
  EXPECT_FALSE(MatchString("[", "x"));
  EXPECT_TRUE(*MatchString("b+", "abbc"));
}

TEST(RegexTest, TextWithoutStorageMatchesLikeEmptyText) {
  auto re = Regexp::Compile("()");
  ASSERT_TRUE(re);
  std::string_view none;
  EXPECT_EQ(re->FindStringSubmatch(none), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(Regexp::Available());
}

}  // namespace
}  // namespace vorlane::regex
