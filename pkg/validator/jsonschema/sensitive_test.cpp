#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/adapter.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::doc;
using testsupport::failureOf;
using testsupport::resolvedOf;
using testsupport::schemaOf;
using testsupport::withheld;

const std::string kReason(kSensitiveReason);

constexpr std::string_view kSensitiveSchema = R"({
  "$defs": {"Secret": {"type": "string", "minLength": 8, "x-vorlane-sensitive": true}},
  "properties": {
    "key": {"type": "string", "pattern": "^[A-Z]+$", "x-vorlane-sensitive": true},
    "count": {"type": "integer", "x-vorlane-sensitive": true},
    "blob": {"const": {"a": 1}, "x-vorlane-sensitive": true},
    "creds": {
      "type": "object", "x-vorlane-sensitive": true,
      "properties": {"user": {"type": "string", "maxLength": 3}},
      "additionalProperties": false
    },
    "token": {"$ref": "#/$defs/Secret"},
    "quoted": {"type": "string", "pattern": "^a", "x-vorlane-sensitive": "true"},
    "plain": {"type": "string", "minLength": 5},
    "names": {"propertyNames": {"maxLength": 2}}
  }
})";

// The finding the adapter makes of the evaluator's failure for instance at path.
Finding findingFor(const schemaAdapter& a, std::string_view instance, const std::string& path,
                   const std::string& definition = "") {
  static const lib::Resolved r = resolvedOf(schemaOf(kSensitiveSchema));
  const json::Value v = doc(instance);
  return a.libraryFinding(failureOf(r, v), &r, lib::View(v), path, definition);
}

schemaAdapter sensitiveAdapter() {
  schemaAdapter a;
  a.withholdSensitive = true;
  return a;
}

TEST(WithholdTest, LibraryFindingsAtSensitivePositions) {
  const schemaAdapter a = sensitiveAdapter();
  struct Case {
    const char* instance;
    const char* path;
    std::string want;
  };
  const Case cases[] = {
      {R"({"key": "secret"})", "key", "pattern: <redacted> does not satisfy pattern \"^[A-Z]+$\"" + kReason},
      {R"({"count": "abc"})", "count", "type: <redacted> does not satisfy type \"integer\"" + kReason},
      {R"({"blob": {"a": 2}})", "blob", "<redacted> does not satisfy the schema declared here" + kReason},
      // The closed object refuses the member, and its name is no longer shown.
      {R"({"creds": {"user": "bob", "pass": "hunter2"}})", "creds",
       "additionalProperties: <redacted> does not satisfy additionalProperties false" + kReason},
      // A declared property inside a sensitive object is rewritten against its own schema.
      {R"({"creds": {"user": "alice"}})", "creds.user", "maxLength: <redacted> does not satisfy maxLength 3" + kReason},
  };
  for (const Case& c : cases) {
    Finding f = findingFor(a, c.instance, c.path);
    EXPECT_EQ(f.FieldPath, c.path);
    EXPECT_EQ(f.Keyword, "validation");
    EXPECT_EQ(f.Message, c.want) << c.instance;
    EXPECT_TRUE(withheld(f)) << c.instance;
  }
  EXPECT_EQ(findingFor(a, R"({"key": "secret"})", "key").Message.find("secret"), std::string::npos);
  // A definition declared sensitive inside itself, reached through a $ref.
  Finding viaDef = findingFor(a, R"({"token": "short"})", "token", "Secret");
  EXPECT_EQ(viaDef.Message, "against /$defs/Secret: minLength: <redacted> does not satisfy minLength 8" + kReason);
}

TEST(WithholdTest, NothingDeclaredOrNothingAsked) {
  // The text "true" declares nothing.
  const schemaAdapter on = sensitiveAdapter();
  Finding quoted = findingFor(on, R"({"quoted": "zzz"})", "quoted");
  EXPECT_EQ(quoted.Message, "pattern: \"zzz\" does not match pattern \"^a\"");
  EXPECT_FALSE(withheld(quoted));
  // With both options off a sensitive value is reported unchanged.
  const schemaAdapter off;
  Finding key = findingFor(off, R"({"key": "secret"})", "key");
  EXPECT_EQ(key.Message, "pattern: \"secret\" does not match pattern \"^[A-Z]+$\"");
  EXPECT_FALSE(withheld(key));
}

