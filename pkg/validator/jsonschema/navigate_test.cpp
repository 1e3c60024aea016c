#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/adapter.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::schemaOf;

std::vector<std::string> segments(const lib::Schema& s) {
  std::vector<std::string> out;
  for (const subSchema& sub : subSchemas(s)) out.push_back(sub.segment + (sub.definition.empty() ? "" : "=" + sub.definition));
  return out;
}

TEST(SubSchemasTest, EveryKeywordInFixedOrder) {
  // Written in an order different from the fixed one.
  const lib::Schema s = schemaOf(R"({
    "contentSchema": {}, "dependentSchemas": {"z": {}, "a": {}}, "else": {}, "then": {}, "if": {},
    "not": {}, "oneOf": [{}, {}], "anyOf": [{}], "allOf": [{}], "unevaluatedProperties": false,
    "propertyNames": {}, "additionalProperties": {}, "patternProperties": {"^x": {}},
    "properties": {"b": {}, "a/b": {}, "a~b": {}}, "unevaluatedItems": {}, "contains": {},
    "additionalItems": {}, "prefixItems": [{}, {}], "items": {},
    "dependencies": {"d": {}, "names": ["x"]}, "definitions": {"old": {}}, "$defs": {"b": {}, "a": {}}
  })");
  // Map keys in byte order of the keys themselves ("a/b" before "a~b"), escaped in the segment.
  EXPECT_EQ(segments(s), (std::vector<std::string>{
                             "$defs/a=a", "$defs/b=b", "definitions/old=old", "dependencies/d", "prefixItems/0",
                             "prefixItems/1", "items", "additionalItems", "contains", "unevaluatedItems",
                             "properties/a~1b", "properties/a~0b", "properties/b", "patternProperties/^x",
                             "additionalProperties", "propertyNames", "unevaluatedProperties", "allOf/0", "anyOf/0",
                             "oneOf/0", "oneOf/1", "not", "if", "then", "else", "dependentSchemas/a",
                             "dependentSchemas/z", "contentSchema"}));
  // The older array form of items.
  EXPECT_EQ(segments(schemaOf(R"({"items": [{}, {"type": "string"}]})")),
            (std::vector<std::string>{"items/0", "items/1"}));
  EXPECT_TRUE(subSchemas(lib::Schema{}).empty());
  EXPECT_EQ(schemaKeyword(keywordField::kItemsArray), "items");
  EXPECT_EQ(schemaKeyword(keywordField::kDependencies), "dependencies");
}

TEST(SubSchemasTest, DefsComeSortedBeforeProperties) {
  EXPECT_EQ(segments(schemaOf(R"({"properties": {"p": {}}, "$defs": {"b": {}, "a": {}}})")),
            (std::vector<std::string>{"$defs/a=a", "$defs/b=b", "properties/p"}));
}

TEST(EscapePointerSegmentTest, TildeFirst) {
  EXPECT_EQ(escapePointerSegment("a~/b"), "a~0~1b");
  EXPECT_EQ(escapePointerSegment("~1"), "~01");
  EXPECT_EQ(escapePointerSegment(""), "");
}

TEST(SchemaAtPointerTest, Lookups) {
  const lib::Schema s = schemaOf(R"({
    "properties": {"a/b": {"title": "slash"}, "a": {"properties": {"x": {"title": "ax"}}}},
    "items": [{"title": "i0"}, {"title": "i1"}],
    "allOf": [{"title": "all0"}],
    "not": {"title": "not"},
    "$defs": {"X": {"title": "X", "$defs": {"Y": {"title": "Y"}}}}
  })");
  struct Case {
    const char* pointer;
    const char* title;  // nullptr: names nothing
  };
  const Case cases[] = {
      {"/properties/a~1b", "slash"},
      {"/properties/a/properties/x", "ax"},
      {"/items/1", "i1"},
      {"/allOf/0", "all0"},
      {"/not", "not"},
      {"/$defs/X/$defs/Y", "Y"},
      {"/properties/a/b", nullptr},
      {"/properties/missing", nullptr},
      {"/properties", nullptr},
      {"/allOf/1", nullptr},
      {"/nope", nullptr},
      {"/", nullptr},
      {"properties/a", nullptr},
      {"#/properties/a", nullptr},
  };
  for (const Case& c : cases) {
    const lib::Schema* got = schemaAtPointer(s, c.pointer);
    if (c.title == nullptr) {
      EXPECT_EQ(got, nullptr) << c.pointer;
    } else {
      ASSERT_NE(got, nullptr) << c.pointer;
      EXPECT_EQ(got->Title, c.title) << c.pointer;
    }
  }
  EXPECT_EQ(schemaAtPointer(s, ""), &s);
}

TEST(ReferenceTargetTest, OwnDefinitionsFirstThenTheRoot) {
  schemaAdapter a;
  a.root = schemaOf(R"({"$defs": {"X": {"title": "root X"}, "Y": {"title": "root Y"}},
                        "properties": {"p": {"title": "p"}}})");
  const lib::Schema referring = schemaOf(R"({"$defs": {"X": {"title": "own X"}}, "definitions": {"Z": {"title": "old Z"}}})");
  auto title = [](const lib::Schema* s) { return s == nullptr ? std::string("<none>") : s->Title; };
  EXPECT_EQ(title(referenceTarget(a, "#/$defs/X", referring.Defs)), "own X");
  EXPECT_EQ(title(referenceTarget(a, "#/$defs/Y", referring.Defs)), "root Y");
  EXPECT_EQ(title(referenceTarget(a, "#/definitions/X", referring.Defs)), "own X");
  EXPECT_EQ(title(referenceTarget(a, "#/properties/p", referring.Defs)), "p");
  EXPECT_EQ(title(referenceTarget(a, "#", referring.Defs)), "");
  EXPECT_EQ(title(referenceTarget(a, "#/$defs/missing", referring.Defs)), "<none>");
  EXPECT_EQ(title(referenceTarget(a, "other.json#/$defs/X", referring.Defs)), "<none>");
  EXPECT_EQ(title(referenceTarget(a, "https://example.com/s.json", referring.Defs)), "<none>");
  EXPECT_EQ(title(referenceTarget(a, "", referring.Defs)), "<none>");
  schemaAdapter rootless;
  EXPECT_EQ(referenceTarget(rootless, "#/$defs/Y", referring.Defs), nullptr);
  EXPECT_EQ(title(referenceTarget(rootless, "#/$defs/X", referring.Defs)), "own X");
}

TEST(IsTrueSchemaTest, OnlyTheEmptySchema) {
  const lib::Schema empty;
  EXPECT_TRUE(isTrueSchema(&empty));
  EXPECT_FALSE(isTrueSchema(nullptr));
  const lib::Schema extension = schemaOf(R"({"x-vorlane-source": "lib#/schemas/a"})");
  EXPECT_FALSE(isTrueSchema(&extension));
  const lib::Schema closed = lib::Schema::False();
  EXPECT_FALSE(isTrueSchema(&closed));
  const lib::Schema fromTrue = schemaOf("true");
  EXPECT_TRUE(isTrueSchema(&fromTrue));
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
