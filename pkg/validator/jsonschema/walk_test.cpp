// The validation walk end to end: schema JSON in, findings out (path, keyword, message).

#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::findingsOf;
using testsupport::validatorOf;

struct Case {
  const char* name;
  const char* schema;
  const char* document;
  std::vector<std::string> want;  // "path|keyword|message", sorted as the report is
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto v = validatorOf(c.schema);
    EXPECT_EQ(findingsOf(v.get(), c.document), c.want) << c.name;
  }
}

TEST(WalkTest, PositionsRequiredAndLibraryFindings) {
  runCases({
      {"valid", R"({"type":"object","properties":{"a":{"type":"string"}}})", R"({"a":"x"})", {}},
      {"a wrong type at a nested position is reported at its path",
       R"({"type":"object","properties":{"a":{"type":"object","properties":{"b":{"type":"integer"}}}}})",
       R"({"a":{"b":"x"}})", {"a.b|validation|type: got string, want integer"}},
      {"the root's own keywords",
       R"({"type":"object","minProperties":1,"properties":{"a":{}}})", R"([])",
       {"|validation|type: got array, want object"}},
      {"missing required names, sorted",
       R"({"type":"object","required":["z","a","m"],"properties":{"m":{}}})", R"({"m":1})",
       {"a|required|missing required property: a", "z|required|missing required property: z"}},
      {"required of a value that is not an object says nothing more",
       R"({"required":["a"]})", R"("text")", {}},
      {"a definition reached through a $ref-only schema prefixes the findings below it",
       R"({"type":"object","properties":{"port":{"$ref":"#/$defs/Port"}},
           "$defs":{"Port":{"type":"object","required":["number"],"properties":{"number":{"type":"integer","minimum":1}}}}})",
       R"({"port":{}})", {"port.number|required|against /$defs/Port: missing required property: number"}},
      {"a definition prefix on the evaluator's own finding at the position",
       R"({"properties":{"port":{"$ref":"#/$defs/Port"}},"$defs":{"Port":{"type":"integer"}}})",
       R"({"port":"x"})", {"port|validation|against /$defs/Port: type: got string, want integer"}},
      {"a definition referring to itself is substituted once",
       R"({"properties":{"node":{"$ref":"#/$defs/Node"}},
           "$defs":{"Node":{"type":"object","properties":{"next":{"$ref":"#/$defs/Node"},"v":{"type":"integer"}}}}})",
       R"({"node":{"v":1,"next":{"v":"x","next":{"v":2}}}})",
       {"node.next|validation|type: got string, want integer"}},
      {"keys are walked in byte order whatever the document's order",
       R"({"properties":{"b":{"type":"string"},"a":{"type":"string"}}})", R"({"b":1,"a":2})",
       {"a|validation|type: got integer, want string", "b|validation|type: got integer, want string"}},
  });
}

TEST(WalkTest, PatternsAndAdditionalProperties) {
  runCases({
      {"a declared property is not also walked by a matching pattern",
       R"({"properties":{"ax":{"type":"string"}},"patternProperties":{"^a":{"type":"integer"}}})",
       R"({"ax":"s","ay":"t"})", {"ay|validation|type: got string, want integer"}},
      {"a key matched by two patterns is walked by both",
       R"({"patternProperties":{"^a":{"type":"integer"},"b$":{"minimum":10}}})", R"({"ab":5})",
       {"ab|validation|minimum: 5 is less than 10"}},
      {"a key a pattern matched never goes to additionalProperties",
       R"({"patternProperties":{"^x-":{}},"additionalProperties":{"type":"integer"}})", R"({"x-a":"s","b":"t"})",
       {"b|validation|type: got string, want integer"}},
      {"additionalProperties false names each unexpected key",
       R"({"properties":{"a":{}},"additionalProperties":false})", R"({"c":1,"a":1,"b":1})",
       {"b|additionalProperties|unexpected property: \"b\"", "c|additionalProperties|unexpected property: \"c\""}},
      {"a pattern with an ECMA-262 class", R"({"patternProperties":{"^\\p{Lu}":{"type":"integer"}},"additionalProperties":false})",
       R"({"Ab":"x","ab":1})",
       {"Ab|validation|type: got string, want integer", "ab|additionalProperties|unexpected property: \"ab\""}},
  });
}

