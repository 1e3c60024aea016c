#include "platform/jsonschema/schema.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/json/errors.h"

namespace vorlane::jsonschema {
namespace {

TEST(Schema, ReadsEveryKeywordAndWritesItBack) {
  const std::string text = R"({"$schema":"https://json-schema.org/draft/2020-12/schema","$id":"https://x/s","$ref":"#/$defs/a",)"
      R"("$anchor":"top","$dynamicAnchor":"meta","$dynamicRef":"#meta","$comment":"c",)"
      R"("$vocabulary":{"https://json-schema.org/draft/2020-12/vocab/core":true},"$defs":{"a":true},)"
      R"("definitions":{"old":false},"title":"t","description":"d","default":{"x":[1]},"deprecated":true,)"
      R"("readOnly":true,"writeOnly":true,"examples":[1,"two"],"type":["string","null"],"enum":[1,null],)"
      R"("const":null,"multipleOf":0.5,"minimum":-1,"maximum":1e3,"exclusiveMinimum":-2,"exclusiveMaximum":1.50,)"
      R"("minLength":1,"maxLength":9,"pattern":"^a","minItems":0,"maxItems":3,"uniqueItems":true,"minContains":1,)"
      R"("maxContains":2,"minProperties":1,"maxProperties":4,"required":["z","a"],"dependentRequired":{"a":["b"]},)"
      R"("prefixItems":[true],"items":{"type":"integer"},"contains":false,)"
      R"("properties":{"z":true,"a":{"type":"string"}},"patternProperties":{"^x-":true},)"
      R"("additionalProperties":false,"propertyNames":{"maxLength":3},"allOf":[true],"anyOf":[true],"oneOf":[true],)"
      R"("not":false,"if":true,"then":true,"else":false,"dependentSchemas":{"a":true},)"
      R"("dependencies":{"b":["c"],"c":{"type":"object"}},"unevaluatedItems":false,"unevaluatedProperties":false,)"
      R"("format":"date","contentEncoding":"base64","contentMediaType":"application/json","contentSchema":true,)"
      R"("x-own":{"k":1}})";
  auto s = ReadJSON(text);
  ASSERT_TRUE(s.has_value()) << s.error().Text();
  EXPECT_EQ(s->Types, (std::vector<std::string>{"string", "null"}));
  EXPECT_TRUE(s->Const.has_value() && s->Const->IsNull());  // const null is present
  EXPECT_EQ(s->ExclusiveMaximum->Text, "1.50");               // numbers keep their text
  EXPECT_EQ(s->PropertyOrder, (std::vector<std::string>{"z", "a"}));
  EXPECT_TRUE(s->AdditionalProperties->IsFalse());
  EXPECT_TRUE(s->Defs["a"]->IsTrue());
  EXPECT_EQ(s->DependencyStrings["b"], std::vector<std::string>{"c"});
  EXPECT_EQ(s->DependencySchemas["c"]->Type, "object");
  EXPECT_EQ(s->Extra["x-own"].JSON(), R"({"k":1})");

  // Written back it reads to the same record, properties in their written order.
  const std::string out = WriteJSON(*s);
  EXPECT_NE(out.find(R"("properties":{"z":true,"a":{"type":"string"}})"), std::string::npos) << out;
  auto again = ReadJSON(out);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *s);
}

TEST(Schema, OlderArrayItemsAndBooleans) {
  auto s = ReadJSON(R"({"items":[{"type":"string"},true],"additionalItems":false})");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->ItemsArray.size(), 2u);
  EXPECT_FALSE(s->Items);
  EXPECT_EQ(WriteJSON(*s), R"({"items":[{"type":"string"},true],"additionalItems":false})");
  EXPECT_EQ(WriteJSON(Schema::True()), "true");
  EXPECT_EQ(WriteJSON(Schema::False()), "false");
}

TEST(Schema, CopyIsDeep) {
  auto s = ReadJSON(R"({"properties":{"a":{"items":{"type":"string"}}}})");
  ASSERT_TRUE(s.has_value());
  Schema copy = *s;
  copy.Properties["a"]->Items->Type = "integer";
  EXPECT_EQ(s->Properties["a"]->Items->Type, "string");
  EXPECT_NE(copy, *s);
}

