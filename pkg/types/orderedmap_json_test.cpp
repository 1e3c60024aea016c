#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::types {
namespace {

std::string nested(int lists, std::string_view inner) {
  return std::string(lists, '[') + std::string(inner) + std::string(lists, ']');
}

TEST(OrderedMapJSON, RoundTripsKeepOrderAndNumberText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
      {" { \"b\" : 1.50 , \"a\" : 1e3 } ", R"({"b":1.50,"a":1e3})"},
      {R"({"big":123456789012345678901234567890})", R"({"big":123456789012345678901234567890})"},
      {R"({"l":[],"n":null,"t":true,"f":false,"s":"x"})", R"({"l":[],"n":null,"t":true,"f":false,"s":"x"})"},
      {R"({"o":{"z":[1,{"y":{}}],"a":"\u0041"}})", R"({"o":{"z":[1,{"y":{}}],"a":"A"}})"},
      {R"({"<k>":"a&b"})", R"({"\u003ck\u003e":"a\u0026b"})"},
      {"{}", "{}"},
      {R"({"a":1)", R"({"a":1})"},                 // a missing close at the very end is accepted
      {R"({"a":1} trailing [)", R"({"a":1})"},     // nothing after the close is read
  };
  for (const auto& c : cases) {
    OrderedMap<Any> m;
    ASSERT_FALSE(m.UnmarshalJSON(c.in)) << c.in;
    auto out = m.MarshalJSON();
    ASSERT_TRUE(out) << c.in;
    EXPECT_EQ(*out, c.out) << c.in;
  }
}

TEST(OrderedMapJSON, NumbersAreNumberTextAndListsArePresent) {
  OrderedMap<Any> m;
  ASSERT_FALSE(m.UnmarshalJSON(R"({"n":1.50,"l":[],"z":null,"s":"1.50"})"));
  EXPECT_EQ(*m.Find("n"), Any(NumberText{"1.50"}));
  EXPECT_EQ(*m.Find("s"), Any("1.50"));
  ASSERT_NE(m.Find("l")->As<List>(), nullptr);
  EXPECT_TRUE(m.Find("l")->As<List>()->empty());
  EXPECT_TRUE(m.Find("z")->IsAbsent());
}

TEST(OrderedMapJSON, NullEmptiesTheMap) {
  OrderedMap<Any> m;
  m.Set("old", Any(1));
  ASSERT_FALSE(m.UnmarshalJSON(" \n null \t"));
  EXPECT_TRUE(m.IsZero());
}

TEST(OrderedMapJSON, Failures) {
  struct Case {
    std::string in, message;
    int keptKeys;
  };
  const Case cases[] = {
      {"[]", "expected JSON object, found [", 0},
      {R"("text")", "expected JSON object, found text", 0},
      {"12", "expected JSON object, found 12", 0},
      {"", "reading the opening of a JSON object: ", 0},
      {R"({"a":1,"a":2})", "duplicate key \"a\": a key is written once in an object", 1},
      {R"({"a":1,"\u0061":2})", "duplicate key \"a\": a key is written once in an object", 1},
      {R"({"x":1,"o":{"a":1,"a":2}})", "under key \"o\": duplicate key \"a\": a key is written once in an object", 1},
      {R"({"a":1,"b":})", "reading the JSON value of key \"b\": ", 1},
      {R"({"a":1,)", "reading a JSON key: ", 1},
      {R"({"a":1])", "reading the close of a JSON object: ", 1},
  };
  for (const auto& c : cases) {
    OrderedMap<Any> m;
    Error err = m.UnmarshalJSON(c.in);
    ASSERT_TRUE(err) << c.in;
    EXPECT_EQ(err.Text().substr(0, c.message.size()), c.message) << err.Text();
    EXPECT_EQ(static_cast<int>(m.Len()), c.keptKeys) << c.in;
  }
}