TEST(WalkTest, Compositions) {
  runCases({
      {"oneOf matched twice",
       R"({"oneOf":[{"type":"integer"},{"type":"string"},{"minimum":0}]})", "3",
       {"|oneOf|multiple oneOf branches matched (branches [0, 2] of 3): expected exactly one"}},
      {"oneOf matched by none, with branch summaries",
       R"({"oneOf":[{"type":"object","required":["a","b"],"properties":{"a":{}}},{"type":"string"}]})", "{}",
       {"|oneOf|no oneOf branch matched (2 branches tried): branch[0]: required: missing required property: a, "
        "required: missing required property: b; branch[1]: validation: type: got object, want string"}},
      {"oneOf matched once", R"({"oneOf":[{"type":"integer"},{"type":"string"}]})", "3", {}},
      {"anyOf stops at the first match", R"({"anyOf":[{"type":"integer"},{"properties":{"a":{"type":"string"}}}]})", "1", {}},
      {"anyOf matched by none",
       R"({"anyOf":[{"type":"integer"},{"minLength":3}]})", R"("ab")",
       {"|anyOf|no anyOf branch matched: branch[0]: validation: type: got string, want integer; "
        "branch[1]: validation: minLength: length 2 is less than 3"}},
      {"allOf findings keep their paths under a composed keyword",
       R"({"allOf":[{"type":"object"},{"type":"object","required":["a"],"properties":{"b":{"type":"string"}}}]})",
       R"({"b":1})",
       {"a|allOf/branch[1]/required|missing required property: a",
        "b|allOf/branch[1]/validation|type: got integer, want string"}},
      {"not without description or definition", R"({"not":{"type":"string"}})", R"("x")",
       {"|not|value matches a shape that is not allowed here"}},
      {"not shows the branch's description with its white space collapsed",
       R"({"not":{"type":"string","description":"  text is\n   not allowed\there "}})", R"("x")",
       {"|not|text is not allowed here"}},
      {"not names a definition", R"({"not":{"$ref":"#/$defs/Legacy"},"$defs":{"Legacy":{"required":["old"]}}})",
       R"({"old":1})", {"|not|value matches \"Legacy\", which is not allowed here"}},
      {"not that does not match", R"({"not":{"type":"string"}})", "1", {}},
      {"a structural branch given text", R"({"oneOf":[{"properties":{"a":{}}},{"type":"integer"}]})", R"("s")",
       {"|oneOf|no oneOf branch matched (2 branches tried): branch[0]: type: expected object, got string; "
        "branch[1]: validation: type: got string, want integer"}},
      {"dependentSchemas of a present trigger",
       R"({"dependentSchemas":{"card":{"type":"object","required":["billing"],"properties":{"x":{}}},"gone":{"required":["z"],"properties":{"x":{}}}}})",
       R"({"card":1})", {"billing|dependentSchemas/card/required|missing required property: billing"}},
      {"a oneOf member that holds only required and type is judged whole by the evaluator",
       R"({"oneOf":[{"type":"object","required":["a"]},{"type":"string"}]})", "{}",
       {"|oneOf|no oneOf branch matched (2 branches tried): branch[0]: validation: required: missing property \"a\"; "
        "branch[1]: validation: type: got object, want string"}},
  });
}

TEST(WalkTest, ShapeFindingNamesTheKind) {
  const char* schema = R"({"allOf":[{"properties":{"a":{}}}]})";
  const std::pair<const char*, const char*> kinds[] = {
      {R"("s")", "string"}, {"3", "number"}, {"2.5", "number"}, {"null", "null"},
      {"true", "boolean"},  {"[]", "array"},
  };
  auto v = validatorOf(schema);
  for (const auto& [doc, kind] : kinds) {
    EXPECT_EQ(findingsOf(v.get(), doc), (std::vector<std::string>{std::string("|allOf/branch[0]/type|expected object, got ") + kind}))
        << doc;
  }
}

