// The json parser against Python's json module, on every JSON file of the shared suites and on
// generated edge cases: the same values where Python reads the input, a halt where it refuses it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "internal/wasm/embedded/parsers_test.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"

namespace vorlane::wasm::embedded {
namespace {

namespace fs = std::filesystem;
using testing::halts;
using testing::referenceLineStart;
using testing::runParser;

// Python's reading of each input and of the guest's tree: objects as their pairs in order (a key
// twice refused), NaN and the infinities refused, the bytes strict UTF-8. One verdict a line:
// "same", "differ", "both refuse", "python refuses" or "guest refuses".
constexpr std::string_view kPythonReference = R"py(
import base64, json, sys

# Deep enough for the guest's own bound of 10000 levels, so nesting is compared, not the limit.
sys.setrecursionlimit(12000)

def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key")
    return items

def refuse(name):
    raise ValueError("refused constant " + name)

def load(text):
    return json.loads(text, object_pairs_hook=pairs, parse_constant=refuse)

for line in sys.stdin:
    case = json.loads(line)
    try:
        want = load(base64.b64decode(case["input"]).decode("utf-8"))
        ok = True
    except (ValueError, UnicodeDecodeError, RecursionError):
        ok = False
    tree = case["tree"]
    if tree is None:
        print("both refuse" if not ok else "guest refuses")
    elif not ok:
        print("python refuses")
    else:
        print("same" if load(tree) == want else "differ")
)py";

struct jsonCase {
  std::string name;
  std::string input;
};

std::vector<jsonCase> generatedJSON() {
  return {
      {"escapes", R"(["\u00e9\ud83d\ude00\b\f\n\r\t\"\\\/", "\u0000", "\u001f", "\u2028", "<&>"])"},
      {"raw characters", "[\"é😀\xe2\x80\xa8\x7f\"]"},
      {"numbers", "[0, -0, 1.0, -1.5e-10, 1E400, -1e-400, 12345678901234567890123, 0.000001, 1e21, 1E+2]"},
      {"nested", "{\"a\": {\"b\": [[], {}, [null, true, false]]}, \"\": \"\"}"},
      {"spaces", " \t\r\n [ 1 , 2 ] \n"},
      {"duplicate", "{\"a\": 1, \"a\": 1}"},
      {"duplicate nested", "[{\"x\": {\"k\": 1, \"k\": 2}}]"},
      {"same key in two objects", "[{\"k\": 1}, {\"k\": 2}]"},
      {"escaped duplicate", "{\"a\": 1, \"\\u0061\": 2}"},
      {"nan", "[NaN]"},
      {"infinity", "[-Infinity]"},
      {"trailing comma", "[1, 2,]"},
      {"trailing comma in object", "{\"a\": 1,}"},
      {"leading zero", "012"},
      {"plus", "+1"},
      {"bare dot", "[.5]"},
      {"hex", "0x10"},
      {"bare word", "nul"},
      {"single quotes", "'a'"},
      {"tab in string", "\"a\tb\""},
      {"line feed in string", "\"a\nb\""},
      {"lone surrogate", "\"\\ud800x\""},
      {"bad escape", "\"\\x41\""},
      {"short unicode escape", "\"\\u12\""},
      {"invalid utf-8", "\"\xff\xfe\""},
      {"overlong utf-8", "\"\xc0\x80\""},
      {"cut utf-8", "\"\xe2\x82\""},
      {"encoded surrogate", "\"\xed\xa0\x80\""},
      {"invalid utf-8 outside strings", "[1]\xff"},
      {"bom", "\xef\xbb\xbf{}"},
      {"two values", "1 2"},
      {"empty", ""},
      {"only space", "  "},
      {"unclosed", "{\"a\": [1, 2"},
      {"unclosed string", "\"abc"},
      {"comment", "/* c */ 1"},
      {"deep", std::string(5000, '[') + std::string(5000, ']')},
      {"deep objects", [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += "{\"a\":";
         return s + "1" + std::string(3000, '}');
       }()},
      {"too deep", std::string(20000, '[') + std::string(20000, ']')},
  };
}

// Verdicts that depart from Python's by design, with the reason.
const std::map<std::string, std::string>& pythonDepartures() {
  static const std::map<std::string, std::string> d = {
      // Python keeps a lone surrogate escape as that code point, which no UTF-8 text can hold;
      // the reader, as Go's, reads it as U+FFFD.
      {"lone surrogate", "the tree holds U+FFFD"},
  };
  return d;
}

TEST(EmbeddedJSONParserReference, PythonsJSONOnTheSuitesFilesAndGeneratedCases) {
  std::vector<jsonCase> cases = generatedJSON();
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(VORLANE_TESTDATA_DIR, ec)) {
    if (e.path().extension() != ".json") continue;
    auto b = os::ReadFile(e.path().string());
    ASSERT_TRUE(b.has_value());
    cases.push_back({e.path().string(), std::string(b->begin(), b->end())});
  }
  ASSERT_GT(cases.size(), 400u);
  std::string lines;
  for (const jsonCase& c : cases) {
    auto out = runParser("json", "json", c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().Text();
    std::string line = referenceLineStart(c.input, *out);
    lines += line + "}\n";
  }
  const std::string script = os::TempDir() + "/vorlane-json-reference.py";
  ASSERT_FALSE(os::WriteFile(script, kPythonReference, 0644));
  auto verdicts = testsupport::RunWithInput("/usr/bin/python3 " + script, lines);
  ASSERT_TRUE(verdicts.has_value()) << "python3 did not run";
  const std::vector<std::string> got = testsupport::Lines(*verdicts);
  ASSERT_EQ(got.size(), cases.size()) << *verdicts;
  const testing::verdictTally t = testing::tallyVerdicts(cases, got, pythonDepartures());
  EXPECT_GT(t.same, 300);
  EXPECT_GT(t.refused, 20);
  EXPECT_TRUE(t.failures.empty()) << strings::Join(t.failures, "\n");
}

}  // namespace
}  // namespace vorlane::wasm::embedded
