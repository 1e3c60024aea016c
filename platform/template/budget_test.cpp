// Templates are outside input: huge counts, values that multiply and endless loops end in an error
// that names the cap they met, never in an abort or an exhausted memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/template/lib.h"
#include "platform/template/template.h"

namespace vorlane::tmpl {
namespace {

std::string run(std::string_view text, Limits limits = {}, const Interrupt* stop = nullptr) {
  static const FuncMap funcs = LibraryFuncs();
  Template t("t");
  t.Funcs(funcs);
  t.SetLimits(limits);
  if (Error err = t.Parse(text)) return "parse: " + err.Text();
  Result<std::string> out = stop != nullptr ? t.Execute(*stop, Value()) : t.Execute(Value());
  return out ? *out : "error: " + out.error().Text();
}

// The error of a one-action template, without its location.
std::string failure(std::string_view text, Limits limits = {}) {
  std::string out = run(text, limits);
  size_t at = out.find(">: ");
  return at == std::string::npos ? out : out.substr(at + 3);
}

constexpr std::string_view kTooLarge = "result too large: values built exceed the limit of 268435456 bytes";

TEST(BudgetTest, HugeCountsAreErrors) {
  struct Case {
    std::string_view text;
    std::string want;
  };
  const std::string tooLarge = std::string(kTooLarge);
  const Case cases[] = {
      // Go's own texts where its strings.Repeat panics.
      {"{{ repeat 9223372036854775807 \"ab\" }}", "error calling repeat: strings: Repeat output length overflow"},
      {"{{ repeat -1 \"ab\" }}", "error calling repeat: strings: negative Repeat count"},
      {"{{ repeat 1000000000000 \"ab\" }}", "error calling repeat: " + tooLarge},
      {"{{ indent 9223372036854775807 \"a\\nb\" }}", "error calling indent: " + tooLarge},
      {"{{ nindent 1000000000000 \"a\" }}", "error calling nindent: " + tooLarge},
      {"{{ until 9223372036854775807 }}", "error calling until: " + tooLarge},
      {"{{ until -9223372036854775807 }}", "error calling until: " + tooLarge},
      {"{{ untilStep 0 9223372036854775807 1 }}", "error calling untilStep: " + tooLarge},
      {"{{ untilStep 9223372036854775807 -9223372036854775807 -1 }}", "error calling untilStep: " + tooLarge},
      {"{{ seq 1000000000000 }}", "error calling seq: " + tooLarge},
      {"{{ seq 1 1 9223372036854775806 }}", "error calling seq: " + tooLarge},
      {"{{ replace \"\" (repeat 100000 \"x\") (repeat 100000 \"y\") }}", "error calling replace: " + tooLarge},
      {"{{ wrapWith 1 (repeat 100000 \"-\") (repeat 100000 \"a \") }}", "error calling wrapWith: " + tooLarge},
      {"{{ join (repeat 10000000 \"x\") (list 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27) }}",
       "error calling join: " + tooLarge},
      {"{{ splitList \"\" (repeat 10000000 \"x\") }}", "error calling splitList: " + tooLarge},
      // Near the ends of int64 the count is exact: Go's loop would wrap and never end. seq's end
      // past the last int64 wraps, as in Go, and gives nothing.
      {"{{ untilStep 9223372036854775800 9223372036854775807 5 }}", "[9223372036854775800 9223372036854775805]"},
      {"{{ untilStep -9223372036854775800 -9223372036854775807 -5 }}", "[-9223372036854775800 -9223372036854775805]"},
      {"{{ seq 9223372036854775806 9223372036854775807 }}", ""},
      {"{{ seq 9223372036854775805 9223372036854775806 }}", "9223372036854775805 9223372036854775806"},
      {"{{ untilStep 0 10 3 }} {{ until -3 }} {{ seq 3 }} {{ indent 2 \"a\\nb\" }}", "[0 3 6 9] [0 -1 -2] 1 2 3   a\n  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.want) << c.text;
}

TEST(BudgetTest, IntermediateValuesShareOneBudget) {
  Limits small;
  small.maxValueBytes = 1 << 20;
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      // One value that fits, then one built from it that does not.
      {"{{ $a := repeat 600000 \"a\" }}{{ $b := repeat 2 $a }}",
       "error calling repeat: result too large: values built exceed the limit of 1048576 bytes"},
      // Many small values add up.
      {"{{ range until 100 }}{{ $x := repeat 20000 \"a\" }}{{ end }}",
       "error calling repeat: result too large: values built exceed the limit of 1048576 bytes"},
      {"{{ range until 100 }}{{ $x := printf \"%20000s\" \"a\" }}{{ end }}", "values built exceed the limit of 1048576 bytes"},
      {"{{ $l := list }}{{ range until 1000 }}{{ $l = append $l . }}{{ end }}", "values built exceed the limit of 1048576 bytes"},
      // A replacement far larger than its input is refused while it grows, not once built.
      {"{{ regexReplaceAll \"\" (repeat 100000 \"x\") (repeat 100000 \"y\") }}",
       "error calling regexReplaceAll: result too large: values built exceed the limit of 1048576 bytes"},
      {"{{ mustRegexReplaceAllLiteral \"x\" (repeat 100000 \"x\") (repeat 100000 \"y\") }}",
       "error calling mustRegexReplaceAllLiteral: result too large: values built exceed the limit of 1048576 bytes"},
      {"{{ regexReplaceAll \"(a)\" \"banana\" \"<$1>\" }} {{ regexReplaceAllLiteral \"a\" \"banana\" \"$1\" }}",
       "b<a>n<a>n<a> b$1n$1n$1"},
      // A function handing back its argument builds nothing.
      {"{{ $a := repeat 600000 \"a\" }}{{ range until 100 }}{{ $b := default \"x\" $a }}{{ end }}ok", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.text, small), c.want) << c.text;
}

TEST(BudgetTest, StepsAreBounded) {
  Limits small;
  small.maxSteps = 1000;
  EXPECT_EQ(run("{{ range until 100000 }}{{ end }}", small),
            "error: template: t:1:9: executing \"t\" at <{{range until 100000}}{{end}}>: execution exceeds the limit of 1000 steps");
  EXPECT_EQ(run("{{define \"r\"}}{{template \"r\" .}}{{end}}{{template \"r\"}}", small),
            "error: template: t:1:14: executing \"r\" at <{{template \"r\" .}}>: execution exceeds the limit of 1000 steps");
  EXPECT_EQ(run("{{ range until 100 }}.{{ end }}", small).size(), 100u);
}

// Stops after a number of checks, as a context that ends part way.
class StopAfter final : public Interrupt {
 public:
  explicit StopAfter(int n) : left_(n) {}
  Error Check() const override { return --left_ < 0 ? cause_ : nullptr; }
  Error cause_ = New("stopped from outside");

 private:
  mutable int left_;
};

TEST(BudgetTest, AnInterruptStopsLoopsAndCalls) {
  StopAfter stop(50);
  // Thirty million iterations: without the check they run for seconds.
  EXPECT_EQ(run("{{ range until 6000 }}{{ range until 5000 }}{{ end }}{{ end }}", {}, &stop),
            "error: template: t:1:31: executing \"t\" at <{{range until 5000}}{{end}}>: stopped from outside");
  StopAfter atCall(0);
  Template t("t");
  t.Funcs(LibraryFuncs());
  ASSERT_FALSE(t.Parse("a{{ upper \"b\" }}"));
  std::string out;
  Error err = t.Execute(atCall, out, Value());
  EXPECT_TRUE(Is(err, atCall.cause_)) << err.Text();
  EXPECT_EQ(out, "a");
}

// The probes with the default limits, in a child process whose resident memory ASan holds to a
// limit: each must end in its error without the child being killed.
TEST(BudgetTest, DefaultLimitsHoldMemory) {
  if (std::getenv("VORLANE_TEMPLATE_PROBE") != nullptr) {
    EXPECT_EQ(failure("{{ $a := repeat 100000000 \"a\" }}{{ $t := repeat 20 $a }}"), "error calling repeat: " + std::string(kTooLarge));
    EXPECT_EQ(failure("{{ $a := repeat 100000000 \"a\" }}{{ $b := printf \"%s%s\" $a $a }}{{ $c := printf \"%s%s\" $b $b }}"),
              "values built exceed the limit of 268435456 bytes");
    EXPECT_EQ(failure("{{ $l := until 4000000 }}{{ $m := until 4000000 }}"), "error calling until: " + std::string(kTooLarge));
    EXPECT_EQ(failure("{{ until 100000000 }}"), "error calling until: " + std::string(kTooLarge));
    return;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string command = std::string("VORLANE_TEMPLATE_PROBE=1 ASAN_OPTIONS=hard_rss_limit_mb=1500 '") + self +
                        "' --gtest_filter=BudgetTest.DefaultLimitsHoldMemory >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace vorlane::tmpl
