#include "internal/gotmpl/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/gotmpl/exactnumber.h"
#include "internal/gotmpl/gotmpl.h"
#include "pkg/types/template_view.h"
#include "platform/template/template.h"

namespace vorlane::gotmpl {
namespace compare_test {

constexpr std::string_view kEqualRefusal =
    ": it compares a number with a number, text with text, or a true/false value with a true/false value";
constexpr std::string_view kOrderRefusal = ": it orders two numbers or two pieces of text";

types::Any numbers() {
  const double inf = std::numeric_limits<double>::infinity();
  return types::Any(types::PlainMap{
      {"one", types::Any(int64_t{1})},
      {"oneU", types::Any(uint64_t{1})},
      {"oneF", types::Any(1.0)},
      {"big", types::Any(int64_t{9007199254740993})},
      {"bigF", types::Any(9007199254740992.0)},
      {"hundred", types::Any(int64_t{100})},
      {"e2", types::Any(types::NumberText{"1e2"})},
      {"tenth", types::Any(types::NumberText{"0.1"})},
      {"tenthF", types::Any(0.1)},
      {"zero", types::Any(int64_t{0})},
      {"nan", types::Any(std::nan(""))},
      {"inf", types::Any(inf)},
      {"ninf", types::Any(-inf)},
      {"maxU", types::Any(uint64_t{18446744073709551615u})},
      {"minI", types::Any(int64_t{std::numeric_limits<int64_t>::min()})},
      {"text1", types::Any("1")},
      {"B", types::Any("B")},
      {"a", types::Any("a")},
      {"yes", types::Any(true)},
      {"list", types::Any(types::List{types::Any(int64_t{1})})},
      {"list2", types::Any(types::List{types::Any(int64_t{1})})},
      {"map", types::Any(types::PlainMap{{"k", types::Any("v")}})},
      {"map2", types::Any(types::PlainMap{{"k", types::Any("v")}})},
      {"nothing", types::Any()},
  });
}

// The output, or "error: " and the failure's text.
std::string runComparison(std::string_view text, const types::Any& data) {
  tmpl::Template t("t");
  tmpl::FuncMap funcs = FuncMap();
  for (auto& [name, f] : AssertionComparisons()) funcs[name] = std::move(f);
  t.Funcs(funcs);
  if (Error err = t.Parse(text)) return "parse: " + err.Text();
  Result<std::string> out = t.Execute(types::TemplateValue(data));
  return out ? *out : "error: " + out.error().Text();
}

TEST(StrictComparisonsTest, Table) {
  struct Case {
    const char* text;
    std::string want;  // the output, or a text the failure ends with
  };
  const Case cases[] = {
      // Numbers by exact value, whatever their form.
      {"{{eq .one .oneF}} {{eq .one .oneU}} {{eq .oneF 1}}", "true true true"},
      {"{{eq .big .bigF}} {{gt .big .bigF}} {{lt .bigF .big}}", "false true true"},
      {"{{eq .e2 .hundred}} {{eq .e2 100.0}} {{le .e2 .hundred}}", "true true true"},
      {"{{eq .tenth .tenthF}} {{lt .tenth .tenthF}}", "false true"},  // 0.1 as a double is a little more
      {"{{lt .minI .maxU}} {{gt .maxU .bigF}} {{eq .maxU .maxU}}", "true true true"},
      {"{{eq .zero 0}} {{eq .zero -0.0}} {{ne .one 2}}", "true true true"},
      // No value: equal only to no value, never ordered.
      {"{{eq .nothing .zero}} {{eq .nothing .missing}} {{ne .nothing 0}}", "false true true"},
      {"{{lt .nothing 1}}", "error: cannot compare no value with a number" + std::string(kOrderRefusal)},
      // eq stops at the first match and at the first refusal.
      {"{{eq 2 1 2}} {{eq 2 2 \"x\"}} {{eq 2 1 3}}", "true true false"},
      {"{{eq 2 \"x\" 2}}", "error: cannot compare a number with text" + std::string(kEqualRefusal)},
      {"{{eq 2}}", "error: needs a second value to compare the first with"},
      {"{{eq .one .text1}}", "error: cannot compare a number with text" + std::string(kEqualRefusal)},
      {"{{ne .yes \"true\"}}", "error: cannot compare a true/false value with text" + std::string(kEqualRefusal)},
      {"{{eq .yes true}} {{ne .yes false}}", "true true"},
      // NaN and the infinities.
      {"{{eq .nan .nan}} {{ne .nan .nan}} {{eq .nan 1}}", "false true false"},
      {"{{lt .nan 1}}", "error: cannot order a floating-point not-a-number value"},
      {"{{gt .inf .maxU}} {{lt .ninf .minI}} {{eq .inf .inf}} {{gt .inf .e2}}", "true true true true"},
      // Text bytewise.
      {"{{lt .B .a}} {{lt \"a\" \"ab\"}} {{ge \"b\" \"ab\"}} {{lt \"\\u00e9\" \"z\"}}", "true true true false"},
      {"{{lt .a 1}}", "error: cannot compare text with a number" + std::string(kOrderRefusal)},
      {"{{lt .yes .yes}}",
       "error: cannot compare a true/false value with a true/false value" + std::string(kOrderRefusal)},
      // Lists and maps are never compared.
      {"{{eq .list .list2}}", "error: cannot compare a list with a list" + std::string(kEqualRefusal)},
      {"{{ne .map .map2}}", "error: cannot compare a map with a map" + std::string(kEqualRefusal)},
      {"{{lt .list .list2}}", "error: cannot compare a list with a list" + std::string(kOrderRefusal)},
      {"{{eq .nothing .list}}", "false"},
  };
  const types::Any data = numbers();
  for (const Case& c : cases) {
    const std::string got = runComparison(c.text, data);
    if (c.want.starts_with("error: ")) {
      ASSERT_TRUE(got.starts_with("error: ")) << c.text << " gave " << got;
      EXPECT_TRUE(got.ends_with(c.want.substr(7))) << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

TEST(StrictComparisonsTest, HoldsTheSixAndOnlyThose) {
  tmpl::FuncMap m = AssertionComparisons();
  std::vector<std::string> names;
  for (const auto& [name, f] : m) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"eq", "ge", "gt", "le", "lt", "ne"}));
}

TEST(OrderNumbersTest, ExactThenDouble) {
  using tmpl::Value;
  const Value numberText = Value::StringView("1e400", &types::kTemplateNumberText);
  const Value garbled = Value::StringView("1e", &types::kTemplateNumberText);
  const Value inf = Value::Float(std::numeric_limits<double>::infinity());
  EXPECT_EQ(OrderNumbers(Value::Int(1), Value::Float(1.0)), 0);
  EXPECT_EQ(OrderNumbers(numberText, Value::Float(1.7976931348623157e308)), 1);
  // An infinity falls to the double comparison: 1e400 reads there as the infinity it exceeds.
  EXPECT_EQ(OrderNumbers(numberText, inf), 0);
  // Text that is no decimal notation reads as zero there.
  EXPECT_EQ(OrderNumbers(garbled, inf), -1);
  EXPECT_EQ(OrderNumbers(Value::Float(std::nan("")), Value::Int(0)), std::nullopt);
  EXPECT_EQ(OrderNumbers(Value::String("1"), Value::Int(1)), std::nullopt);  // text is not a number
}

TEST(ExactNumberTest, CompareTable) {
  struct Case {
    std::optional<ExactNumber> a, b;
    int want;
  };
  const auto text = [](std::string_view s) { return ExactNumber::OfDecimalText(s); };
  const Case cases[] = {
      {text("1.00"), ExactNumber::OfInt(1), 0},
      {text("1e0"), text("10e-1"), 0},
      {text("-0.0"), ExactNumber::OfInt(0), 0},
      {text("+12.5e1"), text("125"), 0},
      {text("0.5"), ExactNumber::OfFloat(0.5), 0},
      {text("0.1"), ExactNumber::OfFloat(0.1), -1},
      {ExactNumber::OfFloat(5e-324), text("0"), 1},
      {ExactNumber::OfFloat(-5e-324), text("-4.9406564584124654e-324"), -1},
      {ExactNumber::OfFloat(1.7976931348623157e308), text("1.7976931348623157e308"), 1},
      {ExactNumber::OfInt(std::numeric_limits<int64_t>::min()), text("-9223372036854775808"), 0},
      {ExactNumber::OfUint(18446744073709551615u), text("1.8446744073709551615e19"), 0},
      {text("-2"), text("-10"), 1},
      {text("12"), text("123e-1"), -1},
      {text("1e1000000"), text("9e999999"), 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(cases[i].a && cases[i].b) << i;
    EXPECT_EQ(Compare(*cases[i].a, *cases[i].b), cases[i].want) << i;
    EXPECT_EQ(Compare(*cases[i].b, *cases[i].a), -cases[i].want) << i;
  }
  for (std::string_view bad : {"", "-", ".", "1e", "1e+", "1.2.3", "0x10", "1 ", "1e1000001", "1e-999999x"}) {
    EXPECT_FALSE(ExactNumber::OfDecimalText(bad)) << bad;
  }
  EXPECT_FALSE(ExactNumber::OfFloat(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(ExactNumber::OfFloat(std::nan("")));
}

}  // namespace compare_test
}  // namespace vorlane::gotmpl