TEST(WalkTest, PositionKeywords) {
  runCases({
      {"minProperties", R"({"minProperties":2})", R"({"a":1})",
       {"|minProperties|object has 1 property; at least 2 required"}},
      {"maxProperties", R"({"maxProperties":1})", R"({"a":1,"b":2,"c":3})",
       {"|maxProperties|object has 3 properties; at most 1 allowed"}},
      {"contains without minContains", R"({"contains":{"type":"string"}})", "[1,2]",
       {"|contains|no element matches the required shape"}},
      {"minContains", R"({"contains":{"type":"string"},"minContains":3})", R"([1,"a"])",
       {"|contains|only 1 element matches the required shape; at least 3 must"}},
      {"minContains with none", R"({"contains":{"type":"string"},"minContains":2})", "[1]",
       {"|contains|only 0 elements match the required shape; at least 2 must"}},
      {"maxContains", R"({"contains":{"type":"string"},"maxContains":1})", R"(["a","b"])",
       {"|maxContains|2 elements match the restricted shape; at most 1 may"}},
      {"maxContains with one match", R"({"contains":{"type":"string"},"maxContains":0,"minContains":0})", R"(["a",1])",
       {"|maxContains|1 element matches the restricted shape; at most 0 may"}},
      {"a named shape with a bound above one",
       R"({"contains":{"$ref":"#/$defs/port"},"minContains":2,"$defs":{"port":{"type":"integer"}}})", R"([1,"x"])",
       {"|contains|only 1 element matches \"port\"; at least 2 must"}},
      {"contains named by its definition",
       R"({"contains":{"$ref":"#/$defs/port"},"$defs":{"port":{"type":"integer"}}})", R"(["x"])",
       {"|contains|no element matches \"port\""}},
      {"prefixItems with unevaluatedItems false",
       R"({"prefixItems":[{"type":"string"},{"type":"integer"}],"unevaluatedItems":false})", R"(["a",1,true])",
       {"[2]|unevaluatedItems|unexpected element: only 2 element positions are declared here"}},
      {"one prefix position", R"({"prefixItems":[{}],"unevaluatedItems":false})", "[1,2]",
       {"[1]|unevaluatedItems|unexpected element: only 1 element position is declared here"}},
      {"items at each element path", R"({"properties":{"ports":{"items":{"type":"integer"}}}})", R"({"ports":[1,"x",2,"y"]})",
       {"ports[1]|validation|type: got string, want integer", "ports[3]|validation|type: got string, want integer"}},
      {"propertyNames", R"({"propertyNames":{"pattern":"^[a-z]+$"}})", R"({"ok":1,"Bad":2})",
       {"|propertyNames|property name \"Bad\" is not allowed here: pattern: \"Bad\" does not match pattern \"^[a-z]+$\""}},
      {"if then else", R"({"if":{"properties":{"kind":{"const":"a"}}},"then":{"required":["x"],"properties":{"x":{}}},"else":{"required":["y"],"properties":{"y":{}}}})",
       R"({"kind":"b"})", {"y|required|missing required property: y"}},
      {"unevaluatedProperties false", R"({"properties":{"a":{}},"unevaluatedProperties":false})", R"({"a":1,"b":2})",
       {"b|unevaluatedProperties|unexpected property: \"b\""}},
      {"unevaluatedProperties as a schema", R"({"properties":{"a":{}},"unevaluatedProperties":{"type":"integer"}})",
       R"({"a":"s","b":"t"})", {"b|validation|type: got string, want integer"}},
      {"beside allOf, unevaluatedProperties is not evaluated",
       R"({"allOf":[{"properties":{"a":{}}}],"unevaluatedProperties":false})", R"({"a":1,"b":2})", {}},
      {"position keywords inside a definition are prefixed",
       R"({"properties":{"p":{"$ref":"#/$defs/port"}},"$defs":{"port":{"minProperties":2}}})", R"({"p":{}})",
       {"p|minProperties|against /$defs/port: object has 0 properties; at least 2 required"}},
      {"a prefixItems member that does not resolve leaves both to the evaluator",
       R"({"properties":{"l":{"prefixItems":[{"$ref":"#/properties/x"}],"items":{"type":"integer"}},"x":{"type":"string"}}})",
       R"({"l":[1,"a"]})", {"l|validation|type: got integer, want string"}},
  });
}

TEST(WalkTest, UnresolvedPositionsAreReportedThroughTheRoot) {
  runCases({
      {"a reference into the root at a property",
       R"({"properties":{"a":{"$ref":"#/properties/b"},"b":{"type":"object","properties":{"c":{"type":"integer"}}}}})",
       R"({"a":{"c":"x"}})", {"a|validation|type: got string, want integer"}},
      {"nothing wrong", R"({"properties":{"a":{"$ref":"#/properties/b"},"b":{"type":"integer"}}})", R"({"a":1})", {}},
      {"a fault at a position before it hides nothing",
       R"({"required":["m"],"properties":{"m":{"type":"string"},"s":{"$ref":"#/properties/t"},"t":{"type":"integer"}}})",
       R"({"m":1,"s":"x"})", {"m|validation|type: got integer, want string", "s|validation|type: got string, want integer"}},
      {"a missing property before it hides nothing",
       R"({"required":["a"],"properties":{"a":{},"s":{"properties":{"d":{"$ref":"#/properties/t"}}},"t":{"type":"integer"}}})",
       R"({"s":{"d":"x"}})", {"a|required|missing required property: a", "s.d|validation|type: got string, want integer"}},
      {"every unresolved position is judged on its own",
       R"({"properties":{"a":{"$ref":"#/properties/t"},"b":{"$ref":"#/properties/t"},"t":{"type":"integer"}}})",
       R"({"a":"x","b":"y"})", {"a|validation|type: got string, want integer", "b|validation|type: got string, want integer"}},
      {"a position whose pointer needs escaping in a fragment",
       R"({"properties":{"a%~b\"":{"$ref":"#/properties/t"},"t":{"type":"integer"}}})", R"({"a%~b\"":"x"})",
       {"a%~b\"|validation|type: got string, want integer"}},
  });
}

