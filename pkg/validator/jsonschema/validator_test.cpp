#include "pkg/validator/jsonschema/validator.h"

#include <gtest/gtest.h>

#include "internal/gotmpl/gotmpl.h"
#include "pkg/errors/errors.h"
#include "pkg/types/template_view.h"
#include "pkg/validator/jsonschema/adapter.h"

namespace vorlane::validator::jsonschema {
namespace {

TEST(AdapterErrorTest, Texts) {
  struct Case {
    AdapterError err;
    std::string want;
  };
  const std::string resolve = "validator/jsonschema: schema resolution failed";
  const std::string eval = "validator/jsonschema: x-vorlane extension evaluation failed";
  const Case cases[] = {
      {AdapterError("", "", "", errSchemaResolve()), resolve},
      {AdapterError("", "", "schema.Resolve: boom", errSchemaResolve()), resolve + " (schema.Resolve: boom)"},
      {AdapterError("spec.port", "x-vorlane-when", "template parse: bad", errExtensionEval()),
       eval + " (at spec.port, keyword \"x-vorlane-when\", template parse: bad)"},
      {AdapterError("", "a\"b\\c\n", "", errExtensionEval()), eval + " (keyword \"a\\\"b\\\\c\\n\")"},
      {AdapterError("a.b", "", "", errExtensionEval()), eval + " (at a.b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.err.Text(), c.want);
  // The condition is found through the chain.
  Error err = Error::Make<AdapterError>("a", "then", "m", errSchemaResolve());
  EXPECT_TRUE(Is(err, errSchemaResolve()));
  EXPECT_EQ(errors::CodeOf(err), "schema-not-resolvable");
  EXPECT_EQ(errors::ShortCodeOf(err), "E0218");
  EXPECT_EQ(errors::ShortCodeOf(Error::Make<AdapterError>("", "", "", errExtensionEval())), "E0216");
}

TEST(ReportTest, SortOrdersByPathKeywordMessageAndKeepsTies) {
  Report r;
  r.Findings = {
      {"b", "type", "z"},
      {"a", "type", "m2"},
      {"a.b", "required", "x"},
      {"a", "required", "x"},
      {"a", "type", "m1"},
      {"", "validation", "root"},
      {"a[0]", "type", "x"},
      {"ab", "type", "x"},
  };
  sort(r);
  std::vector<std::string> got;
  for (const Finding& f : r.Findings) got.push_back(f.FieldPath + "|" + f.Keyword + "|" + f.Message);
  EXPECT_EQ(got, (std::vector<std::string>{"|validation|root", "a|required|x", "a|type|m1", "a|type|m2",
                                           "a.b|required|x", "a[0]|type|x", "ab|type|x", "b|type|z"}));

  // Three identical findings keep the order they were made in.
  Report same;
  for (int i = 0; i < 3; ++i) same.Findings.emplace_back("p", "k", "m");
  findingAccess::markWithheld(same.Findings[1]);
  sort(same);
  EXPECT_FALSE(findingAccess::withheld(same.Findings[0]));
  EXPECT_TRUE(findingAccess::withheld(same.Findings[1]));
  EXPECT_FALSE(findingAccess::withheld(same.Findings[2]));

  Report none;
  sort(none);
  EXPECT_TRUE(none.Findings.empty());
  Report one;
  one.Findings.emplace_back("x", "y", "z");
  sort(one);
  EXPECT_EQ(one.Findings, (std::vector<Finding>{{"x", "y", "z"}}));
}

TEST(OptionsTest, SetTheirFields) {
  options o;
  WithholdSensitiveValues()(o);
  EXPECT_TRUE(o.withholdSensitive);
  EXPECT_EQ(o.withholdEvery, "");
  WithholdEveryValue(" (reason)")(o);
  EXPECT_EQ(o.withholdEvery, " (reason)");
}

Error parsePredicate(std::string_view text) {
  tmpl::Template t("validate");
  t.Funcs(predicateFuncs());
  return t.Parse(text);
}

TEST(PredicateFuncsTest, FunctionsReadingTheWorldDoNotParse) {
  // The clock, randomness, the environment and the network, including those the library marks
  // beyond the date, random-text, environment and host-lookup functions.
  for (const char* name : {"now", "date", "dateInZone", "randAlphaNum", "randBytes", "uuidv4", "env",
                           "expandenv", "getHostByName", "randInt", "shuffle", "ago", "toDate", "genPrivateKey"}) {
    Error err = parsePredicate(std::string("{{ ") + name + " }}");
    ASSERT_TRUE(err) << name << " parsed";
    EXPECT_NE(err.Text().find("function \"" + std::string(name) + "\" not defined"), std::string::npos) << err.Text();
  }
  for (const char* text : {R"({{ param "replicas" }})", R"({{ parameters }})", R"({{ index . "a" }})",
                           R"({{ upper "x" | trim }})", R"({{ and (eq .a 1) (gt (len .b) 0) }})"}) {
    EXPECT_FALSE(parsePredicate(text)) << text;
  }
}

TEST(PredicateFuncsTest, IndexOfAnAbsentKeyFails) {
  tmpl::Template t("validate");
  t.Funcs(predicateFuncs());
  ASSERT_FALSE(t.Parse(R"({{ index . "missing" }})"));
  const types::Any data(types::PlainMap{{"present", types::Any("x")}});
  Result<std::string> out = t.Execute(types::TemplateValue(data));
  ASSERT_FALSE(out.has_value()) << *out;
  EXPECT_TRUE(Is(out.error(), gotmpl::ErrIndexOfAbsentMapKey()));
  EXPECT_NE(out.error().Text().find(
                "template indexes a map with a key the map does not hold (key \"missing\"). read a key that may be "
                "absent through a function that tests for it first, such as optional, get or hasKey"),
            std::string::npos)
      << out.error().Text();
  // The placeholders answer nothing until an evaluation binds them.
  tmpl::Template p("when");
  p.Funcs(predicateFuncs());
  ASSERT_FALSE(p.Parse(R"({{ param "x" }}|{{ len parameters }})"));
  Result<std::string> placeholder = p.Execute(types::TemplateValue(data));
  ASSERT_TRUE(placeholder.has_value()) << placeholder.error().Text();
  EXPECT_EQ(*placeholder, "<no value>|0");
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