TEST(OrderedMapJSON, DepthIsBoundedAtAHundred) {
  // The member is at depth 1, so 99 more lists reach depth 100: empty there is fine, an
  // element inside it is one level too deep.
  OrderedMap<Any> m;
  EXPECT_FALSE(m.UnmarshalJSON("{\"k\":" + nested(100, "") + "}"));
  Error err = m.UnmarshalJSON("{\"k\":" + nested(100, "1") + "}");
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrOrderedMapDecodeDepthExceeded()));
  EXPECT_EQ(err.Text(), "under key \"k\": a document nests too many levels deep: it is read at most 100 levels deep");
  EXPECT_EQ(errors::CodeOf(err).value_or(""), "document-nesting-depth-exceeded");

  // Objects: the members of the 100th nested map (depth 99) are read, those of the 101st are not.
  std::string deep = "1";
  for (int i = 0; i < 101; ++i) deep = "{\"a\":" + deep + "}";
  EXPECT_TRUE(Is(m.UnmarshalJSON(deep), ErrOrderedMapDecodeDepthExceeded()));
  deep = "{}";
  for (int i = 0; i < 100; ++i) deep = "{\"a\":" + deep + "}";
  EXPECT_FALSE(m.UnmarshalJSON(deep));

  // A failure on the depth leaves the map as it was.
  m.Set("keep", Any(1));
  EXPECT_TRUE(Is(m.unmarshalJSONWithDepth("{}", 101), ErrOrderedMapDecodeDepthExceeded()));
  EXPECT_TRUE(m.Has("keep"));
}

struct Port {
  std::string Name;
  int Number = 0;
};

}  // namespace
}  // namespace vorlane::types

template <>
struct vorlane::record::Fields<vorlane::types::Port> {
  static constexpr auto list = record::fields(record::field("name", &vorlane::types::Port::Name),
                                              record::field("number", &vorlane::types::Port::Number));
};

namespace vorlane::types {
namespace {

static_assert(kJSONRoute<Any> == ValueRoute::kUntyped);
static_assert(kJSONRoute<OrderedMap<int>> == ValueRoute::kOwn);
static_assert(kJSONRoute<std::shared_ptr<OrderedMap<int>>> == ValueRoute::kOwn);
static_assert(kJSONRoute<Port> == ValueRoute::kPlain);
static_assert(kJSONRoute<std::string> == ValueRoute::kPlain);
static_assert(kYAMLRoute<Any> == ValueRoute::kUntyped);
static_assert(kYAMLRoute<Port> == ValueRoute::kPlain);

TEST(OrderedMapJSON, TypedValues) {
  OrderedMap<Port> ports;
  // Record fields match without regard to case; a record's own repeated member is not refused.
  ASSERT_FALSE(ports.UnmarshalJSON(R"({"web":{"NAME":"http","number":80},"db":{"number":1,"number":5432}})"));
  EXPECT_EQ(ports.Keys(), (std::vector<std::string>{"web", "db"}));
  EXPECT_EQ(ports.Find("web")->Name, "http");
  EXPECT_EQ(ports.Find("db")->Number, 5432);
  EXPECT_EQ(*ports.MarshalJSON(), R"({"web":{"name":"http","number":80},"db":{"name":"","number":5432}})");

  Error err = ports.UnmarshalJSON(R"({"web":{"number":"x"}})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("under key \"web\": ", 0), 0u) << err.Text();

  // A nested ordered map decodes itself, strictly, and counts its depth again from zero.
  OrderedMap<OrderedMap<Any>> outer;
  err = outer.UnmarshalJSON(R"({"a":{"x":1,"x":2}})");
  EXPECT_EQ(err.Text(), "under key \"a\": duplicate key \"x\": a key is written once in an object");
  EXPECT_FALSE(outer.UnmarshalJSON("{\"a\":{\"k\":" + nested(99, "1") + "}}"));

  OrderedMap<std::vector<std::string>> lists;
  // A C++ list has no absent state apart from empty: null reads as an empty list.
  ASSERT_FALSE(lists.UnmarshalJSON(R"({"z":["a","b"],"y":null})"));
  EXPECT_EQ(*lists.MarshalJSON(), R"({"z":["a","b"],"y":[]})");
}

TEST(OrderedMapJSON, EncodingFailuresNameTheKey) {
  OrderedMap<Any> m;
  m.Set("x", Any(1.0 / 0.0));
  auto out = m.MarshalJSON();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Text(), "encoding the JSON value of key \"x\": json: unsupported value: +Inf");
}

// A lone value writes as it would inside a map.
TEST(OrderedMapJSON, LoneValues) {
  auto inner = std::make_shared<OrderedMap<Any>>();
  inner->Set("z", Any(1));
  inner->Set("a", Any(NumberText{"1.50"}));
  PlainMap plain{{"b", Any(List{Any(true), Any()})}, {"a", Any(inner)}, {"<", Any("&")}};
  auto out = MarshalJSONAny(Any(plain));
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, R"({"\u003c":"\u0026","a":{"z":1,"a":1.50},"b":[true,null]})");
  EXPECT_EQ(*MarshalJSONAny(Any()), "null");
  auto bad = MarshalJSONAny(Any(List{Any(1.0 / 0.0)}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "json: unsupported value: +Inf");
}

}  // namespace
}  // namespace vorlane::types
