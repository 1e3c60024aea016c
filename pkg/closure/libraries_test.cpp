// Reading library references out of schemas and mapping values into a closure.

#include <gtest/gtest.h>

#include "pkg/closure/closure.h"
#include "pkg/closure/conditions.h"
#include "pkg/closure/walkstate.h"
#include "pkg/types/conditions.h"
#include "platform/yaml/parse.h"

namespace vorlane::closure {
namespace {

yaml::NodePtr librariesDoc(std::string_view text) {
  Result<yaml::NodePtr> n = yaml::Parse(text);
  EXPECT_TRUE(n) << n.error().Text();
  return n ? *n : std::make_shared<yaml::Node>();
}

TEST(ClosureLibraries, SchemaReferences) {
  yaml::NodePtr schema = librariesDoc(R"(
type: object
properties:
  port: {$ref: "net:1.2.0#/schemas/port"}
  host: {$ref: "#/$defs/host"}
  base: &b {$ref: "common#/schemas/base"}
  again: *b
  nested:
    $ref: {$ref: "deep:2.0.0#/schemas/inner"}
  list:
    - $ref: "net:1.2.0#/schemas/addr"
    - $ref: "https://example.com/schema.json"
    - $ref: "other#/mappings/x"
  "common#/schemas/key-only": {}
? &k {$ref: "hidden#/schemas/h"}
: keys are never walked, and an alias is not followed
viaAlias: *k
)");
  Closure c;
  ASSERT_FALSE(c.WalkSchemaRefs(*schema, "component:web-api"));
  EXPECT_EQ(c.SchemaLibraries,
            (std::vector<ResolvedLibrary>{
                {"common", "", "", "", "", {{"component:web-api", {"#/schemas/base"}}}},
                {"deep", "", "", "", "", {{"component:web-api", {"#/schemas/inner"}}}},
                {"net", "", "", "", "", {{"component:web-api", {"#/schemas/addr", "#/schemas/port"}}}},
            }));
  EXPECT_TRUE(c.MappingLibraries.empty());
}

TEST(ClosureLibraries, HeldLibrariesKeepTheirResolution) {
  Closure c;
  c.SchemaLibraries = {{"net", "1.4.0", "sha256:n", "sha256:m", "tier-2-cache", {{"a", {"#/schemas/port"}}}}};
  c.Entities = {{"b", "", "", "", "", {"z", "y"}, "component"}, {"a", "", "", "", "", {}, "recipe"}};
  yaml::NodePtr schema = librariesDoc(R"({$ref: "net:1.2.0#/schemas/addr", x: {$ref: "fresh#/schemas/f"}})");
  ASSERT_FALSE(c.WalkSchemaRefs(*schema, "b"));
  EXPECT_EQ(c.SchemaLibraries,
            (std::vector<ResolvedLibrary>{
                {"fresh", "", "", "", "", {{"b", {"#/schemas/f"}}}},
                {"net", "1.4.0", "sha256:n", "sha256:m", "tier-2-cache", {{"a", {"#/schemas/port"}}, {"b", {"#/schemas/addr"}}}},
            }));
  // The whole closure is put in canonical order.
  EXPECT_EQ(c.Entities[0].URI, "a");
  EXPECT_EQ(c.Entities[1].ReferencedFrom, (std::vector<std::string>{"y", "z"}));
}

TEST(ClosureLibraries, AMalformedReferenceLeavesTheClosureUnchanged) {
  Closure c;
  c.SchemaLibraries = {{"net", "1.4.0", "", "", "", {{"a", {"#/schemas/port"}}}}};
  c.Entities = {{"b", "", "", "", "", {}, ""}, {"a", "", "", "", "", {}, ""}};
  const Closure before = c;
  struct {
    std::string text;
    Error is;
  } cases[] = {
      {R"([{$ref: "ok#/schemas/x"}, {$ref: "net@1.2.0#/schemas/addr"}])", ErrInvalidLibraryRef()},
      {R"([{$ref: "ok#/schemas/x"}, {$ref: ":1.0.0#/schemas/addr"}])", ErrInvalidLibraryRef()},
      {"[{$ref: \"ok#/schemas/x\"}, {$ref: \"net #/schemas/addr\"}]", types::ErrLibraryReferenceWhitespace()},
  };
  for (const auto& k : cases) {
    Error err = c.WalkSchemaRefs(*librariesDoc(k.text), "b");
    EXPECT_TRUE(Is(err, k.is)) << k.text << ": " << err.Text();
    EXPECT_EQ(c, before) << k.text;
  }
  // The reader stops at the first error; what it recorded before stays in its own walk state.
  walkState s;
  Error err = s.walkSchemaRefsInto(*librariesDoc(cases[0].text), "", "b");
  ASSERT_TRUE(err);
  EXPECT_EQ(s.libs.at("SchemaLibraries").count("ok"), 1u);
  EXPECT_EQ(s.libs.at("SchemaLibraries").count("net"), 0u);
}

TEST(ClosureLibraries, MappingImports) {
  struct {
    std::string value;
    std::vector<ResolvedLibrary> want;
    bool fails;
  } cases[] = {
      {"$import: maps:1.0.0#/mappings/deploy", {{"maps", "", "", "", "", {{"r", {"#/mappings/deploy"}}}}}, false},
      {"  \n$import:   maps#/mappings/deploy  \n  second line ignored", {{"maps", "", "", "", "", {{"r", {"#/mappings/deploy"}}}}}, false},
      {"replicas: 1\n$import: maps#/mappings/deploy", {}, false},
      {"$import: ./local-file.yaml", {}, false},
      {"$import: maps#/workloads/deploy", {}, false},
      {"$import:", {}, false},
      {"$import: maps@1.0.0#/mappings/deploy", {}, true},
  };
  for (const auto& k : cases) {
    Closure c;
    Error err = c.WalkMappingImport(k.value, "r");
    EXPECT_EQ(bool(err), k.fails) << k.value << ": " << err.Text();
    EXPECT_EQ(c.MappingLibraries, k.want) << k.value;
  }
  // The readers record a use on any axis, with its version per consumer.
  walkState s;
  const LibraryAxis& artifacts = LibraryAxisNamed("ArtifactLibraries");
  ASSERT_FALSE(s.walkImportInto("$import: files:2.0.0#/artifacts/conf", "recipe", "r", artifacts));
  ASSERT_FALSE(s.walkImportInto("$import: files#/artifacts/other", "recipe", "r", artifacts));
  const pendingLibrary& files = s.libs.at("ArtifactLibraries").at("files");
  EXPECT_EQ(files.versionByConsumer.at(consumerIdentity{"recipe", "r"}), "2.0.0");
  EXPECT_EQ(files.fragmentsByCons.at(consumerIdentity{"recipe", "r"}),
            (std::set<std::string>{"#/artifacts/conf", "#/artifacts/other"}));
}

TEST(ClosureLibraries, ConsumersOfOneURIUnderSeveralKindsBecomeOne) {
  walkState s;
  const LibraryAxis& schemas = LibraryAxisNamed("SchemaLibraries");
  s.addLibrary("net", "1.0.0", "component", "web", schemas, "#/schemas/a");
  s.addLibrary("net", "", "feature", "web", schemas, "#/schemas/b");
  s.addLibrary("net", "", "feature", "tls", schemas, "");
  EXPECT_EQ(s.materialiseLibs(schemas),
            (std::vector<ResolvedLibrary>{{"net", "", "", "", "", {{"tls", {}}, {"web", {"#/schemas/a", "#/schemas/b"}}}}}));
}

}  // namespace
}  // namespace vorlane::closure
