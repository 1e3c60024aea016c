// Building validators: what New refuses and why, and the validator for a value under a property.

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::anyOf;
using testsupport::buildError;
using testsupport::findingsOf;
using testsupport::validatorOf;

const std::string kResolve = "validator/jsonschema: schema resolution failed";
const std::string kEval = "validator/jsonschema: x-vorlane extension evaluation failed";
const std::string kSupported = "the supported formats are email, uri, hostname, ipv4, ipv6, uuid, date-time, date";

TEST(NewTest, AbsentSchema) {
  auto v = New(nullptr);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().Text(), kResolve + " (schema is nil)");
  EXPECT_EQ(errors::CodeOf(v.error()), "schema-not-resolvable");
  EXPECT_EQ(errors::ShortCodeOf(v.error()), "E0218");
}

TEST(NewTest, ConstructionFailures) {
  struct Case {
    const char* name;
    const char* schema;
    std::string want;
    const char* shortCode;
  };
  const Case cases[] = {
      {"an unsupported format at a property",
       R"({"properties":{"spec":{"properties":{"pattern":{"type":"string","format":"regex"}}}}})",
       kResolve + " (at spec.pattern, keyword \"format\", format \"regex\" is not supported; " + kSupported + ")", "E0218"},
      {"an unsupported format inside a definition, reported before a root property",
       R"({"properties":{"a":{"format":"color"}},"$defs":{"Port":{"format":"regex"}}})",
       kResolve + " (keyword \"format\", against /$defs/Port: format \"regex\" is not supported; " + kSupported + ")",
       "E0218"},
      {"a root that does not resolve", R"({"$ref":"#/$defs/Missing"})",
       kResolve + " (schema.Resolve: jsonschema: urn:vorlane:schema#: $ref \"urn:vorlane:schema#/$defs/Missing\" names no schema)",
       "E0218"},
      {"a root patternProperties key that does not compile", R"({"patternProperties":{"(":{}}})",
       kResolve + " (patternProperties regex compile: error parsing regexp: missing closing ): `(`)", "E0218"},
      {"a nested patternProperties key that does not compile",
       R"({"properties":{"a":{"patternProperties":{"[":{}}}}})",
       kResolve + " (at a, patternProperties regex compile: error parsing regexp: missing closing ]: `[`)", "E0218"},
      {"a conditional that is not text",
       R"({"properties":{"spec":{"properties":{"mode":{"x-vorlane-when":5}}}}})",
       kEval + " (at spec.mode, keyword \"x-vorlane-when\", expected a template written as text; got a number)", "E0216"},
      {"a predicate that is a map", R"({"x-vorlane-validate":{"a":1}})",
       kEval + " (keyword \"x-vorlane-validate\", expected a template written as text; got a map)", "E0216"},
      {"a predicate calling a function that reads the clock", R"({"properties":{"a":{"x-vorlane-validate":"{{ now }}"}}})",
       kEval + " (at a, keyword \"x-vorlane-validate\", template parse: template: validate:1: function \"now\" not defined)",
       "E0216"},
      {"a conditional reading the environment", R"({"x-vorlane-when":"{{ env \"HOME\" }}"})",
       kEval + " (keyword \"x-vorlane-when\", template parse: template: when:1: function \"env\" not defined)", "E0216"},
      {"a then naming a definition the document lacks",
       R"({"properties":{"a":{"x-vorlane-when":"true","then":{"$ref":"#/$defs/Y"}}},"$defs":{"X":{}}})",
       kResolve + " (at a, keyword \"then\", then: branch Resolve: jsonschema: urn:vorlane:schema#: $ref "
                  "\"urn:vorlane:schema#/$defs/Y\" names no schema)",
       "E0218"},
      {"an else that does not resolve on its own", R"({"x-vorlane-when":"true","else":{"$ref":"#/nowhere"}})",
       kResolve + " (keyword \"else\", else: branch Resolve: jsonschema: urn:vorlane:schema#: $ref "
                  "\"urn:vorlane:schema#/nowhere\" names no schema)",
       "E0218"},
  };
  for (const Case& c : cases) {
    lib::Schema s = testsupport::schemaOf(c.schema);
    auto v = New(&s);
    ASSERT_FALSE(v.has_value()) << c.name;
    EXPECT_EQ(v.error().Text(), c.want) << c.name;
    EXPECT_EQ(errors::ShortCodeOf(v.error()), c.shortCode) << c.name;
    EXPECT_NE(As<AdapterError>(v.error()), nullptr) << c.name;
  }
}

TEST(NewTest, WhatStillBuilds) {
  // A deeper position that does not resolve is checked through the root instead.
  EXPECT_EQ(buildError(R"({"properties":{"a":{"$ref":"#/properties/b"},"b":{}}})"), "");
  // A bad pattern inside a branch is left out silently.
  EXPECT_EQ(buildError(R"({"oneOf":[{"patternProperties":{"(":{}},"properties":{"a":{}}}]})"), "");
  // Every supported format, and formats in x- keywords the validator does not read.
  EXPECT_EQ(buildError(R"({"properties":{"a":{"format":"email"},"b":{"format":"date-time"},"c":{"x-doc":{"format":"regex"}}}})"), "");
}

// A pattern key that does not compile inside a branch can match nothing the walk acts on; the
// branch's own pruned schema leaves it out too, so the evaluator never trips over it.
TEST(NewTest, BadBranchPatternsLeaveThePrunedCopies) {
  auto v = validatorOf(R"({"oneOf":[{"type":"object","patternProperties":{"(":{"type":"integer"}},"properties":{"a":{}}},{"type":"string"}]})");
  EXPECT_EQ(findingsOf(v.get(), R"({"a":1,"(x":"s"})"), std::vector<std::string>{});
  lib::Schema s = testsupport::schemaOf(R"({"patternProperties":{"(":{},"^a":{}}})");
  auto pruned = pruneOwnKeywords(&s, {}, nullptr);
  ASSERT_TRUE(pruned.has_value());
  EXPECT_EQ(pruned->PatternProperties.size(), 1u);
  EXPECT_TRUE(pruned->PatternProperties.contains("^a"));
}

// Definitions that fan out through one another would be copied without end; the build stops.
TEST(NewTest, ExpansionIsBounded) {
  std::string defs;
  for (char c = 'A'; c <= 'F'; ++c) {
    std::string props;
    for (int i = 0; i < 10; ++i) {
      if (!props.empty()) props += ",";
      props += "\"p" + std::to_string(i) + "\":" + (c == 'F' ? std::string("{}") : "{\"$ref\":\"#/$defs/" + std::string(1, static_cast<char>(c + 1)) + "\"}");
    }
    if (!defs.empty()) defs += ",";
    defs += "\"" + std::string(1, c) + "\":{\"type\":\"object\",\"properties\":{" + props + "}}";
  }
  const std::string schema = R"({"properties":{"root":{"$ref":"#/$defs/A"}},"$defs":{)" + defs + "}}";
  lib::Schema s = testsupport::schemaOf(schema);
  auto v = newValidator(&s, {}, 300);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().Text(), kResolve + " (the schema expands to more than 300 positions and branches through its definitions)");
}

TEST(NewUnderPropertyTest, BuildsTheDocumentAroundTheProperty) {
  // No enclosing schema and no definitions: only type and properties; no property is required.
  auto v = NewUnderProperty("spec", anyOf(R"({"type":"object","properties":{"port":{"type":"integer"}}})"), types::Any());
  ASSERT_TRUE(v.has_value()) << v.error().Text();
  EXPECT_EQ(findingsOf(v->get(), "{}"), std::vector<std::string>{});
  EXPECT_EQ(findingsOf(v->get(), R"({"spec":{"port":"x"}})"),
            std::vector<std::string>{"spec.port|validation|type: got string, want integer"});

  // Definitions of both sides; the property schema's wins on the same name.
  auto both = NewUnderProperty(
      "spec", anyOf(R"({"properties":{"a":{"$ref":"#/$defs/A"},"b":{"$ref":"#/$defs/B"}},"$defs":{"A":{"type":"string"}}})"),
      anyOf(R"({"$defs":{"A":{"type":"integer"},"B":{"type":"boolean"}}})"));
  ASSERT_TRUE(both.has_value()) << both.error().Text();
  EXPECT_EQ(findingsOf(both->get(), R"({"spec":{"a":1,"b":1}})"),
            (std::vector<std::string>{"spec.a|validation|against /$defs/A: type: got integer, want string",
                                      "spec.b|validation|against /$defs/B: type: got integer, want boolean"}));

  // A property schema whose $defs is not an object while the enclosing one is: the property's is
  // placed, and the reading fails on it.
  auto odd = NewUnderProperty("spec", anyOf(R"({"$defs":"none"})"), anyOf(R"({"$defs":{"A":{}}})"));
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error().Text(), "the contract writes a string where a nested schema is required");

  // Pointers of the property schema are re-rooted below the property; those to definitions stay.
  auto rooted = NewUnderProperty(
      "spec", anyOf(R"({"properties":{"port":{"type":"integer"},"alias":{"$ref":"#/properties/port"},"p":{"$ref":"#/$defs/P"}},"$defs":{"P":{"minimum":1}}})"),
      types::Any());
  ASSERT_TRUE(rooted.has_value()) << rooted.error().Text();
  // The pointer into the root keeps spec from resolving on its own, so spec is checked through
  // the root, which reports its first failure (with no definition prefix: spec was not expanded).
  EXPECT_EQ(findingsOf(rooted->get(), R"({"spec":{"p":0}})"),
            (std::vector<std::string>{"spec.p|validation|minimum: 0 is less than 1"}));
  EXPECT_EQ(findingsOf(rooted->get(), R"({"spec":{"alias":"x","p":0}})"),
            (std::vector<std::string>{"spec.alias|validation|type: got string, want integer"}));

  // The whole property schema by "#".
  auto whole = NewUnderProperty("spec", anyOf(R"({"properties":{"next":{"$ref":"#"}},"required":["v"]})"), types::Any());
  ASSERT_TRUE(whole.has_value()) << whole.error().Text();
}

TEST(NewUnderPropertyTest, Failures) {
  auto dangling = NewUnderProperty("pillar", anyOf(R"({"properties":{"a":{"$ref":"#/properties/b"}}})"), types::Any());
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error().Text(),
            kResolve + " (keyword \"$ref\", the reference \"#/properties/b\" names nothing in the pillar schema it is "
                       "written in: a pointer is read from the root of that schema, as \"#/$defs/<Name>\" is)");
  auto text = NewUnderProperty("pillar", anyOf(R"("a string")"), types::Any());
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().Text(), "the contract writes a string where a nested schema is required");
  EXPECT_FALSE(errors::CodeOf(text.error()).has_value());
  auto bad = NewUnderProperty("pillar", anyOf(R"({"format":"regex"})"), types::Any());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), kResolve + " (at pillar, keyword \"format\", format \"regex\" is not supported; " + kSupported + ")");
}

TEST(RefuseUnsupportedAuthoredFormatsTest, StampedSubtreesAreExempt) {
  auto plain = [](std::string_view text) {
    types::PlainMap out;
    const types::Any v = anyOf(text);
    for (const std::string& k : (*v.As<types::MapRef>())->Keys()) out[k] = *(*v.As<types::MapRef>())->Find(k);
    return out;
  };
  EXPECT_FALSE(RefuseUnsupportedAuthoredFormats(
      plain(R"({"properties":{"a":{"format":"regex","x-vorlane-source":"lib#/schemas/A"},"b":{"format":"email"}}})")));
  Error err = RefuseUnsupportedAuthoredFormats(plain(R"({"properties":{"a":{"format":"regex"}}})"));
  EXPECT_EQ(err.Text(), kResolve + " (at a, keyword \"format\", format \"regex\" is not supported; " + kSupported + ")");
  EXPECT_EQ(RefuseUnsupportedAuthoredFormats(plain(R"({"properties":"nope"})")).Text(),
            "the contract writes a string where a nested schema is required");
  // The stamp is read by presence alone.
  EXPECT_FALSE(RefuseUnsupportedAuthoredFormats(plain(R"({"format":"regex","x-vorlane-source":null})")));
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
