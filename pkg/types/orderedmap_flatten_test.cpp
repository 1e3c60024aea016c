#include <gtest/gtest.h>

#include "pkg/types/orderedmap.h"

namespace vorlane::types {
namespace {

MapRef mapOf(std::initializer_list<std::pair<std::string, Any>> members) {
  MapRef m = NewOrderedMap<Any>();
  for (const auto& [k, v] : members) m->Set(k, v);
  return m;
}

TEST(OrderedMapTemplate, DeepViewTurnsFreeFormNestingIntoPlainMaps) {
  auto texts = NewOrderedMap<std::string>();
  texts->Set("t", "x");
  MapRef top = mapOf({{"z", Any(1)},
                      {"b", Any(mapOf({{"l", Any(List{Any(1), Any(mapOf({{"q", Any("v")}}))})}}))},
                      {"absent", Any(MapRef{})},
                      {"empty", Any(NewOrderedMap<Any>())}});
  PlainMap deep = top->TemplateAlphabeticalMapDeep();
  std::vector<std::string> keys;
  for (const auto& [k, v] : deep) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"absent", "b", "empty", "z"}));
  EXPECT_TRUE(deep["absent"].IsAbsent());
  ASSERT_NE(deep["empty"].As<PlainMap>(), nullptr);
  EXPECT_TRUE(deep["empty"].As<PlainMap>()->empty());
  const PlainMap* b = deep["b"].As<PlainMap>();
  ASSERT_NE(b, nullptr);
  const List* l = b->at("l").As<List>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ((*l)[0], Any(1));
  EXPECT_EQ((*l)[1], Any(PlainMap{{"q", Any("v")}}));

  // The shallow view keeps the stored values themselves.
  PlainMap shallow = top->TemplateAlphabeticalMap();
  EXPECT_EQ(shallow["b"].As<MapRef>()->get(), top->Find("b")->As<MapRef>()->get());
  // A map over another value type stays typed.
  EXPECT_EQ(texts->TemplateAlphabeticalMapDeep().at("t"), "x");
}

TEST(OrderedMapLeaves, FlattenWalksNonEmptyMapsOnly) {
  OrderedMap<Any> m;
  m.Set("a", Any(mapOf({{"b", Any(1)}, {"c", Any(NewOrderedMap<Any>())}})));
  m.Set("d", Any(List{Any(1)}));
  m.Set("x.y", Any(1));
  m.Set("x", Any(mapOf({{"y", Any(2)}})));
  m.Set("p", Any(PlainMap{{"k", Any(1)}}));
  m.Set("n", Any(MapRef{}));
  std::vector<std::string> paths;
  for (const auto& leaf : FlattenLeaves(m)) paths.push_back(leaf.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.b", "a.c", "d", "x.y", "x.y", "p", "n"}));
  EXPECT_EQ(FlattenLeaves(m)[0].Value, Any(1));
  EXPECT_TRUE(FlattenLeaves(OrderedMap<Any>{}).empty());
}

TEST(OrderedMapLeaves, SetLeafAtPath) {
  MapRef m = NewOrderedMap<Any>();
  SetLeafAtPath(m, "a.b.c", Any(1));
  SetLeafAtPath(m, "a.x", Any(2));
  std::vector<std::string> paths;
  for (const auto& leaf : FlattenLeaves(*m)) paths.push_back(leaf.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.b.c", "a.x"}));

  // A text on the way becomes a map in the same place; every holder of a map sees the change.
  MapRef shared = mapOf({{"k", Any(1)}});
  MapRef n = mapOf({{"first", Any("text")}, {"s", Any(shared)}, {"last", Any(1)}});
  SetLeafAtPath(n, "first.b", Any(3));
  SetLeafAtPath(n, "s.k2", Any(4));
  EXPECT_EQ(n->Keys(), (std::vector<std::string>{"first", "s", "last"}));
  EXPECT_EQ(*(*n->Find("first")->As<MapRef>())->Find("b"), Any(3));
  EXPECT_EQ(shared->Keys(), (std::vector<std::string>{"k", "k2"}));

  // Empty segments are keys: a trailing dot sets the empty key.
  SetLeafAtPath(n, "e.", Any(5));
  EXPECT_EQ(*(*n->Find("e")->As<MapRef>())->Find(""), Any(5));
  SetLeafAtPath(n, "", Any(6));
  EXPECT_EQ(*n->Find(""), Any(6));
}

TEST(OrderedMapLeavesDeathTest, SetLeafAtPathIntoAnAbsentMapStops) {
  EXPECT_DEATH(SetLeafAtPath(MapRef{}, "a", Any(1)), "types.OrderedMap.Set: receiver is nil");
  MapRef m = mapOf({{"a", Any(MapRef{})}});
  EXPECT_DEATH(SetLeafAtPath(m, "a.b", Any(1)), "types.OrderedMap.Set: receiver is nil");
}

}  // namespace
}  // namespace vorlane::types
