#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testsupport/peer.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/semver/semver.h"

// Differential tests against github.com/Masterminds/semver v3 (tools/oracles/semver) over a
// generated corpus: parsing in both modes, precedence, constraint reading and writing back,
// checks and the reasons a check fails. Known departures: none.

namespace vorlane::semver {
namespace {

struct Query {
  std::string op, a, b;
};

std::string describe(const Result<Version>& v) {
  if (!v) return "error: " + v.error().Text();
  return Sprintf("ok %q %d %d %d %q %q %q", v->String(), v->Major(), v->Minor(), v->Patch(), v->Prerelease(),
                 v->Metadata(), v->Original());
}

std::string ours(const Query& q) {
  if (q.op == "parse") return describe(Version::Parse(q.a));
  if (q.op == "strict") return describe(Version::ParseStrict(q.a));
  if (q.op == "compare") {
    auto a = Version::Parse(q.a);
    if (!a) return "error: " + a.error().Text();
    auto b = Version::Parse(q.b);
    if (!b) return "error: " + b.error().Text();
    return strconv::Itoa(a->Compare(*b));
  }
  auto c = Constraints::Parse(q.a);
  if (!c) return "error: " + c.error().Text();
  if (q.op == "constraint") return Sprintf("ok %q", c->String());
  auto v = Version::Parse(q.b);
  if (!v) return "error: " + v.error().Text();
  if (q.op == "check") return strconv::FormatBool(c->Check(*v));
  Constraints::Verdict verdict = c->Validate(*v);
  std::string out = strconv::FormatBool(verdict.Ok);
  for (const Error& r : verdict.Reasons) out += " " + strconv::Quote(r.Text());
  return out;
}

// A small deterministic generator, so the corpus is the same on every run.
struct Lcg {
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  size_t Below(size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>((state >> 33) % n);
  }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[Below(v.size())];
  }
};

std::vector<std::string> versionTexts(Lcg& rng) {
  std::vector<std::string> out = {
      "", "v", "1", "1.2", "1.2.3", "v1.2.3", "V1.2.3", "1.2.3.4", "1..3", "1.2.", ".1.2", "01.02.03", "1.2.3-",
      "1.2.3+", "1.2.3-+", "1.2.3-a..b", "1.2.3-rc.1+build.5", "1.2.3+build-5.x", "1.2.3-beta+x+y", "1.2-a.3",
      "1.2.3-01", "1.2.3-0a", "1.2.3+001", "1.2.3-é", "1.2.3 ", " 1.2.3", "18446744073709551615.0.0",
      "18446744073709551616.0.0", "1.18446744073709551616", "1.2.3-18446744073709551616", "1.x", "*",
      "1.2.3-alpha-beta.-1", "0.0.0", "00.0.0", "1.2.03", "1.2.3--", "1.2.3-a.b.c.d",
  };
  const std::vector<std::string> prefixes = {"", "", "v", "V"};
  const std::vector<std::string> majors = {"0", "1", "01", "10", "x", "18446744073709551616", "a"};
  const std::vector<std::string> minors = {"", ".0", ".2", ".02", ".x", "."};
  const std::vector<std::string> patches = {"", ".3", ".03", ".", ".3.4", ".0"};
  const std::vector<std::string> pres = {"", "", "-", "-rc.1", "-01", "-0", "-a..b", "-alpha-beta", "-é", "-1.2.3"};
  const std::vector<std::string> metas = {"", "", "+", "+b.5", "+b..c", "+001", "+x+y", "+é"};
  for (int i = 0; i < 1500; i++) {
    out.push_back(rng.Pick(prefixes) + rng.Pick(majors) + rng.Pick(minors) + rng.Pick(patches) + rng.Pick(pres) +
                  rng.Pick(metas));
  }
  return out;
}

// Valid versions spread over the precedence order, for comparisons and checks.
const std::vector<std::string> kVersions = {
    "0.0.0", "0.0.3", "0.0.4", "0.1.0", "0.2.3", "0.2.9", "0.3.0", "1.0.0-alpha", "1.0.0-alpha.1",
    "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+build",
    "v1.2.0", "1.2.3", "1.2.3-beta", "1.2.4", "1.3.0", "1.5.0", "2.0.0-rc.1", "2.0.0", "2.1.1", "3.0.0", "11.1.0",
    "12.0.0", "1.0.0-18446744073709551616", "1.0.0-99", "1.0.0-100", "1.0.0-a.1", "1.0.0-a",
};

std::vector<std::string> constraintTexts(Lcg& rng) {
  std::vector<std::string> out = {
      "", " ", "*", "x", "1 - 2 || 1 - 2", "a1 - 2", "1 ||| 2", "1 | 2", "||", "1 ||", ">1.2 -3", "1.2 - 3",
      "1.2.3 - 2.3.4, != 2.0.0", "1 - 2, 11 - 2", "1-a - 2", "1.2.3- - 2", ">= 1.2, <= 3", ">=1.2,<=3",
      ">=1.2 ,<=3", "~ >1", "~>1.2", "=>1", "=<2", "==1", ">=  1.2.3  ", "\t^1.2\n", "1.2<3", "1.2,<3",
      "v1.x || v2.x", "1.2.3.4", ">1, ", ",1", "!=1.x", "!=1.2.x-beta", "^0", "^0.0", "^0.0.3", "^0.2",
      "^0.2.3", "^1.x", "~0.0.0", "~*", "~1", "~1.2.x", ">11", ">11.1", "<=11.x", "<=1.2.x", "1.x-beta",
      ">=1.0.0-alpha <1.0.0", "1.0.0-beta - 2.0.0", "^1.2.3+meta", "1.2.3 1.2.4", "> 1.2 < 2", "1|",
      "99999999999999999999", "1.2.3-01", "x.1", "X.x.X", ">*", "<*", "!=*", "^*", "1.2.3 -2.0.0", "1 -  2",
      "1  - 2", "1\t-\t2", "1 - 2 - 3", "é", "1.2.3 || é",
  };
  const std::vector<std::string> ops = {"",   "=",  "!=", ">",  "<", ">=", "=>", "<=", "=<",
                                        "~",  "~>", "^",  "==", "> ", "~ >", "! ="};
  const std::vector<std::string> versions = {"1",     "1.2",   "1.2.3",      "1.x",       "1.2.x",   "*",
                                             "x",     "X.1",   "v1.2",       "0",         "0.0",     "0.0.3",
                                             "0.2",   "0.2.3", "1.2.3-beta", "1.x-beta",  "2.0.0-rc.1",
                                             "1.2.3+b", "1|2",  "01.2",      "2.x.x",     "11",      "3.0.0"};
  for (const auto& op : ops) {
    for (const auto& v : versions) out.push_back(op + v);
  }
  const std::vector<std::string> seps = {" ", ",", ", ", " , ", "  ", "||", " || ", " - ", "-", " -", "\t"};
  for (int i = 0; i < 1200; i++) {
    std::string c = rng.Pick(ops) + rng.Pick(versions);
    for (size_t n = 1 + rng.Below(3); n > 0; n--) c += rng.Pick(seps) + rng.Pick(ops) + rng.Pick(versions);
    out.push_back(c);
  }
  return out;
}

std::vector<Query> corpus() {
  Lcg rng;
  std::vector<Query> out;
  for (const auto& v : versionTexts(rng)) {
    out.push_back({"parse", v, ""});
    out.push_back({"strict", v, ""});
  }
  for (const auto& a : kVersions) {
    for (const auto& b : kVersions) out.push_back({"compare", a, b});
  }
  out.push_back({"compare", "1.x", "1.0.0"});
  for (const auto& c : constraintTexts(rng)) {
    out.push_back({"constraint", c, ""});
    for (int i = 0; i < 6; i++) {
      const std::string& v = rng.Pick(kVersions);
      out.push_back({"check", c, v});
      out.push_back({"validate", c, v});
    }
  }
  // Every constraint shape against every version, for the shapes whose rules differ by part.
  for (const char* c : {"^0", "^0.0", "^0.0.3", "^0.2", "^0.2.3", "^1.2.3", "^1.x", "~0", "~1.2", "~1.2.3", "~1.x",
                        "!=1.x", "!=1.0.x", "!=1.0.0-beta", "!=1.0.x-beta", ">1", ">1.2", ">1.2.3", ">1.0.0-alpha",
                        "<=1", "<=1.2", "<=1.x", "<1.0.0-rc.1", "1.x", "=1.2.3", ">=1.0.0-alpha.1 <2.0.0-rc.1",
                        "1.0.0-beta - 1.2.3", "^1.0.0-alpha || ~0.2"}) {
    for (const auto& v : kVersions) {
      out.push_back({"check", c, v});
      out.push_back({"validate", c, v});
    }
  }
  return out;
}

TEST(SemverOracleTest, AgreesWithTheReferenceLibrary) {
  std::vector<Query> cases = corpus();
  std::string input;
  for (const Query& q : cases) input += q.op + "\t" + strconv::Quote(q.a) + "\t" + strconv::Quote(q.b) + "\n";
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/semver", input);
  ASSERT_TRUE(out.has_value()) << "the Go oracle did not run";
  std::vector<std::string> want = testsupport::Lines(*out);
  ASSERT_EQ(want.size(), cases.size());
  int failures = 0;
  for (size_t i = 0; i < cases.size() && failures < 50; i++) {
    const Query& q = cases[i];
    std::string got = ours(q);
    EXPECT_EQ(got, want[i]) << q.op << " " << strconv::Quote(q.a) << " " << strconv::Quote(q.b);
    if (got != want[i]) failures++;
  }
}

// The caret pins an entity reference may carry, judged by ParseCaret and by the reference's own
// constraint reading. Where both read a pin they admit the same versions. Departures, listed here
// and checked below: the pin texts the reference reads as general ranges and ParseCaret refuses;
// and, above this layer, version selection admits no pre-release by a caret pin at all, where the
// reference admits one of the pin's own major.minor.patch when the pin names a pre-release.
TEST(SemverOracleTest, CaretPinsAdmitAsTheReferenceDoes) {
  const std::vector<std::string> pins = {"^1.2.3", "^1.2",  "^1",     "^0.2.3",      "^0.2",
                                         "^0.0.3", "^0.0",  "^0",     "^v1.2.0",     "^1.0.0-alpha",
                                         "^2.0.0-rc.1", "^1.2.3+meta", "^01.2"};
  const std::vector<std::string> refusedPins = {"^1.x", "^1 || ^2", "^ 1.0.0", "^*", "^1, <1.5", "^1.2.x"};
  std::vector<Query> cases;
  for (const auto& p : pins) {
    for (const auto& v : kVersions) cases.push_back({"check", p, v});
  }
  for (const auto& p : refusedPins) cases.push_back({"constraint", p, ""});
  std::string input;
  for (const Query& q : cases) input += q.op + "\t" + strconv::Quote(q.a) + "\t" + strconv::Quote(q.b) + "\n";
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/semver", input);
  ASSERT_TRUE(out.has_value()) << "the Go oracle did not run";
  std::vector<std::string> want = testsupport::Lines(*out);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const Query& q = cases[i];
    auto pin = ParseCaret(q.a);
    if (q.op == "constraint") {
      EXPECT_TRUE(strings::HasPrefix(want[i], "ok ")) << q.a << ": " << want[i];
      EXPECT_FALSE(pin.has_value()) << q.a;
      continue;
    }
    ASSERT_TRUE(pin.has_value()) << q.a;
    auto v = Version::Parse(q.b);
    ASSERT_TRUE(v.has_value()) << q.b;
    EXPECT_EQ(strconv::FormatBool(pin->Check(*v)), want[i]) << q.a << " " << q.b;
  }
}

}  // namespace
}  // namespace vorlane::semver
