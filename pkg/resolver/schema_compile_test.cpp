#include "pkg/resolver/schema_compile.h"

#include <gtest/gtest.h>

#include "pkg/compactform/compactform.h"
#include "pkg/resolver/pillar_property_maps.h"
#include "pkg/resolver/records_test.h"
#include "pkg/resolver/schema_readers.h"

namespace vorlane::resolver {
namespace {

CatalogLookup schemaCompileCatalog(types::Component component) {
  CatalogLookup catalog;
  catalog.Component = [component](const std::string& ref) {
    return Flagged<types::Component>(component, ref == component.Metadata.Name);
  };
  return catalog;
}

TEST(ResolverSchemaCompile, SocketPillarPathIsRelativeToTheSocket) {
  CatalogLookup catalog = schemaCompileCatalog(resolvertests::decodedFromYAML<types::Component>(
      "metadata: {name: web}\n"
      "spec:\n"
      "  usesSchema:\n"
      "    db:\n"
      "      selector: app=db\n"
      "      valueSchema: {port: {type: integer, bad: 1}}\n"
      "      infraSchema: {size: {type: string}}\n"));
  ContractCompileResult values = compileSocketPillarSchema("web", "db", "values", catalog);
  EXPECT_TRUE(values.Declared);
  EXPECT_FALSE(values.Schema);
  const auto* err = As<compactform::CompileError>(values.Err);
  ASSERT_NE(err, nullptr) << values.Err.Text();
  EXPECT_EQ(err->Path, "port");
  // The other pillar compiles on its own, under its name.
  auto [infra, ok] = CompileSocketPillarSchema("web", "db", "infra", catalog);
  ASSERT_TRUE(ok);
  const types::PlainMap* properties = schemaMember(infra, "properties");
  ASSERT_NE(properties, nullptr);
  EXPECT_NE(schemaMember(*properties, "infra"), nullptr);
  EXPECT_FALSE(CompileSocketPillarSchema("web", "db", "values", catalog).second);
  // Nothing declared answers no error.
  for (auto [socket, pillar] : std::vector<std::pair<std::string, std::string>>{
           {"cache", "values"}, {"db", "provides"}}) {
    ContractCompileResult none = compileSocketPillarSchema("web", socket, pillar, catalog);
    EXPECT_FALSE(none.Declared);
    EXPECT_FALSE(none.Err);
  }
  EXPECT_FALSE(compileSocketPillarSchema("api", "db", "values", catalog).Declared);
  EXPECT_FALSE(compileSocketPillarSchema("web", "db", "values", CatalogLookup()).Declared);
}

TEST(ResolverSchemaCompile, SocketPillarCompileErrorRewritesOnlyItsPrefix) {
  Error cause = New("bad");
  Error at = Error::Make<compactform::CompileError>("values.a.b", 3, "max", "m", cause);
  Error rewrittenError = socketPillarCompileError(at, "values");
  const auto* rewritten = As<compactform::CompileError>(rewrittenError);
  ASSERT_NE(rewritten, nullptr);
  EXPECT_EQ(rewritten->Path, "a.b");
  EXPECT_EQ(rewritten->Line, 3);
  EXPECT_EQ(rewritten->Keyword, "max");
  EXPECT_TRUE(rewritten->Err == cause);
  Error bare = Error::Make<compactform::CompileError>("values", 1, "", "m", cause);
  EXPECT_TRUE(socketPillarCompileError(bare, "values") == bare);
  Error other = Error::Make<compactform::CompileError>("infra.a", 1, "", "m", cause);
  EXPECT_TRUE(socketPillarCompileError(other, "values") == other);
  EXPECT_TRUE(socketPillarCompileError(cause, "values") == cause);
}

TEST(ResolverSchemaCompile, ComponentAndFeatureSchemas) {
  CatalogLookup catalog = schemaCompileCatalog(resolvertests::decodedFromYAML<types::Component>("metadata: {name: web}\nspec: {}\n"));
  ContractCompileResult none = compileComponentSchema("web", catalog);
  EXPECT_FALSE(none.Declared);
  catalog.EffectiveSchema = [](const std::string& type) {
    return Flagged<types::PlainMap>(types::PlainMap{{"type", "object"}}, type == "tls");
  };
  catalog.Feature = [](const std::string&) { return Flagged<types::Feature>(types::Feature(), true); };
  // The effective schema answers even though the feature declares none of its own.
  auto [tls, found] = CompileFeatureSchema("tls", catalog);
  ASSERT_TRUE(found);
  EXPECT_EQ(tls, (types::PlainMap{{"type", "object"}}));
  EXPECT_FALSE(compileFeatureSchema("mtls", catalog).Declared);

  CatalogLookup declared = schemaCompileCatalog(
      resolvertests::decodedFromYAML<types::Component>("metadata: {name: web}\nspec:\n  schema:\n    values: {port: {type: integer}}\n"));
  declared.EffectiveSchema = [](const std::string&) { return Flagged<types::PlainMap>({}, true); };
  auto [schema, ok] = CompileComponentSchema("web", declared);
  ASSERT_TRUE(ok);
  EXPECT_NE(schemaMember(schema, "properties"), nullptr);
}

types::PlainMap schemaCompileMap(std::initializer_list<std::pair<const std::string, types::Any>> entries) {
  return types::PlainMap(entries);
}

TEST(ResolverPillarPropertyMaps, FollowsRefChainsAndStopsOnCycles) {
  // #/$defs/a -> #/$defs/b -> #/$defs/a again: each map once, then the chain ends.
  types::PlainMap defs = schemaCompileMap({
      {"a", schemaCompileMap({{"properties", schemaCompileMap({{"fromA", schemaCompileMap({})}})},
                              {"$ref", "#/$defs/b"}})},
      {"b", schemaCompileMap({{"properties", schemaCompileMap({{"fromB", schemaCompileMap({})}})},
                              {"$ref", "#/$defs/a"}})},
      {"x~y/z", schemaCompileMap({{"marker", true}})},
  });
  types::PlainMap root = schemaCompileMap({{"$defs", defs}});
  types::PlainMap pillar = schemaCompileMap(
      {{"properties", schemaCompileMap({{"own", schemaCompileMap({})}})}, {"$ref", "#/$defs/a"}});
  std::vector<PillarPropertyMap> maps = pillarPropertyMaps(pillar, {&root});
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_TRUE(maps[0].Properties->count("own"));
  EXPECT_TRUE(maps[1].Properties->count("fromA"));
  EXPECT_TRUE(maps[2].Properties->count("fromB"));
  EXPECT_EQ(maps[2].Followed, (std::vector<std::string>{"#/$defs/a", "#/$defs/b"}));

  EXPECT_NE(resolvePointer("#/$defs/x~0y~1z", {&root}), nullptr);
  EXPECT_EQ(resolvePointer("#/$defs/missing", {&root}), nullptr);
  EXPECT_EQ(resolvePointer("other.json#/$defs/a", {&root}), nullptr);
  EXPECT_EQ(resolvePointer("#", {&root, &pillar}), &pillar);
  // The nearest enclosing node that holds the pointer answers it.
  types::PlainMap inner = schemaCompileMap({{"$defs", schemaCompileMap({{"a", schemaCompileMap({{"i", 1}})}})}});
  const types::PlainMap* near = resolvePointer("#/$defs/a", {&root, &inner});
  ASSERT_NE(near, nullptr);
  EXPECT_TRUE(near->count("i"));
}

TEST(ResolverPillarKeys, ThroughARefChain) {
  auto doc = yaml::Parse(
      "values:\n"
      "  $jsonschema: {type: object, properties: {own: {type: string}}, $ref: '#/$defs/base',\n"
      "            $defs: {base: {properties: {inherited: {type: integer}}, $ref: '#/$defs/more'},\n"
      "                    more: {properties: {deep: {type: boolean}}, $ref: '#/$defs/base'}}}\n"
      "infra: {size: {type: string}}\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(pillarKeysFromSchema("values", nullptr, **doc), (std::set<std::string>{"deep", "inherited", "own"}));
  EXPECT_EQ(pillarKeysFromSchema("infra", nullptr, **doc), (std::set<std::string>{"size"}));
  EXPECT_TRUE(pillarKeysFromSchema("provides", nullptr, **doc).empty());
  auto scalar = yaml::Parse("just text\n");
  ASSERT_TRUE(scalar);
  EXPECT_TRUE(pillarKeysFromSchema("values", nullptr, **scalar).empty());
  EXPECT_TRUE(pillarKeysFromSchema("values", nullptr, yaml::Node()).empty());
  auto broken = yaml::Parse("values: {port: {type: integer, bad: 1}}\n");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(pillarKeysFromSchema("values", nullptr, **broken).empty());
}

TEST(ResolverSchemaReaders, EdgeValuesAndFromEntries) {
  types::OrderedMap<types::VerboseUsesEntry> verbose;
  types::VerboseUsesEntry primary;
  primary.Target = "pg";
  primary.Values.Set("pool", types::Any(int64_t{5}));
  verbose.Set("primary", primary);
  std::vector<EdgeValues> compact = EdgeValuesOf({"db", "", "cache"}, verbose);
  EXPECT_EQ(compact, (std::vector<EdgeValues>{{"db", {}}, {"cache", {}}}));
  std::vector<EdgeValues> fromVerbose = EdgeValuesOf({}, verbose);
  ASSERT_EQ(fromVerbose.size(), 1u);
  EXPECT_EQ(fromVerbose[0].Alias, "primary");
  EXPECT_EQ(fromVerbose[0].Values, primary.Values);
  EXPECT_TRUE(EdgeValuesOf({}, {}).empty());

  types::List payload = {types::PlainMap{{"in", "A"}, {"from", "host"}}, types::PlainMap{{"in", "B"}, {"value", "x"}},
                         types::PlainMap{{"in", "C"}, {"from", ""}}, types::PlainMap{{"in", "D"}, {"from", 3}},
                         types::Any("plain")};
  EXPECT_EQ(decodeFromEntries(payload), (std::vector<fromEntry>{{"A", "host"}}));
  EXPECT_TRUE(decodeFromEntries(types::PlainMap{{"in", "A"}, {"from", "host"}}).empty());
}

}  // namespace
}  // namespace vorlane::resolver
