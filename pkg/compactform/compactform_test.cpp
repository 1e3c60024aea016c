// The compiler as a whole: tables of compact YAML and the JSON it compiles to, of faulty input
// and the located error it gives, the caps on nesting and aliasing, and the compiled schemas
// checked against the draft 2020-12 meta-schema by our evaluator and by python3-jsonschema.

#include <vector>

#include <gtest/gtest.h>

#include "pkg/compactform/support_test.h"
#include "pkg/refcycle/refcycle.h"
#include "platform/json/value.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/jsonschema/schema.h"
#include "platform/testsupport/peer.h"
#include "platform/yaml/encode.h"

namespace vorlane::compactform {
namespace {

using testing::canonicalJSON;
using testing::jsonOf;
using testing::parseYAML;

struct SuccessCase {
  std::string name;
  std::string yaml;
  std::string json;
  bool schema = true;  // false: the rules make this output no JSON Schema on purpose
};

// Every case compiles without libraries.
const std::vector<SuccessCase>& successCases() {
  static const std::vector<SuccessCase> cases = {
      // entry and dispatch
      {"ScalarAtTheRoot", "true", R"({"value":true})"},
      {"SequenceAtTheRoot", "[1, a]", R"({"value":[1,"a"]})", false},
      {"EmptyMappingIsAnImplicitObject", "{}", R"({"type":"object","properties":{},"additionalProperties":false})"},
      {"ModeCompactSkipsTheEscape", "{$mode: compact, type: string, $jsonschema: x}",
       R"({"type":"string","$jsonschema":"x"})", false},
      {"EmptyModeIsIgnored", "{$mode: \"\", type: string}", R"({"type":"string"})"},
      {"NonScalarModeIsIgnored", "{$mode: [a], type: string}", R"({"type":"string"})"},
      {"AllOfBeforeOneOf", "{oneOf: [{type: string}], allOf: [{type: integer}]}",
       R"({"allOf":[{"type":"integer"}],"oneOf":[{"type":"string"}]})"},
      {"TitleAndExamplesAreProperties", "{title: T, examples: E}",
       R"({"type":"object","properties":{"title":"T","examples":"E"},"additionalProperties":false})", false},
      {"PropertiesAlonePassThrough", "{properties: {a: {type: string}}, title: T}",
       R"({"properties":{"a":{"type":"string"}},"title":"T"})"},
      {"CompactKeyBesideProperties", "{type: object, properties: {a: {type: string}}}",
       R"({"type":"object","properties":{"a":{"type":"string"}}})"},
      {"TagTheTextDoesNotFitKeepsTheText", "{type: string, default: !!int abc}",
       R"({"type":"string","default":"abc"})"},
      {"PropertiesNotAMappingGiveAnEmptyMap", "{type: object, properties: [a, b]}",
       R"({"type":"object","properties":{}})"},
      {"QuotedTrueMarksRequired", "{a: {type: string, required: \"true\"}, b: {type: string, required: True}}",
       R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"string"}},"additionalProperties":false,"required":["a"]})"},
      {"AliasCompilesItsTarget", "{a: &p {type: integer}, b: *p}",
       R"({"type":"object","properties":{"a":{"type":"integer"},"b":{"type":"integer"}},"additionalProperties":false})"},
      // compact constraints
      {"IntegerBounds", "{type: integer, min: 1, max: 65535}", R"({"type":"integer","minimum":1,"maximum":65535})"},
      {"NumberBounds", "{type: number, min: 0.5}", R"({"type":"number","minimum":0.5})"},
      {"StringBounds", "{type: string, min: 3}", R"({"type":"string","minLength":3})"},
      {"ArrayBounds", "{type: array, max: 5}", R"({"type":"array","maxItems":5})"},
      {"QuotedBoundStaysText", "{type: number, min: \"5\"}", R"({"type":"number","minimum":"5"})", false},
      {"TypeListWithNull", "{type: [string, null]}", R"({"type":["string",null]})", false},
      {"TypeListWithQuotedNull", "{type: [string, \"null\"]}", R"({"type":["string","null"]})"},
      {"TypeTextAsWritten", "{type: 1}", R"({"type":"1"})", false},
      {"ValuesType", "{valuesType: string}", R"({"additionalProperties":{"type":"string"}})"},
      {"LaterKeyWins", "{type: number, min: 1, minimum: 2}", R"({"type":"number","minimum":2})"},
      {"WhenWithThenGainsIf", "{type: string, when: x, then: {minLength: 1}}",
       R"({"type":"string","x-vorlane-when":"x","if":true,"then":{"minLength":1}})"},
      {"WrittenIfStays", "{type: string, when: x, if: {const: a}, then: {minLength: 1}}",
       R"({"type":"string","x-vorlane-when":"x","if":{"const":"a"},"then":{"minLength":1}})"},
      {"WhenAloneAddsNoIf", "{type: string, when: x}", R"({"type":"string","x-vorlane-when":"x"})"},
      {"IfTrueBesideWhen", "{type: string, when: x, if: true, else: false}",
       R"({"type":"string","x-vorlane-when":"x","if":true,"else":false})"},
      {"VorlaneWords", "{type: string, validate: v, validateMessage: m, sensitive: true}",
       R"({"type":"string","x-vorlane-validate":"v","x-vorlane-validateMessage":"m","x-vorlane-sensitive":true})"},
      {"RequiredMerging", "{type: object, required: [a], properties: {b: {type: string, required: true}, a: {type: integer}}}",
       R"({"type":"object","required":["a","b"],"properties":{"b":{"type":"string"},"a":{"type":"integer"}}})"},
      {"RequiredFromLeavesOnly", "{type: object, properties: {b: {type: string, required: true}}}",
       R"({"type":"object","required":["b"],"properties":{"b":{"type":"string"}}})"},
      {"RequiredLeafAlreadyListed", "{type: object, required: [b], properties: {b: {type: string, required: true}}}",
       R"({"type":"object","required":["b"],"properties":{"b":{"type":"string"}}})"},
      {"ExtensionKeyword", "{type: string, x-vorlane-hint: 1}", R"({"type":"string","x-vorlane-hint":1})"},
      {"DataValuedKeywordsAreData", "{type: object, default: {a: [1, {b: c}]}, enum: [{type: x}]}",
       R"({"type":"object","default":{"a":[1,{"b":"c"}]},"enum":[{"type":"x"}]})"},
      {"Definitions", "{type: object, definitions: {A: {type: string}}}",
       R"({"type":"object","definitions":{"A":{"type":"string"}}})"},
      // implicit objects
      {"ImplicitObject", "{port: {type: integer, required: true}, host: {type: string}}",
       R"({"type":"object","properties":{"port":{"type":"integer"},"host":{"type":"string"}},"additionalProperties":false,"required":["port"]})"},
      {"ImplicitObjectDefs", "{$defs: {A: {type: string}}, a: {$ref: \"#/$defs/A\"}}",
       R"({"type":"object","properties":{"a":{"$ref":"#/$defs/A"}},"additionalProperties":false,"$defs":{"A":{"type":"string"}}})"},
      {"ScalarPropertyIsItsValue", "{enabled: true, name: string}",
       R"({"type":"object","properties":{"enabled":true,"name":"string"},"additionalProperties":false})", false},
      {"SequencePropertyIsAList", "{a: [{type: string}]}",
       R"({"type":"object","properties":{"a":[{"type":"string"}]},"additionalProperties":false})", false},
      // passthrough and escapes
      {"ModeJSONSchemaKeepsCompactWords", "{$mode: jsonschema, type: object, min: 1}", R"({"type":"object","min":1})"},
      {"PassthroughRequiredMerging", "{properties: {a: {type: string, required: true}}, required: [z]}",
       R"({"properties":{"a":{"type":"string"}},"required":["z","a"]})"},
      {"PassthroughDefs", "{properties: {a: {type: string}}, $defs: {}}", R"({"properties":{"a":{"type":"string"}},"$defs":{}})"},
      {"EscapeOpenObject", "{$jsonschema: {type: object, additionalProperties: true, properties: {a: {type: string}}}}",
       R"({"type":"object","additionalProperties":true,"properties":{"a":{"type":"string"}}})"},
      {"EscapeIgnoresSiblings", "{description: d, $jsonschema: {type: string}}", R"({"type":"string"})"},
      {"EscapeBlockString", "$jsonschema: |\n  type: integer\n  min: 2\n  x-vorlane-extra: {a: 1}\n",
       R"({"type":"integer","minimum":2,"x-vorlane-extra":{"a":1}})"},
      {"EscapeBlockStringScalar", "$jsonschema: \"true\"\n", R"({"value":true})"},
      {"EscapeExtensionIsData", "{$jsonschema: {type: string, x-vorlane-extra: {a: 1}}}",
       R"({"type":"string","x-vorlane-extra":{"a":1}})"},
      {"ExtensionOutsideEscapeCompiles", "{type: string, x-vorlane-extra: {a: 1}}",
       R"({"type":"string","x-vorlane-extra":{"type":"object","properties":{"a":1},"additionalProperties":false}})"},
      {"EscapeNestedNoImplicitObject", "{$jsonschema: {type: object, properties: {a: {type: string, min: 1}}}}",
       R"({"type":"object","properties":{"a":{"type":"string","minLength":1}}})"},
      // compositions
      {"AllOfWithDescription", "{allOf: [{type: string}, {minLength: 1}], description: d}",
       R"({"allOf":[{"type":"string"},{"minLength":1}],"description":"d"})"},
      {"OneOfWithWhen", "{oneOf: [{type: string}], when: x, then: {type: string}}",
       R"({"oneOf":[{"type":"string"}],"x-vorlane-when":"x","if":true,"then":{"type":"string"}})"},
      {"CompositionLeavesCompactWords", "{anyOf: [{type: string}], min: 1, required: true}",
       R"({"anyOf":[{"type":"string"}],"min":1,"required":true})", false},
      {"CompositionPropertiesAreOneSchema", "{allOf: [{type: object}], properties: {a: {type: string}}}",
       R"({"allOf":[{"type":"object"}],"properties":{"type":"object","properties":{"a":{"type":"string"}},"additionalProperties":false}})",
       false},
      // in-document references
      {"InDocumentRef", "{$ref: \"#/$defs/A\", description: d}", R"({"$ref":"#/$defs/A","description":"d"})"},
  };
  return cases;
}

TEST(CompactformCompile, CompilesTheTable) {
  for (const SuccessCase& c : successCases()) {
    auto doc = parseYAML(c.yaml);
    auto got = Compile(doc.get());
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(jsonOf(types::Any(*got)), canonicalJSON(c.json)) << c.name;
  }
}

struct FailureCase {
  std::string name;
  std::string yaml;
  std::string code;  // short code of the condition
  std::string path;
  int line;
  std::string keyword;
  std::string message;
};

TEST(CompactformCompile, FailsWithTheLocatedError) {
  const std::vector<FailureCase> cases = {
      {"MaxUnderBoolean", "properties:\n  port:\n    type: boolean\n    max: 1\ntitle: t\n", "E0116", "properties.port", 3,
       "max", "constraint applies to integer/number/string/array; declared type is `boolean`"},
      {"MinUnderObject", "{type: object, min: 0}", "E0116", "", 1, "min",
       "constraint applies to integer/number/string/array; declared type is `object`"},
      {"MaxUnderUnion", "{type: [string, integer], max: 1}", "E0116", "", 1, "max",
       "constraint applies to a single declared type (integer/number/string/array); `type:` is unresolved (union or "
       "absent) — narrow `type:` to a single value or remove this constraint"},
      {"MaxWithoutType", "a:\n  max: 1\n", "E0116", "a", 2, "max",
       "constraint applies to a single declared type (integer/number/string/array); `type:` is unresolved (union or "
       "absent) — narrow `type:` to a single value or remove this constraint"},
      {"TypeMapping", "x:\n  type:\n    a: b\n", "E0116", "x", 3, "type",
       "expected a scalar type name or a sequence of type names (JSON Schema 2020-12 array-of-types); got unsupported "
       "node kind"},
      {"ValuesTypeMapping", "{valuesType: {type: string}}", "E0116", "", 1, "valuesType", "expected a scalar type name"},
      {"UnknownCompactKey", "{type: string, colour: red}", "E0120", "", 1, "colour", "unknown keyword"},
      {"ModeCasing", "{$mode: Compact, type: string}", "E0115", "", 1, "$mode", "value must be `compact` or `jsonschema`"},
      {"PassthroughDefinitions", "{properties: {a: {type: string}}, definitions: {}}", "E0120", "", 1, "definitions",
       "unknown keyword"},
      {"EscapeKeyOutsideVocabulary", "{$jsonschema: {a: {type: string}}}", "E0120", "$jsonschema", 1, "a",
       "unknown keyword"},
      {"EscapeSequence", "{$jsonschema: [a]}", "E0117", "", 1, "$jsonschema",
       "expected block-scalar string or nested mapping"},
      {"EscapeEmptyString", "{$jsonschema: \"\"}", "E0117", "$jsonschema", 0, "", "unsupported YAML node kind"},
      {"CompositionNotASequence", "a:\n  anyOf:\n    type: string\n", "E0117", "a", 3, "anyOf",
       "expected a sequence of schemas"},
      {"CompositionItemError", "{allOf: [{type: string}, {type: string, bad: 1}]}", "E0120", "allOf[1]", 1, "bad",
       "unknown keyword"},
      {"CompositionSibling", "{allOf: [], colour: red}", "E0120", "", 1, "colour", "unknown keyword"},
      {"EmptyRef", "{$ref: \"\"}", "E0119", "", 1, "$ref", "expected a non-empty reference URL"},
      {"MappingRef", "a:\n  $ref:\n    a: 1\n", "E0119", "a", 3, "$ref", "expected a non-empty reference URL"},
      {"RefSiblingOutsideVocabulary", "{$ref: \"#/x\", colour: red}", "E0120", "", 1, "colour", "unknown keyword"},
      {"SequenceItemPath", "properties:\n  a:\n    type: [string, {type: x, min: 1}]\n", "E0116",
       "properties.a.type.[1]", 3, "min", "constraint applies to integer/number/string/array; declared type is `x`"},
      {"NoLibraries", "{$ref: Net#/schemas/Port}", "E0121", "", 1, "$ref",
       "cross-document $ref but no SchemaLibrary catalog supplied: Net#/schemas/Port"},
      // a key written twice is refused as the YAML decoders refuse it, wherever it stands
      {"RepeatedKeyword", "{type: string, type: integer}", "E0117", "", 1, "type",
       "mapping key \"type\" already defined at line 1"},
      {"RepeatedProperty", "properties:\n  a: {type: string}\n  b: {}\n  a: {type: integer}\n", "E0117", "", 4, "a",
       "mapping key \"a\" already defined at line 2"},
      {"RepeatedKeyInData", "{type: object, default: {x: 1,\n  x: 2}}", "E0117", "", 2, "x",
       "mapping key \"x\" already defined at line 1"},
      {"RepeatedKeyInEscapeText", "a:\n  $jsonschema: |\n    type: string\n    type: integer\n", "E0117", "a", 2,
       "$jsonschema", "line 2: mapping key \"type\" already defined at line 1"},
      {"NoLibrariesBeforeShape", "{$ref: \"https://example.com/x.json\"}", "E0121", "", 1, "$ref",
       "cross-document $ref but no SchemaLibrary catalog supplied: https://example.com/x.json"},
  };
  for (const FailureCase& c : cases) {
    auto doc = parseYAML(c.yaml);
    auto got = Compile(doc.get());
    ASSERT_FALSE(got.has_value()) << c.name << ": " << jsonOf(types::Any(*got));
    const auto* e = As<CompileError>(got.error());
    ASSERT_NE(e, nullptr) << c.name << ": " << got.error().Text();
    EXPECT_EQ(errors::ShortCodeOf(got.error()).value_or(""), c.code) << c.name << ": " << got.error().Text();
    EXPECT_EQ(e->Path, c.path) << c.name;
    EXPECT_EQ(e->Line, c.line) << c.name;
    EXPECT_EQ(e->Keyword, c.keyword) << c.name;
    EXPECT_EQ(e->Message, c.message) << c.name;
  }
}

TEST(CompactformCompile, ErrorTextAndCondition) {
  auto doc = parseYAML("properties:\n  port:\n    type: boolean\n\n\n\n    max: 7\ntitle: t\n");
  auto got = Compile(doc.get());
  ASSERT_FALSE(got.has_value());
  // The mapping's line: the constraint names the mapping that holds it.
  const auto* e = As<CompileError>(got.error());
  ASSERT_NE(e, nullptr);
  CompileError shown("properties.port", 7, "max", e->Message, e->Err);
  EXPECT_EQ(shown.Text(),
            "compactform at properties.port:7 (keyword \"max\"): constraint applies to integer/number/string/array; "
            "declared type is `boolean`");
  EXPECT_TRUE(Is(got.error(), ErrConstraintTypeMismatch()));
  EXPECT_FALSE(Is(got.error(), ErrUnknownKeyword()));
  EXPECT_EQ(CompileError("", 0, "", "m", e->Err).Text(), "compactform: m");
  EXPECT_EQ(CompileError("", 3, "k\"", "m", e->Err).Text(), "compactform:3 (keyword \"k\\\"\"): m");

  auto nil = Compile(nullptr);
  ASSERT_FALSE(nil.has_value());
  EXPECT_EQ(nil.error().Text(), "compactform: input is nil");
  EXPECT_TRUE(Is(nil.error(), ErrEscapeContentInvalid()));
}

TEST(CompactformCompile, RegistersTheConditionsInOrder) {
  const std::vector<std::pair<const errors::Identity*, std::string>> conditions = {
      {&ErrUnknownKeyword(), "unknown-keyword/E0120"},
      {&ErrAmbiguousDispatch(), "ambiguous-dispatch/E0115"},
      {&ErrEscapeContentInvalid(), "escape-content-invalid/E0117"},
      {&ErrConstraintTypeMismatch(), "constraint-type-mismatch/E0116"},
      {&ErrReferenceUnresolvable(), "reference-unresolvable/E0119"},
      {&ErrUnresolvedSchemaLibraryRef(), "unresolved-schema-library-ref/E0121"},
      {&ErrHostInLibraryRef(), "host-in-library-ref/E0118"},
  };
  for (const auto& [id, want] : conditions) EXPECT_EQ(id->ErrorCode() + "/" + id->ErrorShortCode(), want);
  EXPECT_EQ(ErrAmbiguousDispatch().Text(), "compactform: ambiguous dispatch — $mode required");
}

TEST(CompactformCompile, AnchorsAliasedInsideThemselves) {
  struct Case {
    std::string yaml;
    std::string path, keyword;
    int line;
  };
  const std::vector<Case> cases = {
      {"\na: &x\n  b: *x\n", "", "", 2},
      // In escape text, with the escape's own place.
      {"s:\n  $jsonschema: |\n    a: &y\n      b: *y\n", "s", "$jsonschema", 2},
  };
  for (const Case& c : cases) {
    auto doc = parseYAML(c.yaml);
    auto got = Compile(doc.get());
    ASSERT_FALSE(got.has_value()) << c.yaml;
    EXPECT_TRUE(Is(got.error(), refcycle::ErrReferenceCycle())) << got.error().Text();
    const auto* e = As<CompileError>(got.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Path, c.path);
    EXPECT_EQ(e->Keyword, c.keyword);
    EXPECT_EQ(e->Line, c.line) << c.yaml;
    EXPECT_TRUE(e->Message.starts_with("anchor &")) << e->Message;
    EXPECT_NE(e->Message.find("inside its own content, so the document expands without end"), std::string::npos);
  }
}

TEST(CompactformCompile, EscapeThatDoesNotParse) {
  auto doc = parseYAML("a:\n  $jsonschema: |\n    type: [string\n");
  auto got = Compile(doc.get());
  ASSERT_FALSE(got.has_value());
  const auto* e = As<CompileError>(got.error());
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(Is(got.error(), ErrEscapeContentInvalid()));
  EXPECT_EQ(e->Path, "a");
  EXPECT_EQ(e->Line, 2);
  EXPECT_EQ(e->Keyword, "$jsonschema");
  auto parsed = yaml::Parse("type: [string\n");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(e->Message, "escape content does not parse as YAML: " + parsed.error().Text());
}

// A schema file that is outside input: aliases of aliases and deep nesting end in an error
// that names the cap, never in a long run or an exhausted stack.
TEST(CompactformCompile, AliasBombAndDeepNestingAreRefused) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    std::string prev(1, char(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  for (const std::string& where : {std::string("top: {type: string, default: *i}\n"), std::string("top: *i\n")}) {
    auto doc = parseYAML(bomb + where);
    auto got = Compile(doc.get());
    ASSERT_FALSE(got.has_value()) << where;
    EXPECT_TRUE(Is(got.error(), ErrEscapeContentInvalid())) << got.error().Text();
    EXPECT_TRUE(As<CompileError>(got.error())->Message.starts_with("aliases expand past the reading's budget: "))
        << got.error().Text();
  }
  // A few aliases of ordinary size are fine.
  auto small = parseYAML("p: &p {type: integer, min: 1}\nq: *p\nr: *p\ns: {type: object, default: *p}\n");
  EXPECT_TRUE(Compile(small.get()).has_value());

  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "{a: ";
  deep += "1";
  for (int i = 0; i < 2000; ++i) deep += "}";
  for (const std::string& text : {deep, "{type: object, default: " + deep + "}"}) {
    auto doc = parseYAML(text);
    auto got = Compile(doc.get());
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(Is(got.error(), ErrEscapeContentInvalid()));
    EXPECT_EQ(As<CompileError>(got.error())->Message, "schema nests more than 256 levels deep");
  }
}

TEST(CompactformCompile, TwiceFromOneTreeIsEqualAndLeavesItAlone) {
  const std::string text =
      "a: &p {type: integer, min: 1, required: true}\nb: *p\nc:\n  $jsonschema: |\n    type: string\n"
      "d: {allOf: [{type: string}], when: x, then: {minLength: 1}}\n";
  auto doc = parseYAML(text);
  auto before = yaml::Encode(*doc, 2);
  ASSERT_TRUE(before.has_value());
  auto first = Compile(doc.get());
  auto second = Compile(doc.get());
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(types::Any(*first), types::Any(*second));
  EXPECT_EQ(yaml::Encode(*doc, 2).value_or(""), *before);
}

// What our meta-schema check and python3-jsonschema say of every output that is a schema.
TEST(CompactformCompile, OutputsAreDraft202012Schemas) {
  std::string request;
  std::vector<std::string> names;
  for (const SuccessCase& c : successCases()) {
    if (!c.schema) continue;
    auto doc = parseYAML(c.yaml);
    auto got = Compile(doc.get());
    ASSERT_TRUE(got.has_value()) << c.name;
    const std::string json = jsonOf(types::Any(*got));
    auto value = json::Value::Parse(json);
    ASSERT_TRUE(value.has_value()) << json;
    EXPECT_FALSE(jsonschema::CheckMetaSchema(*value)) << c.name << ": " << json;
    EXPECT_TRUE(jsonschema::Read(*value).has_value()) << c.name << ": " << json;
    request += json + "\n";
    names.push_back(c.name);
  }
  auto out = testsupport::RunWithInput(
      "/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/compactform/testdata/check_schema.py", request);
  ASSERT_TRUE(out) << "the Python peer did not run (is python3-jsonschema installed?)";
  const auto lines = testsupport::Lines(*out);
  ASSERT_EQ(lines.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(lines[i], "ok") << names[i];
}

}  // namespace
}  // namespace vorlane::compactform