TEST(WithholdTest, EveryValue) {
  schemaAdapter a;
  a.withholdEvery = " (the value is withheld because the template that rendered this document reads a value declared sensitive)";
  // A library failure converted by the walk takes the form with keyword and constraint.
  Finding minLength = findingFor(a, R"({"plain": "abc"})", "plain");
  EXPECT_EQ(minLength.Message, "minLength: <redacted> does not satisfy minLength 5" + a.withholdEvery);
  // A sensitive position still gets the sensitive reason when that option is on too.
  schemaAdapter both = a;
  both.withholdSensitive = true;
  Finding key = findingFor(both, R"({"key": "secret"})", "key");
  EXPECT_EQ(key.Message, "pattern: <redacted> does not satisfy pattern \"^[A-Z]+$\"" + kReason);

  Report report;
  report.Findings = {
      {"a", "required", "missing property: a"},
      {"b.c", "additionalProperties", "unexpected key \"c\""},
      {"d", "x-vorlane-validate", "must be even"},
      {"names", "propertyNames", "property name \"long\" is not allowed"},
      minLength,
      key,
  };
  both.withholdEveryRemaining(report);
  EXPECT_EQ(report.Findings[0].Message, "missing property: a");
  EXPECT_EQ(report.Findings[1].Message, "unexpected key \"c\"");
  EXPECT_EQ(report.Findings[2].Message, "must be even");
  EXPECT_EQ(report.Findings[3].Message, "<redacted> does not satisfy the schema declared here" + a.withholdEvery);
  EXPECT_TRUE(withheld(report.Findings[3]));
  EXPECT_EQ(report.Findings[4].Message, minLength.Message);
  EXPECT_EQ(report.Findings[5].Message, key.Message);  // keeps the sensitive reason
}

TEST(WithholdTest, IndexedPositionsDeepestFirst) {
  schemaAdapter a = sensitiveAdapter();
  const lib::Schema root = schemaOf(kSensitiveSchema);
  a.sensitive.emplace("creds", *schemaAtPointer(root, "/properties/creds"));
  a.sensitive.emplace("creds.user", *schemaAtPointer(root, "/properties/creds/properties/user"));
  Report report;
  report.Findings = {
      {"creds", "type", "got string, want object"},
      {"creds.user", "maxLength", "length 5 is greater than 3"},
      {"creds.extra", "additionalProperties", "unexpected key \"extra\""},
      {"credsx", "type", "untouched"},
  };
  a.withholdIndexed(report);
  EXPECT_EQ(report.Findings[0].Message, "type: <redacted> does not satisfy type \"object\"" + kReason);
  EXPECT_EQ(report.Findings[1].Message, "maxLength: <redacted> does not satisfy maxLength 3" + kReason);
  // Below the position and not a position itself: no constraint, the member's name gone.
  EXPECT_EQ(report.Findings[2].Message, "<redacted> does not satisfy the schema declared here" + kReason);
  EXPECT_EQ(report.Findings[3].Message, "untouched");
  // Off: nothing changes.
  schemaAdapter off = a;
  off.withholdSensitive = false;
  Report again;
  again.Findings = {{"creds", "type", "got string, want object"}};
  off.withholdIndexed(again);
  EXPECT_EQ(again.Findings[0].Message, "got string, want object");
}

TEST(WithholdTest, BesideWithheldAndNoSecondRewrite) {
  std::vector<Finding> findings = {{"a", "format", "x"}, {"a.b", "type", "y"}, {"c", "type", "z"}};
  findings[0] = withheldFinding(nullptr, "", kSensitiveReason, findings[0]);
  withholdBesideWithheld(findings);
  EXPECT_TRUE(withheld(findings[1]));
  EXPECT_EQ(findings[1].Message, "<redacted> does not satisfy the schema declared here" + kReason);
  EXPECT_FALSE(withheld(findings[2]));
  Finding again = withheldFinding(nullptr, "", " (other)", findings[0]);
  EXPECT_EQ(again.Message, findings[0].Message);
  // withhold with the empty path reaches every finding; the root finding against the schema.
  const lib::Schema s = schemaOf(R"({"minimum": 3})");
  std::vector<Finding> all = {{"", "minimum", "2 is less than 3"}, {"x", "type", "t"}};
  withhold(all, "", &s, "D");
  EXPECT_EQ(all[0].Message, "against /$defs/D: minimum: <redacted> does not satisfy minimum 3" + kReason);
  EXPECT_EQ(all[1].Message, "<redacted> does not satisfy the schema declared here" + kReason);
}

