#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/adapter.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::doc;
using testsupport::failureOf;
using testsupport::resolvedOf;
using testsupport::schemaOf;

constexpr std::string_view kSchema = R"({
  "$defs": {"Port": {"type": "integer", "minimum": 1}},
  "properties": {
    "name": {"type": "string", "minLength": 2},
    "port": {"$ref": "#/$defs/Port"},
    "spec": {"properties": {"tags": {"type": "array", "items": {"type": "string"}}}},
    "shape": {"type": "string"}
  }
})";

TEST(LocationChainTest, OnRealFailures) {
  const lib::Resolved r = resolvedOf(schemaOf(kSchema));
  struct Case {
    const char* instance;
    std::vector<std::string> locations;
    const char* message;
    const char* path;  // extractPath
  };
  const Case cases[] = {
      {R"({"name": "x"})", {"root", "/properties/name"}, "minLength: length 1 is less than 2", "name"},
      {R"({"port": 0})", {"root", "/properties/port", "/$defs/Port"}, "minimum: 0 is less than 1", ""},
      {R"({"spec": {"tags": ["a", 1]}})",
       {"root", "/properties/spec", "/properties/spec/properties/tags", "/properties/spec/properties/tags/items"},
       "type: got integer, want string", "spec.tags"},
      {R"({"shape": {"a": [1]}})", {"root", "/properties/shape"}, "type: got object, want string", "shape"},
  };
  for (const Case& c : cases) {
    Error err = failureOf(r, doc(c.instance));
    EXPECT_EQ(schemaLocations(err), c.locations) << c.instance;
    EXPECT_EQ(stripLocationChain(err.Text()), c.message) << c.instance;
    EXPECT_EQ(extractPath(err), c.path) << c.instance;
    EXPECT_EQ(findingMessage(err, lib::View(doc(c.instance)), ""), c.message) << c.instance;
  }
  // A failure of the root's own keywords: its last location is root.
  Error rootFailure = failureOf(resolvedOf(schemaOf(R"({"type": "object"})")), doc("3"));
  EXPECT_EQ(schemaLocations(rootFailure), (std::vector<std::string>{"root"}));
  EXPECT_EQ(extractPath(rootFailure), "");
  EXPECT_EQ(stripLocationChain(rootFailure.Text()), "type: got integer, want object");
}

TEST(LocationChainTest, HandWrittenEdges) {
  struct Case {
    const char* text;
    const char* stripped;
    std::vector<std::string> locations;
  };
  const Case cases[] = {
      {"validating root: validating /properties/a: type: got x", "type: got x", {"root", "/properties/a"}},
      {"validating root: validating /properties/a b: type: got x", "validating /properties/a b: type: got x", {"root"}},
      {"validating root", "validating root", {}},
      {"validating root: ", "", {"root"}},
      {"plain message", "plain message", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripLocationChain(c.text), c.stripped) << c.text;
    EXPECT_EQ(schemaLocations(::vorlane::New(c.text)), c.locations) << c.text;
  }
  EXPECT_TRUE(schemaLocations(Error()).empty());
  EXPECT_EQ(extractPath(Error()), "");
  EXPECT_EQ(extractPath(::vorlane::New("no chain")), "");
  EXPECT_EQ(extractPath(::vorlane::New("validating root: validating /properties/a/properties/b")), "a.b");
  EXPECT_EQ(extractPath(::vorlane::New("validating /properties/a\nvalidating /properties/z:x")), "z");
}

TEST(FindingMessageTest, DefinitionPrefixAndNoError) {
  const lib::Resolved r = resolvedOf(schemaOf(kSchema));
  const json::Value v = doc(R"({"port": 0})");
  Error err = failureOf(r, v);
  EXPECT_EQ(findingMessage(err, lib::View(v), "Port"), "against /$defs/Port: minimum: 0 is less than 1");
  EXPECT_EQ(findingMessage(Error(), lib::View(v), "Port"), "");
}

