#include "internal/gotmpl/gotmpl.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/template_view.h"
#include "platform/template/template.h"

namespace vorlane::gotmpl {
namespace {

constexpr std::string_view kRemedy =
    "read a key that may be absent through a function that tests for it first, such as optional, get or hasKey";

Result<std::string> run(std::string_view text, const types::Any& data) {
  tmpl::Template t("t");
  t.Funcs(BuiltinReplacements());
  if (Error err = t.Parse(text)) return std::unexpected(err);
  return t.Execute(types::TemplateValue(data));
}

types::Any doc() {
  types::PlainMap inner{{"x", types::Any(int64_t{7})}};
  types::PlainMap m{{"a", types::Any("one")},
                    {"list", types::Any(types::List{types::Any("p"), types::Any("q")})},
                    {"inner", types::Any(inner)},
                    {"nothing", types::Any()}};
  return types::Any(m);
}

TEST(StrictIndexTest, AbsentMapKeyFailsWithTheCondition) {
  Result<std::string> out = run(R"({{index . "b"}})", doc());
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), ErrIndexOfAbsentMapKey()));
  const auto* absent = As<absentMapKeyError>(out.error());
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->key, "\"b\"");
  EXPECT_EQ(absent->Text(), "template indexes a map with a key the map does not hold (key \"b\"). " + std::string(kRemedy));
  EXPECT_EQ(errors::ShortCodeOf(out.error()), "E0327");
  EXPECT_NE(out.error().Text().find("error calling index: template indexes a map"), std::string::npos) << out.error().Text();
  // Deeper steps fail the same way, naming the missing key.
  out = run(R"({{index . "inner" "y"}})", doc());
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(As<absentMapKeyError>(out.error())->key, "\"y\"");
}

TEST(StrictIndexTest, BehavesAsTheBuiltinOtherwise) {
  struct Case {
    const char* text;
    const char* want;  // output, or a text the failure holds
    bool fails;
  };
  const Case cases[] = {
      {R"({{index . "a"}})", "one", false},
      {R"({{index . "inner" "x"}})", "7", false},
      {R"({{index . "list" 1}})", "q", false},
      {R"({{index .}})", "map[", false},
      {R"({{index . "nothing"}})", "<no value>", false},
      {R"({{index . "a" 0}})", "111", false},
      {R"({{index . "list" 2}})", "error calling index: index out of range: 2", true},
      {R"({{index . "list" -1}})", "error calling index: index out of range: -1", true},
      {R"({{index . "list" "x"}})", "error calling index: cannot index slice/array with type string", true},
      {R"({{index . "list" nil}})", "error calling index: cannot index slice/array with nil", true},
      {R"({{index . 1}})", "error calling index: value has type int; should be string", true},
      {R"({{index . nil}})", "error calling index: value is nil; should be of type string", true},
      {R"({{index . "inner" "x" 0}})", "error calling index: can't index item of type int", true},
      {R"({{index nil 1}})", "error calling index: index of untyped nil", true},
      {R"({{index . "nothing" "x"}})", "error calling index: index of nil pointer", true},
  };
  for (const Case& c : cases) {
    Result<std::string> out = run(c.text, doc());
    if (c.fails) {
      ASSERT_FALSE(out.has_value()) << c.text << " gave " << *out;
      EXPECT_NE(out.error().Text().find(c.want), std::string::npos) << c.text << ": " << out.error().Text();
      EXPECT_FALSE(Is(out.error(), ErrIndexOfAbsentMapKey())) << c.text;
    } else {
      ASSERT_TRUE(out.has_value()) << c.text << ": " << out.error().Text();
      EXPECT_EQ(out->substr(0, std::string_view(c.want).size()), c.want) << c.text;
    }
  }
}

TEST(BuiltinReplacementsTest, HoldsOnlyIndex) {
  tmpl::FuncMap m = BuiltinReplacements();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m.contains("index"));
}

}  // namespace
}  // namespace vorlane::gotmpl