TEST(WalkTest, FormatsAtPositionsBranchesAndSweeps) {
  auto v = validatorOf(R"({"properties":{"e":{"type":"string","format":"email"},"n":{"format":"email"}}})");
  auto got = findingsOf(v.get(), R"({"e":"x","n":5})");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "e|format|value \"x\" is not a valid email: a mailbox is a local part, then @, then a domain");

  runCases({
      {"a position and its $ref region refuse with the same message once",
       R"({"properties":{"e":{"$ref":"#/$defs/E","format":"date"}},"$defs":{"E":{"format":"date"}}})", R"({"e":"x"})",
       {"e|format|value \"x\" is not a valid date: a date is written YYYY-MM-DD"}},
      {"a $ref region is swept with the position's definition, not the target's name",
       R"({"properties":{"e":{"$ref":"#/$defs/E","minLength":1}},"$defs":{"E":{"format":"ipv4"}}})", R"({"e":"x"})",
       {"e|format|value \"x\" is not a valid ipv4: an IPv4 address is four decimal numbers separated by dots"}},
      {"sweeps go through allOf, prefix items and legacy items of a region",
       R"({"properties":{"l":{"$ref":"#/$defs/L","minItems":0}},"$defs":{"L":{"allOf":[{"prefixItems":[{"format":"uuid"}]}],"items":[{},{"format":"ipv4"}],"additionalItems":{"format":"date"}}}})",
       R"({"l":["u","v","w"]})",
       {"l[0]|format|value \"u\" is not a valid uuid: a UUID is 32 hexadecimal digits in groups of 8-4-4-4-12 separated by hyphens",
        "l[1]|format|value \"v\" is not a valid ipv4: an IPv4 address is four decimal numbers separated by dots",
        "l[2]|format|value \"w\" is not a valid date: a date is written YYYY-MM-DD"}},
      {"a leaf branch's format", R"({"anyOf":[{"format":"date"},{"type":"integer"}]})", R"("x")",
       {"|anyOf|no anyOf branch matched: branch[0]: format: value \"x\" is not a valid date: a date is written YYYY-MM-DD; "
        "branch[1]: validation: type: got string, want integer"}},
      {"a format under additionalProperties", R"({"additionalProperties":{"format":"date"}})", R"({"d":"2024-02-30"})",
       {"d|format|value \"2024-02-30\" is not a valid date: day 30 does not exist in month 02 of year 2024, which has 29 days"}},
      {"a self-referring region ends", R"({"properties":{"t":{"$ref":"#/$defs/T","type":"object"}},"$defs":{"T":{"properties":{"d":{"format":"date"},"t":{"$ref":"#/$defs/T"}}}}})",
       R"({"t":{"t":{"d":"x"}}})", {"t.t.d|format|against /$defs/T: value \"x\" is not a valid date: a date is written YYYY-MM-DD"}},
  });
}

TEST(WalkTest, WithholdingInTheWalk) {
  auto sensitive = validatorOf(R"({"required":["id"],"properties":{"id":{}},"additionalProperties":{"x-vorlane-sensitive":true,"minLength":5}})",
                               {WithholdSensitiveValues()});
  EXPECT_EQ(findingsOf(sensitive.get(), R"({"key":"abc"})"),
            (std::vector<std::string>{"id|required|missing required property: id",
                                      "key|validation|minLength: <redacted> does not satisfy minLength 5 (the value is "
                                      "withheld because the schema declares it sensitive)"}));
  // Without the option the value's finding is reported as the evaluator words it.
  auto plain = validatorOf(R"({"additionalProperties":{"x-vorlane-sensitive":true,"minLength":5}})");
  EXPECT_EQ(findingsOf(plain.get(), R"({"key":"abc"})"),
            std::vector<std::string>{"key|validation|minLength: length 3 is less than 5"});
  auto every = validatorOf(R"({"required":["b"],"properties":{"a":{"minLength":3},"b":{}}})", {WithholdEveryValue(" (r)")});
  EXPECT_EQ(findingsOf(every.get(), R"({"a":"x"})"),
            (std::vector<std::string>{"a|validation|minLength: <redacted> does not satisfy minLength 3 (r)",
                                      "b|required|missing required property: b"}));
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
