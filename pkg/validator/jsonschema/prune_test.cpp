#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/adapter.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::doc;
using testsupport::failureOf;
using testsupport::resolvedOf;
using testsupport::schemaOf;

std::string written(const std::optional<lib::Schema>& s) { return s ? lib::WriteJSON(*s) : "<none>"; }

TEST(UnreadableSchemaErrorTest, PlainSentences) {
  auto bad = lib::ReadJSON(R"("text")");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(unreadableSchemaError(bad.error()).Text(), "the contract writes a string where a nested schema is required");
  auto list = lib::ReadJSON(R"({"properties": {"a": [1]}})");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(unreadableSchemaError(list.error()).Text(), "the contract writes a array where a nested schema is required");
  auto number = lib::ReadJSON(R"({"minLength": "2"})");
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(unreadableSchemaError(number.error()).Text(), "the contract writes a string where a nested schema is required");
  EXPECT_EQ(unreadableSchemaError(::vorlane::New("json: unexpected end of input")).Text(), "the contract is not readable as a schema");
  EXPECT_EQ(errors::CodeOf(unreadableSchemaError(bad.error())), std::nullopt);
}

TEST(ChildPointerTest, EscapesTildeFirst) {
  EXPECT_EQ(childPointer("", "a"), "/properties/a");
  EXPECT_EQ(childPointer("/properties/a", "x~/y"), "/properties/a/properties/x~0~1y");
  EXPECT_EQ(childPointer("", "~1"), "/properties/~01");
}

TEST(PruneOwnKeywordsTest, KeepsOnlyLocalKeywords) {
  const lib::Schema s = schemaOf(R"({
    "type": "object", "minProperties": 1, "required": ["a"],
    "properties": {"a": {"type": "string"}}, "patternProperties": {"^x": {"type": "integer"}},
    "additionalProperties": {"type": "boolean"},
    "allOf": [{"required": ["b"]}], "anyOf": [{}], "oneOf": [{}], "not": {"type": "null"},
    "dependentSchemas": {"a": {"required": ["c"]}}, "dependencies": {"d": {"required": ["e"]}},
    "unevaluatedProperties": false, "unevaluatedItems": false
  })");
  pruneFlags all{true, true, true, true, true, true};
  EXPECT_EQ(written(pruneOwnKeywords(&s, all, nullptr)),
            R"({"type":"object","minProperties":1,"properties":{"a":true},"patternProperties":{"^x":true},"additionalProperties":true})");
  // Only the flagged keywords go; the names of properties stay declared.
  pruneFlags some;
  some.required = true;
  some.notBranch = true;
  EXPECT_EQ(written(pruneOwnKeywords(&s, some, nullptr)),
            R"({"type":"object","minProperties":1,"properties":{"a":true},"patternProperties":{"^x":true},)"
            R"("additionalProperties":true,"allOf":[{"required":["b"]}],"anyOf":[true],"oneOf":[true],)"
            R"("dependentSchemas":{"a":{"required":["c"]}},"dependencies":{"d":{"required":["e"]}}})");
  EXPECT_EQ(pruneOwnKeywords(nullptr, all, nullptr), std::nullopt);
  // The input is not changed.
  EXPECT_EQ(s.Required, (std::vector<std::string>{"a"}));
}

TEST(PruneOwnKeywordsTest, ClosedAdditionalProperties) {
  const lib::Schema closed = schemaOf(R"({"properties": {"a": {}}, "additionalProperties": false})");
  positionKeywords kw;
  kw.closed = true;
  // Marked closed: the walk reports unexpected keys, so the keyword goes.
  EXPECT_EQ(written(pruneOwnKeywords(&closed, {}, &kw)), R"({"properties":{"a":true}})");
  // With no position keywords the closed form stays.
  EXPECT_EQ(written(pruneOwnKeywords(&closed, {}, nullptr)), R"({"properties":{"a":true},"additionalProperties":false})");
  const lib::Schema open = schemaOf(R"({"additionalProperties": {"type": "string"}})");
  EXPECT_EQ(written(pruneOwnKeywords(&open, {}, &kw)), "true");
  positionKeywords none;
  none.minProperties = 1;
  EXPECT_EQ(written(pruneOwnKeywords(&open, {}, &none)), R"({"additionalProperties":true})");
}

