#include <gtest/gtest.h>

#include "platform/template/template.h"

namespace vorlane::tmpl {
namespace {

std::string run(std::string_view text, const Value& data, Limits limits = {}) {
  Template t("t");
  t.SetLimits(limits);
  if (Error err = t.Parse(text)) return "parse: " + err.Text();
  Result<std::string> out = t.Execute(data);
  return out ? *out : "error: " + out.error().Text();
}

TEST(Limits, RecursionThroughTemplateStopsAtTheDepthBound) {
  EXPECT_EQ(run("{{define \"inf\"}}{{template \"inf\" .}}{{end}}{{template \"inf\" .}}", Value()),
            "error: template: t:1:27: executing \"inf\" at <{{template \"inf\" .}}>: exceeded maximum template depth (1000)");
  // Deep but bounded recursion, with nesting inside each level, runs.
  std::string out = run(
      "{{define \"r\"}}{{if .}}{{with .}}{{range $x := slice . 0 1}}{{template \"r\" (slice $ 1)}}{{end}}{{end}}{{end}}{{end}}"
      "{{template \"r\" .}}done",
      Value::List(std::vector<Value>(400, Value::Int(1))));
  EXPECT_EQ(out, "done");
  Limits small;
  small.maxDepth = 3;
  EXPECT_EQ(run("{{define \"r\"}}{{.}}{{if lt . 5}}{{template \"r\" (len (printf \"%*s\" (len (printf \"%*s.\" . \"\")) \"\"))}}{{end}}{{end}}{{template \"r\" 0}}", Value(), small),
            "error: template: t:1:43: executing \"r\" at <{{template \"r\" (len (printf \"%*s\" (len (printf \"%*s.\" . \"\")) \"\"))}}>: exceeded maximum template depth (3)");
}

TEST(Limits, NestingOfExecutedBodiesIsBounded) {
  // Each level of this recursion nests four bodies, so the nesting bound is reached first.
  EXPECT_EQ(run("{{define \"r\"}}{{if .}}{{with .}}{{range $x := slice . 0 1}}{{template \"r\" (slice $ 1)}}{{end}}{{end}}{{end}}{{end}}"
                "{{template \"r\" .}}done",
                Value::List(std::vector<Value>(900, Value::Int(1)))),
            "error: template: t:1:70: executing \"r\" at <{{template \"r\" (slice $ 1)}}>: exceeded maximum nesting depth (2000)");
}

TEST(Limits, OutputIsBounded) {
  Limits small;
  small.maxOutput = 10;
  EXPECT_EQ(run("12345", Value(), small), "12345");
  EXPECT_EQ(run("{{range .}}abcd{{end}}", Value::List(std::vector<Value>(5, Value::Int(1))), small),
            "error: template: t:1:11: executing \"t\" at <abcd>: output exceeds the limit of 10 bytes");
  EXPECT_EQ(run("{{printf \"%0100d\" 1}}", Value(), small),
            "error: template: t:1:2: executing \"t\" at <{{printf \"%0100d\" 1}}>: output exceeds the limit of 10 bytes");
}

TEST(Limits, DeepNestingIsRefusedAtParse) {
  std::string deep;
  for (int i = 0; i < 101; ++i) deep += "{{if 1}}";
  for (int i = 0; i < 101; ++i) deep += "{{end}}";
  EXPECT_EQ(run(deep, Value()), "parse: template: t:1: exceeded maximum nesting depth (100)");
  std::string parens = "{{" + std::string(5000, '(') + "1" + std::string(5000, ')') + "}}";
  EXPECT_EQ(run(parens, Value()), "parse: template: t:1: exceeded maximum nesting depth (100)");
  std::string fine = "{{" + std::string(99, '(') + "1" + std::string(99, ')') + "}}";
  EXPECT_EQ(run(fine, Value()), "1");
}

}  // namespace
}  // namespace vorlane::tmpl
