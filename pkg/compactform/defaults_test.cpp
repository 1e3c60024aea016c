// Defaults read out of compiled schemas, and authored values laid over them.

#include <memory>

#include <gtest/gtest.h>

#include "pkg/compactform/support_test.h"

namespace vorlane::compactform {
namespace {

using types::Any;
using types::OrderedMap;
using testing::parseYAML;

types::PlainMap compiled(const std::string& text) {
  auto doc = parseYAML(text);
  auto got = Compile(doc.get());
  EXPECT_TRUE(got.has_value()) << got.error().Text();
  return got ? *got : types::PlainMap();
}

OrderedMap<Any> ordered(const std::string& json) {
  OrderedMap<Any> m;
  Error err = m.UnmarshalJSON(json);
  EXPECT_FALSE(err) << err.Text();
  return m;
}

std::string text(const OrderedMap<Any>& m) { return m.MarshalJSON().value_or("?"); }

TEST(CompactformDefaults, PillarDefaults) {
  const types::PlainMap schema = compiled(
      "values:\n  replicas: {type: integer, default: 2}\n  image: {type: string}\n"
      "  db:\n    host: {type: string, default: h}\n    port: {type: integer}\n"
      "  quiet:\n    a: {type: string}\n"
      "  ref: {$ref: \"#/$defs/x\", default: 1}\n"
      "  both: {type: object, default: {}, properties: {x: {type: integer, default: 1}}}\n"
      "  b: {type: integer, default: 1}\n  C: {type: integer, default: 0}\n  a: {type: string, default: null}\n");
  struct Case {
    std::string pillar, json;
  };
  const std::vector<Case> cases = {
      // Byte order of names (capitals first), nested groups only when they hold a default, $ref
      // contributing nothing, `default` over `properties`, an absent default kept.
      {"values", R"({"C":0,"a":null,"b":1,"both":{},"db":{"host":"h"},"replicas":2})"},
      {"infra", "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(PillarDefaults(schema, c.pillar)), c.json) << c.pillar;
  EXPECT_EQ(PillarDefaults(compiled("{type: string}"), "values").Len(), 0u);
  EXPECT_EQ(PillarDefaults(compiled("{values: {type: integer, default: 1}}"), "values").Len(), 0u);
}

TEST(CompactformDefaults, Merge) {
  const std::string defaults = R"({"db":{"host":"h","port":5432},"replicas":2})";
  struct Case {
    std::string name, values, defaults, json;
  };
  const std::vector<Case> cases = {
      {"NestedMerges", R"({"db":{"host":"x"}})", defaults, R"({"db":{"host":"x","port":5432},"replicas":2})"},
      {"EmptyGroupStaysEmpty", R"({"db":{}})", defaults, R"({"db":{},"replicas":2})"},
      {"ScalarOverNestedDefault", R"({"db":7})", R"({"db":{"port":5432}})", R"({"db":7})"},
      {"AuthoredOrderFirst", R"({"z":1,"replicas":5})", defaults, R"({"z":1,"replicas":5,"db":{"host":"h","port":5432}})"},
      {"NestedOverScalarDefault", R"({"db":{"a":1}})", R"({"db":3})", R"({"db":{"a":1}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(MergeSchemaDefaults(ordered(c.values), ordered(c.defaults))), c.json) << c.name;
  }
  // The inputs are not changed.
  OrderedMap<Any> values = ordered(R"({"db":{"host":"x"}})");
  OrderedMap<Any> d = ordered(defaults);
  (void)MergeSchemaDefaults(values, d);
  EXPECT_EQ(text(values), R"({"db":{"host":"x"}})");
  EXPECT_EQ(text(d), defaults);
}

TEST(CompactformDefaults, SchemaDefaultsFeedTheMerge) {
  const types::PlainMap schema =
      compiled("values:\n  db:\n    host: {type: string, default: h}\n    port: {type: integer, default: 5432}\n"
               "  replicas: {type: integer, default: 2}\n");
  const auto merged = MergeSchemaDefaults(ordered(R"({"db":{"host":"x"}})"), PillarDefaults(schema, "values"));
  EXPECT_EQ(text(merged), R"({"db":{"host":"x","port":5432},"replicas":2})");
}

}  // namespace
}  // namespace vorlane::compactform
