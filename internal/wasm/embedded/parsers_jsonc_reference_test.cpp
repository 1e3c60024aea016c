// The jsonc parser: the json parser's tree on every JSON file of the shared suites, and npm's
// jsonc-parser 3 (trailing commas allowed) on a table of comment and comma cases and on generated
// documents with comments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "internal/wasm/embedded/parsers_test.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::wasm::embedded {
namespace {

namespace fs = std::filesystem;
using testing::halts;
using testing::referenceLineStart;
using testing::runParser;

TEST(EmbeddedJSONCParserReference, TheJSONParsersTreeOnEveryFileOfTheSuites) {
  std::error_code ec;
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(VORLANE_TESTDATA_DIR, ec)) {
    if (e.path().extension() != ".json") continue;
    auto b = os::ReadFile(e.path().string());
    ASSERT_TRUE(b.has_value());
    const std::string input(b->begin(), b->end());
    auto json = runParser("json", "json", input);
    auto jsonc = runParser("jsonc", "jsonc", input);
    ASSERT_TRUE(json.has_value() && jsonc.has_value()) << e.path();
    // What JSON refuses jsonc may read (a comment, a trailing comma); what JSON reads is the same.
    if (halts(*json) > 0) continue;
    ++compared;
    EXPECT_EQ(jsonc->Tree.Text, json->Tree.Text) << e.path();
    EXPECT_EQ(halts(*jsonc), 0) << e.path();
  }
  EXPECT_GT(compared, 300);
}

// One verdict a line: "same", "both refuse", or what differs.
constexpr std::string_view kNodeReference = R"js(
const { parse } = require(process.argv[2] + "/node_modules/jsonc-parser");
const lines = require("fs").readFileSync(0, "utf8").split("\n").filter((l) => l.length > 0);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
for (const line of lines) {
  const c = JSON.parse(line);
  const text = Buffer.from(c.input, "base64").toString("utf8");
  const errors = [];
  const want = parse(text, errors, { allowTrailingComma: true, disallowComments: false, allowEmptyContent: false });
  const ok = errors.length === 0;
  if (c.tree === null) {
    console.log(ok ? "the guest refuses what jsonc-parser reads" : "both refuse");
  } else if (!ok) {
    console.log("jsonc-parser refuses what the guest reads");
  } else {
    console.log(same(want, JSON.parse(c.tree)) ? "same" : "differs: " + c.tree.slice(0, 200));
  }
}
)js";

struct jsoncCase {
  std::string name;
  std::string input;
};

std::vector<jsoncCase> jsoncCases() {
  std::vector<jsoncCase> cases = {
      {"line comment", "// c\n{\"a\": 1}"},
      {"block comment", "/* c */ [1, /* d */ 2]"},
      {"comment between key and colon", "{\"a\" /* k */ : // v\n 1}"},
      {"comment at the end", "[1] // end"},
      {"comment without a line end", "1 //"},
      {"trailing comma in array", "[1, 2,]"},
      {"trailing comma in object", "{\"a\": 1,}"},
      {"trailing comma then comment", "[1, /* c */ ]"},
      {"nested trailing commas", "{\"a\": [[1,],{},],}"},
      {"comment in string", "[\"/* no */\", \"// no\"]"},
      {"leading comma", "[,]"},
      {"double comma", "[1,,]"},
      {"empty object comma", "{,}"},
      {"comma after top value", "[1],"},
      {"unterminated block", "[1] /* open"},
      {"star slash alone", "[1] */"},
      {"hash comment", "# c\n1"},
      {"single slash", "[1 / 2]"},
      {"empty", ""},
      {"only comments", "// a\n/* b */"},
      {"unclosed", "[1, /* c */"},
      {"block comment spanning lines", "{\n/* a\n b */\"x\": true\n}"},
  };
  // Generated documents: values of every kind with comments and commas in every place they may stand.
  const std::vector<std::string> values = {"1", "-2.5e3", "\"s\"", "true", "null", "[]", "{}", "[0,]", "{\"k\":\"v\",}"};
  const std::vector<std::string> gaps = {"", " ", "/**/", " // x\n", "\n/* y\n */\n"};
  for (size_t i = 0; i < 40; ++i) {
    std::string doc = gaps[i % gaps.size()] + "{";
    for (size_t j = 0; j <= i % 6; ++j) {
      if (j > 0) doc += "," + gaps[(i + j) % gaps.size()];
      doc += Sprintf("\"m%d\"%s:%s%s", j, gaps[(i * 3 + j) % gaps.size()], gaps[(i + 2 * j) % gaps.size()],
                     values[(i + j) % values.size()]);
    }
    if (i % 2 == 0) doc += ",";
    doc += gaps[(i + 1) % gaps.size()] + "}" + gaps[(i + 4) % gaps.size()];
    cases.push_back({Sprintf("generated %d", i), doc});
  }
  return cases;
}

// Verdicts that depart from jsonc-parser's by design, with the reason.
const std::map<std::string, std::string>& nodeDepartures() {
  static const std::map<std::string, std::string> d = {};
  return d;
}

TEST(EmbeddedJSONCParserReference, NpmsJSONCParserOnCommentAndCommaCases) {
  const std::string node = fs::absolute(std::string(VORLANE_SOURCE_DIR) + "/.node").string();
  VORLANE_REQUIRE_PEER(std::system(("test -d " + node + "/node_modules/jsonc-parser && command -v node >/dev/null").c_str()) == 0,
                       "jsonc-parser", testsupport::FromNpm("jsonc-parser"));
  const std::vector<jsoncCase> cases = jsoncCases();
  std::string lines;
  for (const jsoncCase& c : cases) {
    auto out = runParser("jsonc", "jsonc", c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().Text();
    std::string line = referenceLineStart(c.input, *out);
    lines += line + "}\n";
  }
  const std::string script = os::TempDir() + "/vorlane-jsonc-reference.js";
  ASSERT_FALSE(os::WriteFile(script, kNodeReference, 0644));
  auto verdicts = testsupport::RunWithInput("node " + script + " " + node, lines);
  ASSERT_TRUE(verdicts.has_value()) << "node did not run";
  const std::vector<std::string> got = testsupport::Lines(*verdicts);
  ASSERT_EQ(got.size(), cases.size()) << *verdicts;
  const testing::verdictTally t = testing::tallyVerdicts(cases, got, nodeDepartures());
  EXPECT_GT(t.same, 40);
  EXPECT_GT(t.refused, 8);
  EXPECT_TRUE(t.failures.empty()) << strings::Join(t.failures, "\n");
}

}  // namespace
}  // namespace vorlane::wasm::embedded