TEST(Schema, CopiesShareUntilWrittenThrough) {
  auto s = ReadJSON(R"({"$defs":{"d":{"properties":{"x":{"type":"string"}}}},"allOf":[{"not":{"minimum":1}}]})");
  ASSERT_TRUE(s.has_value());
  const Schema& original = *s;
  const Schema* inner = original.Defs.at("d")->Properties.at("x").get();
  Schema a = original;
  Schema b = a;
  // Reading a copy keeps the sharing; writing one copy changes neither the original nor the other.
  EXPECT_EQ(std::as_const(a).Defs.at("d")->Properties.at("x").get(), inner);
  a.Defs["d"]->Properties["x"]->Type = "integer";
  a.AllOf[0].Not->Minimum = Number{"2"};
  EXPECT_EQ(inner->Type, "string");
  EXPECT_EQ(original.Defs.at("d")->Properties.at("x").get(), inner);
  EXPECT_EQ(std::as_const(b).Defs.at("d")->Properties.at("x")->Type, "string");
  EXPECT_EQ(std::as_const(b).AllOf[0].Not->Minimum->Text, "1");
  EXPECT_EQ(b, original);
  EXPECT_NE(a, original);
  // A copy taken after the write sees it, and is itself independent of the writer.
  Schema c = a;
  a.Defs["d"]->Properties["x"]->Type = "boolean";
  EXPECT_EQ(std::as_const(c).Defs.at("d")->Properties.at("x")->Type, "integer");
  // Equal content under different pointers still compares equal.
  Schema d = *ReadJSON(R"({"$defs":{"d":{"properties":{"x":{"type":"string"}}}},"allOf":[{"not":{"minimum":1}}]})");
  EXPECT_EQ(d, original);
}

TEST(Schema, TrueAndFalseForms) {
  struct Case {
    std::string text;
    bool isTrue, isFalse;
  };
  const Case cases[] = {
      {"true", true, false},
      {"{}", true, false},
      {"false", false, true},
      {R"({"not":{}})", false, true},
      {R"({"not":true})", false, true},
      {R"({"not":{},"title":"t"})", false, false},
      {R"({"not":{"type":"string"}})", false, false},
      {R"({"not":false})", false, false},
      {R"({"x-own":1})", false, false},
      {R"({"properties":{}})", true, false},  // an empty map reads as no keyword
  };
  for (const Case& c : cases) {
    auto s = ReadJSON(c.text);
    ASSERT_TRUE(s.has_value()) << c.text;
    EXPECT_EQ(s->IsTrue(), c.isTrue) << c.text;
    EXPECT_EQ(s->IsFalse(), c.isFalse) << c.text;
  }
}

TEST(Schema, ReadErrorsNameTheKindFound) {
  struct Case {
    const char* text;
    const char* value;  // the kind found
    const char* field;
  };
  const Case cases[] = {
      {R"("a")", "string", ""},
      {R"([])", "array", ""},
      {R"({"type":5})", "number", "type"},
      {R"({"properties":[]})", "array", "properties"},
      {R"({"properties":{"a":{"minLength":"3"}}})", "string", "properties.a.minLength"},
      {R"({"minLength":-1})", "number -1", "minLength"},
      {R"({"maxItems":1.5})", "number 1.5", "maxItems"},
      {R"({"multipleOf":0})", "number 0", "multipleOf"},
      {R"({"required":["a",1]})", "number", "required[1]"},
      {R"({"allOf":{}})", "object", "allOf"},
      {R"({"items":[1]})", "number", "items[0]"},
      {R"({"$defs":{"a":null}})", "null", "$defs.a"},
      {R"({"uniqueItems":"yes"})", "string", "uniqueItems"},
  };
  for (const Case& c : cases) {
    auto s = ReadJSON(c.text);
    ASSERT_FALSE(s.has_value()) << c.text;
    const auto* e = As<json::UnmarshalTypeError>(s.error());
    ASSERT_NE(e, nullptr) << c.text << ": " << s.error().Text();
    EXPECT_EQ(e->Value, c.value) << c.text;
    EXPECT_EQ(e->Field, c.field) << c.text;
  }
  EXPECT_EQ(ReadJSON(R"({"type":5})").error().Text(),
            "json: cannot unmarshal number into field type of type string or []string");
}

TEST(Schema, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += R"({"not":)";
  deep += "true";
  for (int i = 0; i < 2000; ++i) deep += "}";
  auto s = ReadJSON(deep);
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().Text().find("nested deeper than 512"), std::string::npos) << s.error().Text();
}

}  // namespace
}  // namespace vorlane::jsonschema
