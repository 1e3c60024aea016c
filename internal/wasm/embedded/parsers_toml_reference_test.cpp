// The toml parser against the toml-test suite that BurntSushi's toml package carries (every valid
// case its expected JSON, every invalid case a halt) and against Python's tomllib on the valid
// cases and on generated documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "internal/wasm/embedded/parsers_test.h"
#include "platform/base/strings.h"
#include "platform/json/writer.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::wasm::embedded {
namespace {

namespace fs = std::filesystem;
using testing::halts;
using testing::referenceLineStart;
using testing::runParser;

constexpr std::string_view kSuite = "/usr/share/gocode/src/github.com/BurntSushi/toml/internal/toml-test/tests";

// Each line: the input, the guest's tree (null for a halt) and the suite's tagged JSON (null when
// there is none). One verdict a line: "same", or what differs.
constexpr std::string_view kTomlPythonReference = R"py(
import base64, datetime, json, math, re, sys, tomllib

def tagged(v):
    if isinstance(v, dict):
        if set(v.keys()) == {"type", "value"} and isinstance(v["value"], str):
            t, s = v["type"], v["value"]
            if t == "integer":
                return int(s)
            if t == "float":
                return ("float", s)
            if t == "bool":
                return s == "true"
            if t.startswith("date") or t.startswith("time"):
                return ("datetime", s)
            return s
        return {k: tagged(x) for k, x in v.items()}
    if isinstance(v, list):
        return [tagged(x) for x in v]
    return v

def floats(a, b):
    # a: ("float", suite text); b: the guest's value
    s = a[1]
    if s in ("inf", "+inf", "-inf", "nan", "+nan", "-nan"):
        return b == ("nan" if "nan" in s else ("-inf" if s.startswith("-") else "inf"))
    return isinstance(b, (int, float)) and not isinstance(b, bool) and float(b) == float(s)

# The suite pads some fractions of seconds with zeros ("56.6000"); the tree keeps the digits as
# written, so the texts are compared without trailing fraction zeros.
def fraction(s):
    return re.sub(r"(\.\d*?)0+(?=$|[Z+-])", r"\1", s)

def same_suite(a, b):
    if isinstance(a, tuple) and a[0] == "datetime":
        return isinstance(b, str) and fraction(a[1]) == fraction(b)
    if isinstance(a, tuple):
        return floats(a, b)
    if isinstance(a, dict):
        return isinstance(b, dict) and sorted(a.keys()) == sorted(b.keys()) and all(same_suite(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same_suite(x, y) for x, y in zip(a, b))
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    return a == b and type(a) == type(b)

def as_time(s):
    if "T" not in s and ":" in s:
        return datetime.time.fromisoformat(s)
    if "T" not in s:
        return datetime.date.fromisoformat(s)
    return datetime.datetime.fromisoformat(s.replace("Z", "+00:00"))

def same_tomllib(a, b):
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a.keys()) == list(b.keys()) and all(same_tomllib(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same_tomllib(x, y) for x, y in zip(a, b))
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if isinstance(a, float):
        if math.isnan(a):
            return b == "nan"
        if math.isinf(a):
            return b == ("inf" if a > 0 else "-inf")
        return isinstance(b, (int, float)) and float(b) == a
    if isinstance(a, (datetime.datetime, datetime.date, datetime.time)):
        try:
            return isinstance(b, str) and as_time(b) == a
        except ValueError:
            return False
    return a == b and type(a) == type(b)

for line in sys.stdin:
    case = json.loads(line)
    text = base64.b64decode(case["input"]).decode("utf-8")
    tree = case["tree"]
    try:
        want = tomllib.loads(text)
    except tomllib.TOMLDecodeError:
        want = None
    if tree is None:
        if case["suite"] is not None:
            print("the guest refuses a valid case")
        else:
            print("same" if want is None else "the guest refuses what tomllib reads")
        continue
    got = json.loads(tree)
    if want is None:
        print("tomllib refuses what the guest reads")
    elif not same_tomllib(want, got):
        print("differs from tomllib: " + json.dumps(got)[:300])
    elif case["suite"] is not None and not same_suite(tagged(json.loads(case["suite"])), got):
        print("differs from the suite: " + json.dumps(got)[:300])
    else:
        print("same")
)py";

struct tomlCase {
  std::string name;
  std::string input;
  std::string suite;  // the suite's tagged JSON; empty for generated documents
};

std::vector<tomlCase> generatedTOML() {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += Sprintf("[[items]]\nid = %d\nname = \"item %d\"\ntags = [\"a\", 'b']\n", i, i);
  return {
      {"nested headers out of order", "[a.b.c]\nx = 1\n[a]\ny = 2\n[a.b]\nz = 3\n", ""},
      {"dotted keys", "a.b.c = 1\na.b.d = 2\n\"q.k\".x = 3\n", ""},
      {"integers", "a = +99\nb = -0\nc = 0xDEAD_beef\nd = 0o755\ne = 0b1101\nf = 1_000_000\ng = -9223372036854775808\n", ""},
      {"floats", "a = +1.5\nb = -0.0\nc = 6.626e-34\nd = 1e1_0\ne = 9_224_617.445_991_228_313\nf = inf\ng = -nan\n", ""},
      {"strings", "a = \"\\u00e9\\U0001F600\\t\"\nb = '''\nx\\y'''\nc = \"\"\"\\\n   folded \\\n  line\"\"\"\nd = \"\"\"q\"\"\"\"\n", ""},
      {"date-times", "a = 1979-05-27 07:32:00.999999-07:00\nb = 1979-05-27t07:32:00z\nc = 1979-05-27\nd = 00:32:00.5\n", ""},
      {"inline tables", "p = { x = 1, y.z = [1, {a = 2}] }\n", ""},
      {"array of tables with sub-tables", "[[f]]\n[f.p]\nc = 1\n[[f.v]]\nn = 2\n[[f]]\nn = 3\n", ""},
      {"crlf", "a = 1\r\n[t]\r\nb = '''x\r\ny'''\r\n", ""},
      {"arrays across lines", "a = [\n  1, # one\n  2,\n]\n", ""},
      {"many tables", big, ""},
  };
}

// Invalid cases of the suite the parser reads, each with the reason.
const std::set<std::string>& invalidDepartures() {
  static const std::set<std::string> d = {};
  return d;
}

// Valid cases of the suite the parser refuses, each with the reason.
const std::set<std::string>& validDepartures() {
  static const std::set<std::string> d = {
      // "\e" is an escape of TOML 1.1, which 1.0.0 does not have (tomllib refuses it too).
      "valid/string/escape-esc.toml",
  };
  return d;
}

TEST(EmbeddedTOMLParserReference, TheTOMLTestSuiteAndTomllib) {
  VORLANE_REQUIRE_PEER(fs::exists(std::string(kSuite)), "toml-test", testsupport::FromDebian("golang-github-burntsushi-toml-dev"));
  std::vector<tomlCase> cases = generatedTOML();
  std::vector<std::string> invalidFailures;
  int invalid = 0;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(std::string(kSuite))) {
    if (e.path().extension() == ".toml") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    auto b = os::ReadFile(path.string());
    ASSERT_TRUE(b.has_value());
    std::string input(b->begin(), b->end());
    const std::string name = fs::relative(path, std::string(kSuite)).string();
    if (name.starts_with("invalid/")) {
      ++invalid;
      auto out = runParser("toml", "toml", input);
      ASSERT_TRUE(out.has_value()) << name << ": " << out.error().Text();
      const bool halted = halts(*out) == 1 && out->Tree.Text == "null";
      if (halted == invalidDepartures().contains(name)) invalidFailures.push_back(name + ": " + out->Tree.Text.substr(0, 200));
      continue;
    }
    fs::path expected = path;
    expected.replace_extension(".json");
    auto j = os::ReadFile(expected.string());
    ASSERT_TRUE(j.has_value()) << expected;
    cases.push_back({name, std::move(input), std::string(j->begin(), j->end())});
  }
  EXPECT_GT(invalid, 150);
  EXPECT_TRUE(invalidFailures.empty()) << "invalid cases read:\n" << strings::Join(invalidFailures, "\n");

