#include "pkg/selector/selector.h"

#include <gtest/gtest.h>

namespace vorlane::selector {
namespace {

Labels labelsOf(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  Labels l;
  for (const auto& [k, v] : pairs) l.Set(k, v);
  return l;
}

TEST(SelectorTest, ParsesEveryForm) {
  struct {
    std::string selector;
    std::vector<Requirement> want;
  } cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"tier", {{"tier", "exists", {}}}},
      {"! env", {{"env", "doesnotexist", {}}}},
      {"a=", {{"a", "=", {""}}}},
      {" a = b ", {{"a", "=", {"b"}}}},
      {"a!=", {{"a", "!=", {""}}}},
      {"a==b", {{"a", "=", {"=b"}}}},
      {"a=b=c", {{"a", "=", {"b=c"}}}},
      {"tier in (a, b), env", {{"tier", "in", {"a", "b"}}, {"env", "exists", {}}}},
      {"tier in ()", {{"tier", "in", {}}}},
      {"tier notin ()", {{"tier", "notin", {}}}},
      {"tier in ( a , , b )", {{"tier", "in", {"a", "b"}}}},
      {"tier  in (a)", {{"tier", "in", {"a"}}}},
      {"z notin (x,x)", {{"z", "notin", {"x", "x"}}}},
      {"a=(b,c)", {{"a", "=", {"(b,c)"}}}},
  };
  for (const auto& c : cases) {
    auto got = Parse(c.selector);
    ASSERT_TRUE(got) << c.selector << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.selector;
  }
}

TEST(SelectorTest, ExplainsEverySyntaxError) {
  const std::string empty = "requirements are separated by single commas, so a leading, trailing or doubled comma "
                            "leaves an empty one";
  const std::string carries = ", and a key carries no whitespace and none of = ! ( ) or a comma";
  struct {
    std::string selector;
    int position;
    std::string text;
  } cases[] = {
      {",a", 1, "selector: requirement 1 is empty: " + empty},
      {"a,", 2, "selector: requirement 2 is empty: " + empty},
      {"a=1,,b", 2, "selector: requirement 2 is empty: " + empty},
      {"env in prod", 1,
       "selector: requirement 1, \"env in prod\": the label key \"env in prod\" carries a space" + carries +
           "; a set is written in parentheses, as in \"env in (prod)\""},
      {"env notin prod qa", 1,
       "selector: requirement 1, \"env notin prod qa\": the label key \"env notin prod qa\" carries a space" +
           carries + "; a set is written in parentheses, as in \"env notin (prod qa)\""},
      {"!env=prod", 1,
       "selector: requirement 1, \"!env=prod\": \"!\" must be followed by a label key alone; the label key "
       "\"env=prod\" carries \"=\"" + carries + "; to exclude a value, write \"env!=prod\""},
      {"!a b", 1,
       "selector: requirement 1, \"!a b\": \"!\" must be followed by a label key alone; the label key \"a b\" "
       "carries a space" + carries},
      {"tier in (a, b", 1, "selector: requirement 1, \"tier in (a, b\": expected (values) after in for key \"tier\", "
                           "got \"(a, b\""},
      {"a), b=c", 1,
       "selector: requirement 1, \"a), b=c\": the label key \"a), b\" carries \")\"" + carries},
      {"tier in(a)", 1, "selector: requirement 1, \"tier in(a)\": the label key \"tier in(a)\" carries a space" + carries},
      {"!", 1, "selector: requirement 1, \"!\": \"!\" is followed by no label key; \"!key\" tests that the label key "
               "is absent"},
      {"=x", 1, "selector: requirement 1, \"=x\": the requirement names no label key before its operator"},
      {"ok, a=b in (c)", 2,
       "selector: requirement 2, \"a=b in (c)\": the label key \"a=b\" carries \"=\"" + carries},
      {"a\u00a0b", 1,
       "selector: requirement 1, \"a\\u00a0b\": the label key \"a\\u00a0b\" carries the whitespace character U+00A0" +
           carries},
      {"a\tb=1", 1, "selector: requirement 1, \"a\\tb=1\": the label key \"a\\tb\" carries a tab" + carries},
      {"a\nb", 1, "selector: requirement 1, \"a\\nb\": the label key \"a\\nb\" carries a line break" + carries},
      {"x!y", 1, "selector: requirement 1, \"x!y\": the label key \"x!y\" carries \"!\"" + carries},
      {"k notin x", 1, "selector: requirement 1, \"k notin x\": the label key \"k notin x\" carries a space" + carries +
                           "; a set is written in parentheses, as in \"k notin (x)\""},
  };
  for (const auto& c : cases) {
    auto got = Parse(c.selector);
    ASSERT_FALSE(got) << c.selector;
    EXPECT_EQ(got.error().Text(), c.text) << c.selector;
    const SyntaxError* e = As<SyntaxError>(got.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Position, c.position) << c.selector;
  }
}