TEST(RefusedConstraintTest, ShownValues) {
  const lib::Schema s = schemaOf(R"({"enum": ["a", 1, null, true], "const": {"a": 1}, "type": ["string", "null"],
                                     "x-vorlane-validate": "{{ true }}", "examples": [[1]], "pattern": "<&>"})");
  auto kw = schemaKeywords(&s);
  ASSERT_TRUE(kw.has_value());
  EXPECT_EQ(constraintOf(*kw, "enum"), R"(["a",1,null,true])");
  EXPECT_EQ(constraintOf(*kw, "type"), R"(["string","null"])");
  EXPECT_EQ(constraintOf(*kw, "pattern"), R"("<&>")");  // no HTML escaping
  EXPECT_EQ(constraintOf(*kw, "const"), std::nullopt);
  EXPECT_EQ(constraintOf(*kw, "examples"), std::nullopt);
  EXPECT_EQ(constraintOf(*kw, "x-vorlane-validate"), std::nullopt);
  EXPECT_EQ(constraintOf(*kw, ""), std::nullopt);
  EXPECT_EQ(constraintOf(*kw, "minimum"), std::nullopt);
  // The finding's own keyword first, then the keyword its message begins with, after the
  // definition prefix.
  auto own = refusedConstraint(&s, "", Finding("p", "pattern", "anything"));
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->keyword, "pattern");
  auto fromMessage = refusedConstraint(&s, "D", Finding("p", "validation", "against /$defs/D: enum: x is not one of"));
  ASSERT_TRUE(fromMessage.has_value());
  EXPECT_EQ(fromMessage->keyword, "enum");
  EXPECT_EQ(refusedConstraint(nullptr, "", Finding("p", "pattern", "x")), std::nullopt);
  EXPECT_EQ(refusedConstraint(&s, "", Finding("p", "validation", "no keyword here")), std::nullopt);
}

TEST(ChainDeclaresSensitiveTest, OnTheEvaluatorsLocations) {
  const lib::Schema root = schemaOf(kSensitiveSchema);
  const lib::Resolved r = resolvedOf(root);
  struct Case {
    const char* instance;
    const char* schemaTitleOrType;  // the deepest schema's type
    bool sensitive;
  };
  const Case cases[] = {
      {R"({"key": "x"})", "string", true},
      {R"({"token": "x"})", "string", true},  // through the reference into the sensitive definition
      {R"({"plain": "x"})", "string", false},
      {R"({"creds": {"user": "toolong"}})", "string", true},  // the declaration above covers it
  };
  for (const Case& c : cases) {
    const std::vector<std::string> locations = schemaLocations(failureOf(r, doc(c.instance)));
    auto [schema, isSensitive] = chainDeclaresSensitive(r.Root(), locations);
    ASSERT_NE(schema, nullptr) << c.instance;
    EXPECT_EQ(schema->Type, c.schemaTitleOrType) << c.instance;
    EXPECT_EQ(isSensitive, c.sensitive) << c.instance;
  }
  auto [rootOnly, rootSensitive] = chainDeclaresSensitive(root, {"root"});
  EXPECT_EQ(rootOnly, &root);
  EXPECT_FALSE(rootSensitive);
  auto [nothing, no] = chainDeclaresSensitive(root, {});
  EXPECT_EQ(nothing, nullptr);
  EXPECT_FALSE(no);
  auto [unknown, unknownSensitive] = chainDeclaresSensitive(root, {"root", "/properties/nope"});
  EXPECT_EQ(unknown, &root);
  EXPECT_FALSE(unknownSensitive);
}

TEST(EnterSensitiveTest, DepthCountsNestedDeclarations) {
  schemaAdapter a;
  const lib::Schema yes = schemaOf(R"({"x-vorlane-sensitive": true})");
  const lib::Schema no = schemaOf(R"({"x-vorlane-sensitive": false})");
  {
    sensitiveLeave outer = a.enterSensitive({&no, &yes});
    EXPECT_EQ(a.sensitiveDepth, 1);
    {
      sensitiveLeave inner = a.enterSensitive({&yes});
      EXPECT_EQ(a.sensitiveDepth, 2);
      sensitiveLeave neither = a.enterSensitive({&no, nullptr});
      EXPECT_EQ(a.sensitiveDepth, 2);
    }
    EXPECT_EQ(a.sensitiveDepth, 1);
  }
  EXPECT_EQ(a.sensitiveDepth, 0);
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