TEST(PruneWalkedKeywordsTest, RemovesWhatTheWalkTakesOver) {
  const lib::Schema s = schemaOf(R"({
    "prefixItems": [{}], "items": {"type": "string"}, "contains": {"const": 1}, "minContains": 1, "maxContains": 2,
    "propertyNames": {"maxLength": 3}, "minProperties": 1, "maxProperties": 4,
    "if": {"required": ["a"]}, "then": {"required": ["b"]}, "else": {"required": ["c"]}, "minItems": 1
  })");
  auto branch = std::make_shared<const branchIndex>();
  positionKeywords kw;
  kw.items = branch;
  kw.contains = branch;
  kw.propertyNames = branch;
  kw.minProperties = 1;
  kw.conditional = conditionalBranches{branch, branch, branch};
  lib::Schema copy = s;
  pruneWalkedKeywords(copy, &kw);
  EXPECT_EQ(lib::WriteJSON(copy), R"({"minItems":1,"maxProperties":4})");
  lib::Schema untouched = s;
  pruneWalkedKeywords(untouched, nullptr);
  EXPECT_EQ(untouched, s);
}

TEST(IsClosedFormTest, FalseReadsAsNotOfTheEmptySchema) {
  const lib::Schema f = schemaOf("false");
  EXPECT_TRUE(isClosedForm(&f));
  const lib::Schema notNull = schemaOf(R"({"not": {"type": "null"}})");
  EXPECT_FALSE(isClosedForm(&notNull));
  EXPECT_FALSE(isClosedForm(nullptr));
  const lib::Schema t = schemaOf("true");
  EXPECT_FALSE(isClosedForm(&t));
}

