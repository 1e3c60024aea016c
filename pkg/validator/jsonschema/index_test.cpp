// Definitions reached from many positions: every reference validates at its own position, and a
// position resolved without the definitions it never reaches reports what it reported with them.

#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/adapter.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::findingsOf;
using testsupport::validatorOf;

// An unreached definition whose reference is written as a full URI: with it no definition can be
// shown unreached, so every position is resolved with all of them.
constexpr std::string_view kEveryDefinition = R"("Whole":{"$ref":"urn:vorlane:schema#/$defs/Port"})";

std::string withDefinition(std::string schema, std::string_view definition) {
  const std::string defs = "\"$defs\":{";
  const size_t at = schema.find(defs);
  if (at == std::string::npos) return schema;
  return schema.insert(at + defs.size(), std::string(definition) + ",");
}

TEST(IndexTest, DefinitionsReachedFromManyPositions) {
  struct Case {
    std::string name, schema, document;
    std::vector<std::string> want;
  };
  const std::string withheld = std::string(kSensitiveReason);
  const std::string port = R"("Port":{"type":"integer","minimum":1,"maximum":65535})";
  const std::vector<Case> cases = {
      {"two references to one definition",
       R"({"type":"object","properties":{"a":{"$ref":"#/$defs/Port"},"b":{"$ref":"#/$defs/Port"}},"$defs":{)" + port +
           R"(,"Unused":{"type":"string","pattern":"^x"}}})",
       R"({"a":0,"b":"x"})",
       {"a|validation|against /$defs/Port: minimum: 0 is less than 1",
        "b|validation|against /$defs/Port: type: got string, want integer"}},
      {"a chain of definitions",
       R"({"type":"object","properties":{"outer":{"$ref":"#/$defs/Outer"}},"$defs":{)" + port +
           R"(,"Outer":{"type":"object","properties":{"inner":{"$ref":"#/$defs/Inner"}}},)"
           R"("Inner":{"type":"object","required":["name"],"properties":{"port":{"$ref":"#/$defs/Port"}}}}})",
       R"({"outer":{"inner":{"port":70000}}})",
       {"outer.inner.name|required|against /$defs/Inner: missing required property: name",
        "outer.inner.port|validation|against /$defs/Port: maximum: 70000 is greater than 65535"}},
      {"a recursive definition",
       R"({"type":"object","properties":{"tree":{"$ref":"#/$defs/Node"}},"$defs":{)" + port +
           R"(,"Node":{"type":"object","properties":{"name":{"type":"string"},)"
           R"("children":{"type":"array","items":{"$ref":"#/$defs/Node"}}}}}})",
       R"({"tree":{"name":"a","children":[{"name":"b","children":[{"name":3}]},{"name":true}]}})",
       // The index stops where the definition comes round again; the evaluator judges below.
       {"tree.children[0]|validation|type: got integer, want string",
        "tree.children[1]|validation|type: got boolean, want string"}},
      {"definitions reached through allOf and additionalProperties",
       R"({"type":"object","additionalProperties":{"$ref":"#/$defs/Entry"},"$defs":{)" + port +
           R"(,"Entry":{"allOf":[{"$ref":"#/$defs/Named"},{"properties":{"port":{"$ref":"#/$defs/Port"}}}]},)"
           R"("Named":{"type":"object","required":["name"]}}})",
       R"({"x":{"port":0},"y":{"name":"n","port":"p"}})",
       {"x|allOf/branch[0]/validation|against /$defs/Named: required: missing property \"name\"",
        "x.port|allOf/branch[1]/validation|against /$defs/Port: minimum: 0 is less than 1",
        "y.port|allOf/branch[1]/validation|against /$defs/Port: type: got string, want integer"}},
      {"a sensitive definition with a format, reached twice",
       R"({"type":"object","properties":{"a":{"$ref":"#/$defs/Stamp"},"b":{"$ref":"#/$defs/Stamp"},)"
       R"("c":{"type":"array","items":{"$ref":"#/$defs/Stamp"}}},"$defs":{)" + port +
           R"(,"Stamp":{"type":"string","format":"date-time","minLength":3,"x-vorlane-sensitive":true}}})",
       R"({"a":"no","b":"2020-01-01T00:00:00Z","c":["later",7]})",
       {"a|format|against /$defs/Stamp: format: <redacted> does not satisfy format \"date-time\"" + withheld,
        "a|validation|against /$defs/Stamp: minLength: <redacted> does not satisfy minLength 3" + withheld,
        "c[0]|format|against /$defs/Stamp: format: <redacted> does not satisfy format \"date-time\"" + withheld,
        "c[1]|validation|against /$defs/Stamp: type: <redacted> does not satisfy type \"string\"" + withheld}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pruned = validatorOf(c.schema, {WithholdSensitiveValues()});
    auto whole = validatorOf(withDefinition(c.schema, kEveryDefinition), {WithholdSensitiveValues()});
    const std::vector<std::string> got = findingsOf(pruned.get(), c.document);
    EXPECT_EQ(got, findingsOf(whole.get(), c.document));
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