TEST(SelectorTest, MatchesRequirements) {
  const Labels l = labelsOf({{"tier", "web"}, {"empty", ""}, {"env", "Prod"}});
  struct {
    std::string selector;
    bool want;
  } cases[] = {
      {"", true},
      {"tier=web", true},      {"tier=Web", false},        {"tier!=web", false}, {"missing!=x", true},
      {"empty=", true},        {"empty!=", false},         {"missing!=", true},  {"a!=", true},
      {"tier in (api, web)", true}, {"tier in ()", false}, {"missing in (x)", false},
      {"tier notin (web)", false},  {"tier notin ()", true}, {"missing notin (x)", true},
      {"empty", true},         {"!empty", false},          {"!missing", true},   {"missing", false},
      {"tier=web, env=Prod", true}, {"tier=web, env=prod", false},
  };
  for (const auto& c : cases) {
    auto got = MatchString(c.selector, l);
    ASSERT_TRUE(got) << c.selector;
    EXPECT_EQ(*got, c.want) << c.selector;
  }
  EXPECT_TRUE(*MatchString("  ", Labels()));
  // The whole selector parses before anything is matched.
  EXPECT_FALSE(MatchString("tier=api, bad key", l));
}

TEST(SelectorTest, MatchesMapsListsAndApplicability) {
  const Labels l = labelsOf({{"tier", "web"}, {"empty", ""}});
  EXPECT_TRUE(MatchLabels(Labels(), l));
  EXPECT_TRUE(MatchLabels(labelsOf({{"tier", "web"}}), l));
  EXPECT_TRUE(MatchLabels(labelsOf({{"empty", ""}}), l));
  EXPECT_FALSE(MatchLabels(labelsOf({{"missing", ""}}), l));
  EXPECT_FALSE(MatchLabels(labelsOf({{"tier", "web"}, {"x", "y"}}), l));

  using types::SelectorTerm;
  EXPECT_TRUE(*MatchAnyOf({}, l));
  EXPECT_TRUE(*MatchAnyOf({SelectorTerm::OfSelector("tier=web"), SelectorTerm::OfSelector("bad key")}, l));
  EXPECT_TRUE(*MatchAnyOf({SelectorTerm::OfLabels(labelsOf({{"x", "y"}})), SelectorTerm::OfLabels(Labels())}, l));
  EXPECT_FALSE(*MatchAnyOf({SelectorTerm::OfSelector("tier=api"), SelectorTerm::OfLabels(labelsOf({{"x", "y"}}))}, l));
  // An empty text term matches everything; a term that does not parse ends the walk with its error.
  EXPECT_TRUE(*MatchAnyOf({SelectorTerm::OfSelector("")}, l));
  auto bad = MatchAnyOf({SelectorTerm::OfSelector("tier=api"), SelectorTerm::OfSelector(",")}, l);
  ASSERT_FALSE(bad);
  EXPECT_EQ(As<SyntaxError>(bad.error())->Position, 1);

  EXPECT_TRUE(*MatchApplicability("", {}, l));
  EXPECT_TRUE(*MatchApplicability("tier", {SelectorTerm::OfSelector("empty")}, l));
  EXPECT_FALSE(*MatchApplicability("tier", {SelectorTerm::OfSelector("missing")}, l));
  EXPECT_FALSE(*MatchApplicability("missing", {}, l));
  auto both = MatchApplicability("a,,b", {SelectorTerm::OfSelector("!")}, l);
  ASSERT_FALSE(both);
  EXPECT_EQ(As<SyntaxError>(both.error())->Position, 2);  // the selector's error wins
  auto term = MatchApplicability("tier", {SelectorTerm::OfSelector("!")}, l);
  ASSERT_FALSE(term);
  EXPECT_EQ(As<SyntaxError>(term.error())->Requirement, "!");
}

}  // namespace
}  // namespace vorlane::selector
