#include "pkg/types/orderedmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::types {
namespace {

using Keys_ = std::vector<std::string>;

TEST(OrderedMap, SetAppendsNewKeysAndReplacesInPlace) {
  OrderedMap<int> m;
  m.Set("b", 1);
  m.Set("a", 2);
  m.Set("b", 3);
  EXPECT_EQ(m.Keys(), (Keys_{"b", "a"}));
  EXPECT_EQ(m.Get("b"), (std::pair<int, bool>{3, true}));
  EXPECT_EQ(m.Len(), 2u);
}

TEST(OrderedMap, DeleteKeepsOrderAndASetAgainGoesLast) {
  OrderedMap<int> m;
  for (const char* k : {"a", "b", "c"}) m.Set(k, 1);
  EXPECT_TRUE(m.Delete("a"));
  EXPECT_FALSE(m.Delete("a"));
  EXPECT_FALSE(m.Delete("zz"));
  EXPECT_EQ(m.Keys(), (Keys_{"b", "c"}));
  m.Set("a", 9);
  EXPECT_EQ(m.Keys(), (Keys_{"b", "c", "a"}));
  EXPECT_TRUE(m.Delete("c"));
  EXPECT_EQ(m.Keys(), (Keys_{"b", "a"}));
  EXPECT_FALSE(m.Has("c"));
}

TEST(OrderedMap, ZeroValueInARecordIsAnEmptyMap) {
  struct Holder {
    OrderedMap<std::string> m;
  } h;
  EXPECT_EQ(h.m.Len(), 0u);
  EXPECT_FALSE(h.m.Get("x").second);
  EXPECT_TRUE(h.m.IsZero());
  h.m.Set("x", "y");
  EXPECT_FALSE(h.m.IsZero());
  EXPECT_TRUE(h.m.Delete("x"));
  EXPECT_TRUE(h.m.IsZero());
  EXPECT_TRUE(h.m.IsEmpty());
}

TEST(OrderedMap, AbsentReferenceReadsAsEmpty) {
  std::shared_ptr<OrderedMap<int>> absent;
  EXPECT_EQ(Len(absent), 0u);
  EXPECT_EQ(Get(absent, "a"), (std::pair<int, bool>{0, false}));
  EXPECT_FALSE(Delete(absent, "a"));
  EXPECT_TRUE(Keys(absent).empty());
  int visits = 0;
  All(absent, [&](const std::string&, int) { return ++visits, true; });
  EXPECT_EQ(visits, 0);
}

TEST(OrderedMapDeathTest, SetOnAnAbsentReferenceStops) {
  std::shared_ptr<OrderedMap<int>> absent;
  EXPECT_DEATH(Set(absent, "a", 1), "types.OrderedMap.Set: receiver is nil; construct via NewOrderedMap");
}

TEST(OrderedMap, KeysIsACopy) {
  auto m = NewOrderedMap<int>();
  m->Set("a", 1);
  auto keys = m->Keys();
  keys.push_back("b");
  keys[0] = "z";
  EXPECT_EQ(m->Keys(), (Keys_{"a"}));
  EXPECT_FALSE(m->Has("b"));
}

TEST(OrderedMap, WalkStopsAndSkipsKeysAddedOnTheWay) {
  OrderedMap<int> m;
  for (const char* k : {"a", "b", "c"}) m.Set(k, 1);
  Keys_ seen;
  m.All([&](const std::string& k, int) {
    seen.push_back(k);
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (Keys_{"a", "b"}));

  seen.clear();
  std::vector<int> values;
  m.All([&](const std::string& k, int v) {
    seen.push_back(k);
    values.push_back(v);
    if (k == "a") {
      m.Set("new", 5);
      m.Set("c", 7);  // ahead of the walk: seen with its new value
    }
    return true;
  });
  EXPECT_EQ(seen, (Keys_{"a", "b", "c"}));
  EXPECT_EQ(values, (std::vector<int>{1, 1, 7}));
  EXPECT_EQ(m.Len(), 4u);
}

TEST(OrderedMap, EmptyAndDottedKeysAreOrdinary) {
  OrderedMap<int> m;
  m.Set("", 1);
  m.Set("a.b", 2);
  m.Set("line\nbreak", 3);
  EXPECT_EQ(m.Get(""), (std::pair<int, bool>{1, true}));
  EXPECT_EQ(m.Get("a.b"), (std::pair<int, bool>{2, true}));
  EXPECT_FALSE(m.Get("a").second);
  EXPECT_EQ(m.Keys(), (Keys_{"", "a.b", "line\nbreak"}));
}

TEST(OrderedMap, CopiesAreIndependentAndCompareByOrder) {
  OrderedMap<int> a;
  a.Set("x", 1);
  a.Set("y", 2);
  OrderedMap<int> b = a;
  EXPECT_EQ(a, b);
  b.Set("x", 5);
  EXPECT_EQ(a.Get("x").first, 1);
  OrderedMap<int> c;
  c.Set("y", 2);
  c.Set("x", 1);
  EXPECT_FALSE(a == c);  // same members, other order
}

TEST(Any, KindsAndDeepEquality) {
  struct Case {
    Any value;
    Any::Kind kind;
  };
  auto m = NewOrderedMap<Any>();
  m->Set("k", Any(1));
  const Case cases[] = {
      {Any(), Any::Kind::kAbsent},          {Any(true), Any::Kind::kBool},
      {Any(-3), Any::Kind::kInt},           {Any(uint64_t{1} << 63), Any::Kind::kUint},
      {Any(1.5), Any::Kind::kFloat},        {Any("t"), Any::Kind::kText},
      {Any(Timestamp{.year = 2001}), Any::Kind::kTime},
      {Any(NumberText{"1.50"}), Any::Kind::kNumberText},
      {Any(List{Any(1)}), Any::Kind::kList}, {Any(m), Any::Kind::kMap},
      {Any(PlainMap{{"a", Any(1)}}), Any::Kind::kPlainMap},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.GetKind(), c.kind);
  // Text and number text are different kinds even with the same characters.
  EXPECT_FALSE(Any("1.50") == Any(NumberText{"1.50"}));
  auto m2 = NewOrderedMap<Any>();
  m2->Set("k", Any(1));
  EXPECT_EQ(Any(m), Any(m2));
  m2->Set("k", Any(2));
  EXPECT_FALSE(Any(m) == Any(m2));
  EXPECT_EQ(Any(MapRef{}), Any(MapRef{}));
  EXPECT_FALSE(Any(MapRef{}) == Any(m));
}

}  // namespace
}  // namespace vorlane::types