TEST(InstancePathFromPointerTest, PropertySteps) {
  struct Case {
    const char* pointer;
    const char* path;
  };
  const Case cases[] = {
      {"/properties/a/items/properties/b", "a.b"},
      {"/properties/properties/properties/x", "properties.x"},
      {"/items/0/allOf/1", ""},
      {"/properties", ""},
      {"/properties/a/properties", "a"},
      {"", ""},
      {"/properties/a~1b", "a~1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(instancePathFromPointer(c.pointer), c.path) << c.pointer;
}

TEST(ContainerRenderingsTest, KindWordsLongestFirst) {
  const json::Value v = doc(R"({"a": [1, {"b": []}], "c": {}})");
  std::vector<std::string> texts;
  for (const containerRendering& r : containerRenderings(lib::View(v))) {
    EXPECT_EQ(r.text, r.jsonType);
    texts.push_back(r.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"object", "object", "object", "array", "array"}));
  EXPECT_TRUE(containerRenderings(lib::Value()).empty());
  EXPECT_TRUE(containerRenderings(lib::View(doc("\"text\""))).empty());
  // The evaluator's renderings already are the kind words: nothing changes.
  const lib::Resolved r = resolvedOf(schemaOf(R"({"properties": {"a": {"const": 1}}, "type": "string"})"));
  for (const char* instance : {R"({"a": [1]})", R"({"a": {"x": []}})", "[]", "{}", R"({"a": null})"}) {
    const json::Value iv = doc(instance);
    Error err = r.Validate(lib::View(iv));
    ASSERT_TRUE(err) << instance;
    EXPECT_EQ(sanitizeMessage(err.Text(), lib::View(iv)), err.Text());
  }
}

TEST(FilterOutPathTest, AtOrBelow) {
  const std::vector<Finding> findings = {{"a", "k", "1"}, {"a.b", "k", "2"}, {"a[0]", "k", "3"}, {"ab", "k", "4"}, {"", "k", "5"}};
  EXPECT_EQ(filterOutPath(findings, "a"), (std::vector<Finding>{{"ab", "k", "4"}, {"", "k", "5"}}));
  EXPECT_TRUE(filterOutPath(findings, "").empty());
  EXPECT_EQ(filterOutPath(findings, "a.b").size(), 4u);
}

TEST(LibraryErrorToFindingsTest, PrefixAndRelativePath) {
  const lib::Resolved r = resolvedOf(schemaOf(R"({"properties": {"a": {"properties": {"b": {"type": "string"}}}}, "required": ["z"]})"));
  Report report;
  const json::Value deep = doc(R"({"z": 1, "a": {"b": 1}})");
  libraryErrorToFindingsWithPathPrefix(report, failureOf(r, deep), "spec", lib::View(deep));
  const json::Value shallow = doc(R"({})");
  libraryErrorToFindingsWithPathPrefix(report, failureOf(r, shallow), "spec", lib::View(shallow));
  libraryErrorToFindingsWithPathPrefix(report, failureOf(r, deep), "", lib::View(deep));
  libraryErrorToFindingsWithPathPrefix(report, Error(), "spec", lib::View(deep));
  EXPECT_EQ(report.Findings, (std::vector<Finding>{
                                 {"spec.a.b", "validation", "type: got integer, want string"},
                                 {"spec", "validation", "required: missing property \"z\""},
                                 {"a.b", "validation", "type: got integer, want string"},
                             }));
}

TEST(LibraryFindingTest, WithoutWithholding) {
  schemaAdapter a;
  const lib::Resolved r = resolvedOf(schemaOf(kSchema));
  const json::Value v = doc(R"({"port": 0})");
  Finding f = a.libraryFinding(failureOf(r, v), &r, lib::View(v), "port", "Port");
  EXPECT_EQ(f, Finding("port", "validation", "against /$defs/Port: minimum: 0 is less than 1"));
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
