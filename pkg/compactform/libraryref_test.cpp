// Cross-document references into a small library read from YAML: expansion with its source
// stamps, the plain and object cases, errors inside an entry with the library file's lines, and
// the refusals of the reference itself.

#include <vector>

#include <gtest/gtest.h>

#include "pkg/compactform/support_test.h"
#include "pkg/refcycle/refcycle.h"

namespace vorlane::compactform {
namespace {

using testing::canonicalJSON;
using testing::jsonOf;
using testing::libraryFixture;
using testing::parseYAML;

Result<types::PlainMap> compileWith(const std::string& text, const Libraries& libs) {
  auto doc = parseYAML(text);
  return Compile(doc.get(), {WithSchemaLibraries(libs), WithConsumerFile("components/web.yaml")});
}

TEST(CompactformLibraryRef, Expands) {
  const Libraries libs = libraryFixture();
  struct Case {
    std::string name, yaml, json;
  };
  const std::vector<Case> cases = {
      {"PlainCase", "{$ref: Net#/schemas/Port}",
       R"({"type":"integer","minimum":1,"maximum":65535,"x-vorlane-source":"Net#/schemas/Port"})"},
      {"VersionIsIgnored", "{$ref: Net:1.2.0#/schemas/Port}",
       R"({"type":"integer","minimum":1,"maximum":65535,"x-vorlane-source":"Net#/schemas/Port"})"},
      {"PlainCaseWithDescription", "{$ref: Net#/schemas/Port, description: d}",
       R"({"type":"integer","minimum":1,"maximum":65535,"x-vorlane-source":"Net#/schemas/Port","description":"d"})"},
      {"ObjectCaseMerges",
       "{$ref: Net#/schemas/Endpoint, properties: {tls: {type: boolean, required: true}}, description: d}",
       R"({"type":"object","additionalProperties":false,"required":["tls"],"description":"d","properties":{
           "host":{"type":"string","x-vorlane-source":"Net#/schemas/Endpoint"},
           "port":{"type":"integer","x-vorlane-source":"Net#/schemas/Endpoint"},
           "tls":{"type":"boolean"}}})"},
      {"SiblingReplacesLibraryProperty", "{$ref: Net#/schemas/Endpoint, properties: {port: {type: string}}}",
       R"({"type":"object","additionalProperties":false,"properties":{
           "host":{"type":"string","x-vorlane-source":"Net#/schemas/Endpoint"},"port":{"type":"string"}}})"},
      {"StampsThroughPropertiesAndItems", "{$ref: Net#/schemas/Listener, required: [ports, bind]}",
       R"({"type":"object","additionalProperties":false,"required":["bind","ports"],"properties":{
           "bind":{"type":"string","x-vorlane-source":"Net#/schemas/Listener"},
           "ports":{"type":"array","x-vorlane-source":"Net#/schemas/Listener","items":{"type":"object",
             "x-vorlane-source":"Net#/schemas/Listener",
             "properties":{"number":{"type":"integer","x-vorlane-source":"Net#/schemas/Listener"}}}}}})"},
      {"ScalarEntryIsAnEmptySchema", "{$ref: Net#/schemas/Label}", R"({"x-vorlane-source":"Net#/schemas/Label"})"},
      {"ScalarEntryWithSiblings", "{$ref: Net#/schemas/Label, required: [a]}",
       R"({"x-vorlane-source":"Net#/schemas/Label","type":"object","additionalProperties":false,"properties":{},"required":["a"]})"},
      {"NestedExpansion", "{$ref: Net#/schemas/PortRef}",
       R"({"type":"integer","minimum":1,"maximum":65535,"x-vorlane-source":"Net#/schemas/PortRef"})"},
      {"InsideAProperty", "{net: {$ref: Net#/schemas/Port}}",
       R"({"type":"object","additionalProperties":false,"properties":{"net":{"type":"integer","minimum":1,
           "maximum":65535,"x-vorlane-source":"Net#/schemas/Port"}}})"},
      // The entry compiles outside JSON Schema mode even from inside an escape.
      {"FromAnEscape", "{$jsonschema: {type: object, properties: {e: {$ref: Net#/schemas/Endpoint}}}}",
       R"({"type":"object","properties":{"e":{"type":"object","additionalProperties":false,"properties":{
           "host":{"type":"string","x-vorlane-source":"Net#/schemas/Endpoint"},
           "port":{"type":"integer","x-vorlane-source":"Net#/schemas/Endpoint"}}}}})"},
  };
  for (const Case& c : cases) {
    auto got = compileWith(c.yaml, libs);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(jsonOf(types::Any(*got)), canonicalJSON(c.json)) << c.name;
  }
}

