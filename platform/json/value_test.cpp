#include "platform/json/value.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/json/errors.h"

namespace vorlane::json {
namespace {

TEST(JsonValueTest, RoundTripKeepsOrderAndNumberText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {R"( {"b": 1, "a": 2} )", R"({"b":1,"a":2})"},
      {R"({"n":[1.50,-0,1e3,123456789012345678901234567890]})", R"({"n":[1.50,-0,1e3,123456789012345678901234567890]})"},
      {R"(["<&>", "\u00e9", null, true, false, [], {}])", R"(["\u003c\u0026\u003e","é",null,true,false,[],{}])"},
      {R"("\u2028")", R"("\u2028")"},
      {"12", "12"},
  };
  for (const Case& c : cases) {
    auto v = Value::Parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().Text();
    EXPECT_EQ(v->JSON(), c.out);
  }
}

TEST(JsonValueTest, DuplicateKeysAreRefused) {
  struct Case {
    std::string in, key;
    int64_t offset;
  };
  const Case cases[] = {
      {R"({"a":1,"a":2})", "a", 7},
      {R"({"x":{"a":1,"b":2,"\u0061":3}})", "a", 18},  // the same key after unescaping
  };
  for (const Case& c : cases) {
    auto v = Value::Parse(c.in);
    ASSERT_FALSE(v) << c.in;
    const auto* d = As<DuplicateKeyError>(v.error());
    ASSERT_NE(d, nullptr) << v.error().Text();
    EXPECT_EQ(d->Key, c.key);
    EXPECT_EQ(d->Offset, c.offset);
  }
  // Objects large enough to be checked through a set.
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  EXPECT_TRUE(Value::Parse(big + "\"z\":0}"));
  auto dup = Value::Parse(big + "\"k33\":0}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(As<DuplicateKeyError>(dup.error())->Key, "k33");
}

TEST(JsonValueTest, RefusesWhatIsNotExactlyOneValue) {
  for (std::string in : {"", "  ", "{\"a\":1", "[1] [2]", "{\"a\":1}x", "[1,]"}) {
    EXPECT_FALSE(Value::Parse(in)) << in;
  }
  EXPECT_TRUE(Value::Parse(std::string(50, '[') + std::string(50, ']'), 50));
  auto deep = Value::Parse(std::string(51, '[') + std::string(51, ']'), 50);
  ASSERT_FALSE(deep);
  EXPECT_NE(As<DepthError>(deep.error()), nullptr);
}

TEST(JsonValueTest, Indented) {
  auto v = Value::Parse(R"({"a":[1,"<b>"],"e":{}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Indented(), "{\n  \"a\": [\n    1,\n    \"<b>\"\n  ],\n  \"e\": {}\n}\n");
}

TEST(JsonValueTest, BuildAndFind) {
  Value obj = Value::MakeObject();
  ASSERT_FALSE(obj.Add("n", Value::Int(-3)));
  ASSERT_FALSE(obj.Add("f", *Value::Float(0.5)));
  ASSERT_FALSE(obj.Add("s", Value::String("x")));
  EXPECT_NE(As<DuplicateKeyError>(obj.Add("n", Value())), nullptr);
  EXPECT_FALSE(Value::Float(1.0 / 0.0 - 1.0 / 0.0));
  EXPECT_FALSE(Value::Number("1.")) ;
  EXPECT_FALSE(Value::Number("1 "));
  EXPECT_EQ(obj.JSON(), R"({"n":-3,"f":0.5,"s":"x"})");
  ASSERT_NE(obj.Find("s"), nullptr);
  EXPECT_EQ(obj.Find("s")->StringValue(), "x");
  EXPECT_EQ(obj.Find("zz"), nullptr);
  EXPECT_EQ(*Value::Parse(obj.JSON()), obj);
  // Put is for keys the builder knows to be new; a repeated one is a fault of the builder.
  obj.Put("t", Value::Bool(true));
  EXPECT_EQ(obj.JSON(), R"({"n":-3,"f":0.5,"s":"x","t":true})");
  EXPECT_DEATH(obj.Put("s", Value()), "json: Put: duplicate key \"s\"");
}

}  // namespace
}  // namespace vorlane::json