TEST(RefOnlyTest, ReferenceWithAnnotationsOnly) {
  struct Case {
    const char* schema;
    bool want;
  };
  const Case cases[] = {
      {R"({"$ref": "#/$defs/X", "description": "d"})", true},
      {R"({"$ref": "#/$defs/X", "title": "t", "$comment": "c", "default": 1, "examples": [1], "deprecated": true,
          "readOnly": true, "writeOnly": true, "$id": "x", "$anchor": "a", "$defs": {"Y": {}}, "x-other": 1})", true},
      {R"({"$ref": "#/$defs/X", "minLength": 1})", false},
      {R"({"$ref": "#/$defs/X", "x-vorlane-validate": "{{ true }}"})", false},
      {R"({"$ref": "#/$defs/X", "x-vorlane-when": "{{ true }}"})", false},
      {R"({"$ref": "#/$defs/X", "$dynamicRef": "#x"})", false},
      {R"({"$ref": "#/$defs/X", "properties": {"a": {}}})", false},
      {R"({"$ref": "#/$defs/X", "format": "email"})", false},
      {R"({"description": "no ref"})", false},
  };
  for (const Case& c : cases) {
    const lib::Schema s = schemaOf(c.schema);
    EXPECT_EQ(refOnly(&s), c.want) << c.schema;
  }
  EXPECT_FALSE(refOnly(nullptr));
}

TEST(SubstituteRefOnlyTest, CopiesTheDefinitionWithMergedDefs) {
  const lib::Schema s = schemaOf(R"({
    "$ref": "#/$defs/Port", "description": "the port",
    "$defs": {"Port": {"type": "integer", "$defs": {"Inner": {"title": "own"}, "Shared": {"title": "def"}}},
              "Shared": {"title": "outer"}, "Other": {"title": "other"}}
  })");
  substitution sub = substituteRefOnly(s);
  ASSERT_TRUE(sub.substituted);
  EXPECT_EQ(sub.name, "Port");
  EXPECT_EQ(sub.schema.Type, "integer");
  ASSERT_EQ(sub.schema.Defs.size(), 4u);
  EXPECT_EQ(sub.schema.Defs.at("Shared")->Title, "def");  // the definition's own entries win
  EXPECT_EQ(sub.schema.Defs.at("Other")->Title, "other");
  EXPECT_EQ(sub.schema.Defs.at("Inner")->Title, "own");
  EXPECT_EQ(sub.schema.Defs.at("Port")->Type, "integer");

  for (const char* never : {R"({"$ref": "#/$defs/a/b", "$defs": {"a": {"$defs": {"b": {}}}}})",
                            R"({"$ref": "other.json#/$defs/a", "$defs": {"a": {}}})",
                            R"({"$ref": "https://example.com/a.json"})",
                            R"({"$ref": "#/$defs/", "$defs": {"": {}}})",
                            R"({"$ref": "#/definitions/a", "definitions": {"a": {}}})",
                            R"({"$ref": "#/$defs/missing", "$defs": {"a": {}}})",
                            R"({"$ref": "#/$defs/a", "minimum": 1, "$defs": {"a": {}}})"}) {
    EXPECT_FALSE(substituteRefOnly(schemaOf(never)).substituted) << never;
  }
  EXPECT_EQ(localDefsTarget("#/$defs/a", nullptr), std::nullopt);
}

TEST(LocationBeforeMoveTest, DeepestLocationOfTheFirstDescent) {
  // The evaluator's own chain for a failure that moves into a definition.
  const lib::Resolved r = resolvedOf(schemaOf(R"({
    "$defs": {"X": {"type": "integer"}},
    "properties": {"a": {"properties": {"b": {"$ref": "#/$defs/X"}}}}
  })"));
  const std::vector<std::string> chain = schemaLocations(failureOf(r, doc(R"({"a": {"b": "x"}})")));
  ASSERT_EQ(chain, (std::vector<std::string>{"root", "/properties/a", "/properties/a/properties/b", "/$defs/X"}));
  EXPECT_EQ(locationBeforeMove(chain, "/properties/a"), "/properties/a/properties/b");
  EXPECT_EQ(locationBeforeMove(chain, "/properties/a/properties/b"), "/properties/a/properties/b");
  EXPECT_EQ(locationBeforeMove(chain, "/properties/c"), "");
  EXPECT_EQ(locationBeforeMove(chain, "/properties/a/properties"), "/properties/a/properties/b");
  EXPECT_EQ(locationBeforeMove({"root", "/properties/ab"}, "/properties/a"), "");
  EXPECT_EQ(locationBeforeMove({}, "/properties/a"), "");
  // The empty pointer stands above every pointer location: the first descent from the root.
  EXPECT_EQ(locationBeforeMove(chain, ""), "/properties/a/properties/b");
}

TEST(CheckUnresolvedPositionsTest, OneFindingAtTheDeepestPosition) {
  const lib::Schema root = schemaOf(R"({
    "$defs": {"X": {"type": "integer"}},
    "properties": {"a": {"properties": {"b": {"$ref": "#/$defs/X"}}}, "c": {"type": "string"}}
  })");
  schemaAdapter a;
  a.root = root;
  a.subResolved.emplace("", resolvedOf(root));
  a.unresolved = {{"c", "/properties/c"}, {"a", "/properties/a"}};
  sortUnresolved(a.unresolved);
  EXPECT_EQ(a.unresolved.front().pointer, "/properties/a");
  a.subDefinition["a"] = "Outer";

  const json::Value v = doc(R"({"a": {"b": "x"}, "c": 1})");
  Report report;
  a.checkUnresolvedPositions(lib::View(v), report);
  EXPECT_EQ(report.Findings, (std::vector<Finding>{
                                 {"a.b", "validation", "against /$defs/Outer: type: got string, want integer"}}));

  // A failure that passes through no unresolved position adds nothing.
  a.unresolved = {{"c", "/properties/c"}};
  Report none;
  a.checkUnresolvedPositions(lib::View(v), none);
  EXPECT_TRUE(none.Findings.empty());
  // Nor does a valid value, or an adapter without a resolved root.
  const json::Value ok = doc(R"({"a": {"b": 1}, "c": "x"})");
  a.checkUnresolvedPositions(lib::View(ok), none);
  EXPECT_TRUE(none.Findings.empty());
  schemaAdapter bare;
  bare.unresolved = {{"a", "/properties/a"}};
  bare.checkUnresolvedPositions(lib::View(v), none);
  EXPECT_TRUE(none.Findings.empty());
}

TEST(ValidateTest, RootOwnKeywordsAndUnresolvedPositions) {
  const lib::Schema root = schemaOf(R"({"type": "object", "required": ["z"], "properties": {"c": {"type": "string"}}})");
  schemaAdapter a;
  a.root = root;
  a.subResolved.emplace("", resolvedOf(root));
  a.unresolved = {{"c", "/properties/c"}};
  types::OrderedMap<types::Any> m;
  m.Set("c", types::Any(int64_t{1}));
  Result<Report> r = a.Validate(types::Any(std::make_shared<types::OrderedMap<types::Any>>(m)), nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Findings, (std::vector<Finding>{{"", "validation", "required: missing property \"z\""}}));
  Result<Report> s = a.Validate(types::Any("text"), nullptr);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Findings, (std::vector<Finding>{{"", "validation", "type: got string, want object"}}));
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
