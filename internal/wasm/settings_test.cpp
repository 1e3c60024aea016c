#include "internal/wasm/settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "pkg/types/orderedmap.h"
#include "platform/json/value.h"
#include "platform/testsupport/peer.h"

namespace vorlane::wasm {
namespace {

using jsonschema::Failure;

types::Any parseValue(std::string_view json) {
  auto m = std::make_shared<types::OrderedMap<types::Any>>();
  std::string wrapped = "{\"v\":" + std::string(json) + "}";
  Error err = m->UnmarshalJSON(wrapped);
  EXPECT_FALSE(err) << err.Text();
  const types::Any* v = m->Find("v");
  return v != nullptr ? *v : types::Any();
}

const jsonschema::TreeError* treeOf(const Error& err) { return As<jsonschema::TreeError>(err); }

std::vector<std::string> leafLocations(const Error& err) {
  std::vector<std::string> out;
  const auto* tree = treeOf(err);
  if (tree == nullptr) return out;
  for (const Failure& f : tree->Root.Causes) {
    std::string loc = "/";
    for (size_t i = 0; i < f.InstanceLocation.size(); ++i) loc += (i ? "/" : "") + f.InstanceLocation[i];
    out.push_back(loc + " " + (f.KeywordPath.empty() ? "" : f.KeywordPath.back()));
  }
  return out;
}

TEST(WasmSettingsSchema, EmptySchemaAcceptsEverything) {
  for (const char* v : {"1", "\"x\"", "[1,2]", "null", "{\"a\":{}}"}) {
    EXPECT_EQ(ValidateValueAgainstSchema("", parseValue(v)), Error()) << v;
  }
  EXPECT_EQ(ValidateSettings(PluginDescriptor{}, types::PlainMap{{"a", types::Any(int64_t{1})}}), Error());
}

TEST(WasmSettingsSchema, CompileFailures) {
  auto notJSON = compileSettingsSchema("{\"type\":");
  ASSERT_FALSE(notJSON.has_value());
  EXPECT_EQ(notJSON.error().Text(), json::Value::Parse("{\"type\":").error().Text());

  auto meta = compileSettingsSchema(R"({"type": 5, "minLength": "x", "properties": {"b": {"type": 1}, "a": 2}})");
  ASSERT_FALSE(meta.has_value());
  const auto* metaErr = As<jsonschema::MetaSchemaError>(meta.error());
  ASSERT_NE(metaErr, nullptr);
  const auto* tree = treeOf(metaErr->Err);
  ASSERT_NE(tree, nullptr);
  // Every group's causes are in the fixed order.
  std::function<void(const Failure&)> check = [&](const Failure& f) {
    for (size_t i = 1; i < f.Causes.size(); ++i) {
      EXPECT_LE(compareCauses(keyOf(f.Causes[i - 1]), keyOf(f.Causes[i])), 0);
    }
    for (const Failure& c : f.Causes) check(c);
  };
  check(tree->Root);
  EXPECT_GE(tree->Root.Causes.size(), 2u);

  // What a document cannot reach, or what cannot be evaluated, is refused, never a crash.
  const char* refused[] = {
      R"({"$ref": "other.json"})",
      R"({"$ref": "https://example.com/schema.json"})",
      R"({"$schema": "https://example.com/meta.json"})",
      R"({"$ref": "#/$defs/missing"})",
  };
  for (const char* s : refused) EXPECT_FALSE(compileSettingsSchema(s).has_value()) << s;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{\"not\":";
  deep += "true";
  for (int i = 0; i < 100000; ++i) deep += "}";
  EXPECT_FALSE(compileSettingsSchema(deep).has_value());
  // A pattern that cannot compile is refused when the schema compiles, wherever it sits; data that
  // merely looks like a pattern is not a pattern.
  const char* badPatterns[] = {
      R"({"pattern": "(("})",
      R"({"properties": {"a": {"prefixItems": [{"pattern": "[z"}]}}})",
      R"({"patternProperties": {"((": {}}})",
      R"({"anyOf": [{}, {"not": {"pattern": "(?<"}}]})",
  };
  for (const char* s : badPatterns) {
    auto r = compileSettingsSchema(s);
    ASSERT_FALSE(r.has_value()) << s;
    EXPECT_TRUE(r.error().Text().starts_with("pattern ")) << r.error().Text();
  }
  EXPECT_TRUE(compileSettingsSchema(R"({"default": {"pattern": "(("}, "const": {"pattern": "(("}})").has_value());
  EXPECT_TRUE(compileSettingsSchema(R"({"properties": {"pattern": {"type": "string"}}})").has_value());
  // A schema that refers to itself without end still answers.
  (void)ValidateValueAgainstSchema(R"({"$ref": "#"})", parseValue("1"));
  EXPECT_FALSE(ValidateValueAgainstSchema(R"({"$defs": {"a": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})",
                                          parseValue("1")) == Error());
}

TEST(WasmSettingsSchema, DraftDefaultsTo202012) {
  // prefixItems means nothing before 2020-12.
  const char* schema = R"({"prefixItems": [{"type": "integer"}]})";
  EXPECT_NE(ValidateValueAgainstSchema(schema, parseValue("[\"x\"]")), Error());
  EXPECT_EQ(ValidateValueAgainstSchema(schema, parseValue("[1]")), Error());
  // format only annotates.
  EXPECT_EQ(ValidateValueAgainstSchema(R"({"format": "email"})", parseValue("\"not an email\"")), Error());
}

TEST(WasmSettingsSchema, CausesInTheirFixedOrder) {
  struct Case {
    std::string what, schema, value;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"index 9 before index 10", R"({"items": {"type": "integer"}})", "[0,1,2,3,4,5,6,7,8,\"a\",\"b\"]",
       {"/9 type", "/10 type"}},
      {"an index before a key", R"({"additionalProperties": {"type": "integer"}})", R"({"-": "x", "5": "y"})",
       {"/5 type", "/- type"}},
      {"same place: by keyword path", R"({"pattern": "^z", "minLength": 5})", "\"ab\"",
       {"/ minLength", "/ pattern"}},
      {"shorter position first", R"({"type": "object", "properties": {"a": {"type": "object",
         "properties": {"b": {"type": "string"}}, "required": ["c"]}}})",
       R"({"a": {"b": 1}})", {"/a required", "/a/b type"}},
  };
  for (const Case& c : cases) {
    Error err = ValidateValueAgainstSchema(c.schema, parseValue(c.value));
    ASSERT_NE(treeOf(err), nullptr) << c.what << ": " << err.Text();
    EXPECT_EQ(leafLocations(err), c.want) << c.what;
  }
}

TEST(WasmSettingsSchema, TokenAndPositionOrder) {
  struct Case {
    std::string a, b;
    int want;
  };
  const Case cases[] = {
      {"9", "10", -1}, {"10", "9", 1}, {"10", "10", 0}, {"0", "a", -1}, {"a", "0", 1},
      {"-", "5", 1},   {"a", "b", -1}, {"", "0", 1},    {"01", "1", 1}, {"b", "B", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(compareTokens(c.a, c.b), c.want) << c.a << " vs " << c.b;
  EXPECT_EQ(comparePositions({"a"}, {"a", "0"}), -1);
  EXPECT_EQ(comparePositions({"a", "0"}, {"a"}), 1);
  EXPECT_EQ(comparePositions({}, {}), 0);
  EXPECT_FALSE(isIndexToken(""));
  EXPECT_FALSE(isIndexToken("1a"));
  EXPECT_TRUE(isIndexToken("007"));
}

TEST(WasmSettingsSchema, KeysAndTies) {
  Failure f;
  f.InstanceLocation = {"a"};
  f.SchemaLocation = "mem://settings-schema.json#/properties/a";
  f.KeywordPath = {"type"};
  f.Message = "got string, want integer";
  keyedCause k = keyOf(f);
  EXPECT_EQ(k.document, "mem://settings-schema.json");
  EXPECT_EQ(k.keyword, (std::vector<std::string>{"properties", "a", "type"}));
  EXPECT_EQ(k.text, f.Message);
  Failure group;
  group.SchemaLocation = "mem://settings-schema.json#";
  group.Message = "validation failed";
  keyedCause g = keyOf(group);
  EXPECT_TRUE(g.keyword.empty());
  EXPECT_EQ(g.text, "");  // a node without a kind sorts without its message

  // Equal keys keep the validator's order; documents and messages break ties.
  Failure root;
  Failure x = f, y = f, z = f, w = f;
  x.Message = "b";
  y.Message = "a";
  z.SchemaLocation = "a://other#/properties/a";
  w.Message = "b";
  w.Properties = {"marker"};
  root.Causes = {x, y, z, w};
  orderCauses(root);
  ASSERT_EQ(root.Causes.size(), 4u);
  EXPECT_EQ(root.Causes[0].SchemaLocation, "a://other#/properties/a");
  EXPECT_EQ(root.Causes[1].Message, "a");
  EXPECT_TRUE(root.Causes[2].Properties.empty());
  EXPECT_EQ(root.Causes[3].Properties, std::vector<std::string>{"marker"});

  Failure extra;
  extra.KeywordPath = {"additionalProperties"};
  extra.Properties = {"z", "a", "m"};
  orderCauses(extra);
  EXPECT_EQ(extra.Properties, (std::vector<std::string>{"a", "m", "z"}));
}

TEST(WasmSettingsSchema, AdditionalPropertiesNamesInByteOrder) {
  Error err = ValidateValueAgainstSchema(R"({"additionalProperties": false})", parseValue(R"({"z":1,"a":2,"m":3})"));
  const auto* tree = treeOf(err);
  ASSERT_NE(tree, nullptr) << err.Text();
  bool seen = false;
  std::function<void(const Failure&)> visit = [&](const Failure& f) {
    if (!f.KeywordPath.empty() && f.KeywordPath.back() == "additionalProperties") {
      seen = true;
      EXPECT_TRUE(std::is_sorted(f.Properties.begin(), f.Properties.end()));
    }
    for (const Failure& c : f.Causes) visit(c);
  };
  visit(tree->Root);
  EXPECT_TRUE(seen);
}

TEST(WasmSettingsSchema, WithheldSummaryNamesPlacesNotValues) {
  const char* schema = R"({"type": "object", "required": ["name"], "properties": {"port": {"type": "integer"}}})";
  Error err = ValidateValueAgainstSchema(schema, parseValue(R"({"port": "hunter2"})"));
  auto summary = WithheldValidationFailure(Errorf("step input: %w", err));
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(*summary, "at '/': required; at '/port': type");
  EXPECT_EQ(summary->find("hunter2"), std::string::npos);
  EXPECT_EQ(summary->find("integer"), std::string::npos);

  EXPECT_FALSE(WithheldValidationFailure(New("not a validation failure")).has_value());
  EXPECT_FALSE(WithheldValidationFailure(Error()).has_value());

  Failure bare;  // a root without causes or kind
  EXPECT_EQ(WithheldValidationFailure(Error::Make<jsonschema::TreeError>(bare)), "at '/': the schema");
  Failure leaf;
  leaf.InstanceLocation = {"a", "0"};
  leaf.KeywordPath = {"type"};
  Failure twice;
  twice.Causes = {leaf, leaf};
  EXPECT_EQ(WithheldValidationFailure(Error::Make<jsonschema::TreeError>(twice)), "at '/a/0': type");
}

TEST(WasmSettingsSchema, MetaSchemaCheckAgreesWithPythonJsonschema) {
  const std::vector<std::string> schemas = {
      "{}", "true", "false", R"({"type": 5})", R"({"type": "strin"})", R"({"type": ["string", "null"]})",
      R"({"type": ["string", "string"]})", R"({"minLength": -1})", R"({"minLength": 1.5})", R"({"minLength": 2.0})",
      R"({"required": "a"})", R"({"required": ["a", "a"]})", R"({"properties": {"a": 1}})",
      R"({"properties": {"a": {"type": "integer"}}, "additionalProperties": false})", R"({"enum": []})",
      R"({"enum": [1, "a", null]})", R"({"$ref": "#/$defs/a", "$defs": {"a": {}}})", R"({"$defs": {"a": 3}})",
      R"({"items": [{}]})", R"({"prefixItems": [{}], "items": false})", R"({"allOf": []})", R"({"anyOf": [{}]})",
      R"({"multipleOf": 0})", R"({"multipleOf": 0.5})", R"({"unknownKeyword": 1})", R"({"$id": 3})",
      R"({"dependentRequired": {"a": ["b"]}})", R"({"dependentRequired": {"a": "b"}})", R"({"const": {"a": [1]}})",
      R"({"$schema": "https://json-schema.org/draft/2020-12/schema", "type": "object"})", "[]", "1", "\"string\"",
      R"({"maxItems": 1e2})", R"({"uniqueItems": "yes"})", R"({"contentEncoding": 5})", R"({"format": 5})",
      R"({"if": {}, "then": 1})",
  };
  std::string input;
  for (const std::string& s : schemas) input += s + "\n";
  const std::string script =
      "import sys, json\n"
      "from jsonschema import Draft202012Validator\n"
      "from jsonschema.exceptions import SchemaError\n"
      "for line in sys.stdin:\n"
      "    try:\n"
      "        Draft202012Validator.check_schema(json.loads(line))\n"
      "        print(\"pass\")\n"
      "    except SchemaError:\n"
      "        print(\"fail\")\n";
  auto out = testsupport::RunWithInput("/usr/bin/python3 -c '" + script + "'", input);
  ASSERT_TRUE(out.has_value()) << "python3-jsonschema did not run";
  const std::vector<std::string> answers = testsupport::Lines(*out);
  ASSERT_EQ(answers.size(), schemas.size());
  for (size_t i = 0; i < schemas.size(); ++i) {
    auto compiled = compileSettingsSchema(schemas[i]);
    const bool passesMeta = compiled.has_value() || As<jsonschema::MetaSchemaError>(compiled.error()) == nullptr;
    EXPECT_EQ(passesMeta ? "pass" : "fail", answers[i]) << schemas[i];
  }
}

}  // namespace
}  // namespace vorlane::wasm