  std::string lines;
  for (const tomlCase& c : cases) {
    auto out = runParser("toml", "toml", c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().Text();
    std::string line = referenceLineStart(c.input, *out);
    line += ",\"suite\":";
    if (c.suite.empty()) {
      line += "null";
    } else {
      json::AppendString(line, c.suite, false);
    }
    lines += line + "}\n";
  }
  const std::string script = os::TempDir() + "/vorlane-toml-reference.py";
  ASSERT_FALSE(os::WriteFile(script, kTomlPythonReference, 0644));
  auto verdicts = testsupport::RunWithInput("/usr/bin/python3 " + script, lines);
  ASSERT_TRUE(verdicts.has_value()) << "python3 did not run";
  const std::vector<std::string> got = testsupport::Lines(*verdicts);
  ASSERT_EQ(got.size(), cases.size()) << *verdicts;
  std::vector<std::string> failures;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (validDepartures().contains(cases[i].name)) {
      EXPECT_NE(got[i], "same") << cases[i].name << " no longer departs";
    } else if (got[i] != "same") {
      failures.push_back(cases[i].name + ": " + got[i]);
    }
  }
  EXPECT_GT(cases.size(), 100u);
  EXPECT_TRUE(failures.empty()) << strings::Join(failures, "\n");
}

}  // namespace
}  // namespace vorlane::wasm::embedded