TEST(CompactformLibraryRef, Refuses) {
  const Libraries libs = libraryFixture();
  struct Case {
    std::string name, yaml, code, path;
    int line;
    std::string message;
  };
  const std::string file = "components/web.yaml";
  const std::vector<Case> cases = {
      {"OCIWithAdvice", "{$ref: \"oci://registry.example.com/libs/Net:1.0.0#/schemas/Port\"}", "E0118", file, 0,
       "cross-document $ref carries a registry host; reference the library by identity (use `Net#/schemas/Port`): "
       "oci://registry.example.com/libs/Net:1.0.0#/schemas/Port"},
      {"OCIWithoutAdvice", "{$ref: \"oci://registry.example.com/libs/Net\"}", "E0118", file, 0,
       "cross-document $ref carries a registry host; reference the library by identity: "
       "oci://registry.example.com/libs/Net"},
      {"AtAsVersionSeparator", "{$ref: Net@1.2.0#/schemas/Port}", "E0119", file, 0,
       "cross-document $ref version separator is ':', not '@' — use `Net:1.2.0#/schemas/Port`: Net@1.2.0#/schemas/Port"},
      {"WebAddress", "{$ref: \"https://example.com/schemas/port.json\"}", "E0119", file, 0,
       "cross-document $ref shape must be `<LibraryName>#/schemas/<EntryName>`: https://example.com/schemas/port.json"},
      {"DefsFragment", "{$ref: \"other.yaml#/$defs/x\"}", "E0119", file, 0,
       "cross-document $ref shape must be `<LibraryName>#/schemas/<EntryName>`: other.yaml#/$defs/x"},
      {"NestedEntryName", "{$ref: \"Net#/schemas/a/b\"}", "E0119", file, 0,
       "cross-document $ref shape must be `<LibraryName>#/schemas/<EntryName>`: Net#/schemas/a/b"},
      {"UnknownLibrary", "{$ref: Web#/schemas/Port}", "E0121", file, 0,
       "SchemaLibrary Web not found in catalog (referenced from components/web.yaml): Web#/schemas/Port"},
      {"UnknownEntry", "{$ref: Net#/schemas/Nope}", "E0121", file, 0,
       "entry Nope not found in SchemaLibrary Net: Net#/schemas/Nope"},
      {"SelfCycle", "{$ref: Net#/schemas/Loop}", "E0146", file, 0,
       "circular cross-document $ref expansion: Net#/schemas/Loop -> Net#/schemas/Loop"},
      {"TwoStepCycle", "{$ref: Net#/schemas/Ping}", "E0146", file, 0,
       "circular cross-document $ref expansion: Net#/schemas/Ping -> Net#/schemas/Pong -> Net#/schemas/Ping"},
      // Inside the entry: the consumer's extended path, the library file's own line.
      {"ErrorInsideTheEntry", "properties:\n  net:\n    $ref: Net#/schemas/Broken\n", "E0116",
       "properties.net.$ref.properties.flag", 30, "constraint applies to integer/number/string/array; declared type is `boolean`"},
      {"AdditionalPropertiesSibling", "{$ref: Net#/schemas/Endpoint,\n additionalProperties: true}", "E0120", "", 2,
       "cross-document $ref sibling not allowed (allowed: properties, required, description); use $jsonschema: to "
       "embed an open-object schema if the merged shape must accept arbitrary properties"},
      {"TitleSibling", "{$ref: Net#/schemas/Endpoint, title: t}", "E0120", "", 1,
       "cross-document $ref sibling not allowed (allowed: properties, required, description)"},
      {"SiblingPropertiesNotAMapping", "a:\n  $ref: Net#/schemas/Endpoint\n  properties: [x]\n", "E0117", "a", 3,
       "expected a mapping of property names to schemas"},
      // Siblings compile in written order: the first faulty one is the one reported.
      {"FirstFaultySibling", "{$ref: Net#/schemas/Endpoint, properties: {z: {type: string, bad: 1}, a: {type: x, min: 1}}}",
       "E0120", "properties.z", 1, "unknown keyword"},
  };
  for (const Case& c : cases) {
    auto got = compileWith(c.yaml, libs);
    ASSERT_FALSE(got.has_value()) << c.name << ": " << jsonOf(types::Any(*got));
    const auto* e = As<CompileError>(got.error());
    ASSERT_NE(e, nullptr) << c.name << ": " << got.error().Text();
    EXPECT_EQ(errors::ShortCodeOf(got.error()).value_or(""), c.code) << c.name << ": " << got.error().Text();
    EXPECT_EQ(e->Path, c.path) << c.name;
    EXPECT_EQ(e->Line, c.line) << c.name;
    EXPECT_EQ(e->Message, c.message) << c.name;
  }
}

TEST(CompactformLibraryRef, NoLibrariesAndEmptyLibrariesFailInTheirOrder) {
  // Without the option the reference is refused before its shape is looked at; with an empty map
  // the shape is tested first, and a well-formed reference then misses its library.
  const Libraries none;
  struct Case {
    std::string ref;
    bool withLibraries;
    std::string code, messageStart;
  };
  const std::vector<Case> cases = {
      {"Net#/schemas/Port", false, "E0121", "cross-document $ref but no SchemaLibrary catalog supplied: "},
      {"not-a-ref", false, "E0121", "cross-document $ref but no SchemaLibrary catalog supplied: "},
      {"not-a-ref", true, "E0119", "cross-document $ref shape must be"},
      {"Net#/schemas/Port", true, "E0121", "SchemaLibrary Net not found in catalog"},
  };
  for (const Case& c : cases) {
    auto doc = parseYAML("{$ref: \"" + c.ref + "\"}");
    std::vector<CompileOption> options;
    if (c.withLibraries) options.push_back(WithSchemaLibraries(none));
    auto got = Compile(doc.get(), options);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(errors::ShortCodeOf(got.error()).value_or(""), c.code) << c.ref;
    EXPECT_TRUE(As<CompileError>(got.error())->Message.starts_with(c.messageStart)) << got.error().Text();
  }
}

TEST(CompactformLibraryRef, LeavesTheLibraryAlone) {
  const Libraries libs = libraryFixture();
  auto before = record::MarshalYAML(libs.at("Net").Spec.Schemas);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(compileWith("{$ref: Net#/schemas/Listener}", libs).has_value());
  EXPECT_EQ(record::MarshalYAML(libs.at("Net").Spec.Schemas).value_or(""), before.value_or("-"));
}

}  // namespace
}  // namespace vorlane::compactform
