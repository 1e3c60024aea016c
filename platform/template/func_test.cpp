#include "platform/template/func.h"

#include <gtest/gtest.h>

#include "platform/template/print.h"
#include "platform/template/template.h"

namespace vorlane::tmpl {
namespace {

TEST(Bind, DeclaresGoTypesFromTheSignature) {
  Func repeat = Bind([](Int count, std::string_view s) {
    std::string out;
    for (int64_t i = 0; i < count; ++i) out += s;
    return out;
  });
  ASSERT_EQ(repeat.params.size(), 2u);
  EXPECT_EQ(repeat.params[0]->name, "int");
  EXPECT_EQ(repeat.params[1]->name, "string");
  EXPECT_FALSE(repeat.variadic);
  EXPECT_EQ(repeat.result->name, "string");
  EXPECT_FALSE(repeat.returnsError);
  std::vector<Value> args = {Value::Int(3), Value::StringView("ab")};
  Result<Value> r = repeat.body(args);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->AsString(), "ababab");
  EXPECT_EQ(r->TypeName(), "string");

  Func sum = Bind([](Variadic<Value> xs) -> Result<int64_t> {
    int64_t total = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      if (xs[i].kind() != Kind::kInt) return std::unexpected(New("not an int"));
      total += xs[i].AsInt();
    }
    return total;
  });
  EXPECT_TRUE(sum.variadic);
  EXPECT_TRUE(sum.returnsError);
  EXPECT_EQ(sum.params[0]->name, "interface {}");
  EXPECT_EQ(sum.result->name, "int64");
  std::vector<Value> nums = {Value::Int(1), Value::Int(2, &types::Int64)};
  EXPECT_EQ(sum.body(nums)->AsInt(), 3);
  std::vector<Value> bad = {Value::StringView("x")};
  EXPECT_EQ(sum.body(bad).error().Text(), "not an int");

  Func split = Bind([](std::string_view s) { return std::vector<std::string>{std::string(s), "b"}; });
  EXPECT_EQ(split.result->name, "[]string");
  std::vector<Value> one = {Value::StringView("a")};
  Value list = *split.body(one);
  EXPECT_EQ(list.TypeName(), "[]string");
  EXPECT_EQ(Sprint(std::span<const Value>(&list, 1)), "[a b]");

  Func pairs = Bind([](std::string_view s) { return std::map<std::string, std::string>{{"_0", std::string(s)}}; });
  EXPECT_EQ(pairs.result->name, "map[string]string");
  Value m = *pairs.body(one);
  EXPECT_EQ(Sprint(std::span<const Value>(&m, 1)), "map[_0:a]");
}

TEST(Values, OwnedMapsAreSharedAndSorted) {
  Value m = Value::Map(std::map<std::string, Value, std::less<>>{{"b", Value::Int(2)}, {"a", Value::Nil()}});
  Value copy = m;
  copy.MutableMap()->entries["c"] = Value::String("x");
  EXPECT_EQ(m.Len(), 3u);
  std::vector<std::string_view> keys = m.SortedKeys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], "a");
  EXPECT_EQ(Sprint(std::span<const Value>(&m, 1)), "map[a:<nil> b:2 c:x]");
  std::vector<Value> args = {Value::Float(1.5), Value::StringView("s"), Value::Nil()};
  EXPECT_EQ(SprintfValues("%v|%q|%v|%T", args), "1.5|\"s\"|<nil>|%!T(MISSING)");
}

}  // namespace
}  // namespace vorlane::tmpl
