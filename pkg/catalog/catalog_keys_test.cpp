#include <gtest/gtest.h>

#include "pkg/catalog/catalog.h"
#include "pkg/catalog/conditions.h"
#include "pkg/types/conditions.h"

namespace vorlane::catalog {
namespace {

TEST(CatalogKeys, KeyForms) {
  EXPECT_EQ(entityIndexKey("web", "1.2.0"), "web:1.2.0");
  EXPECT_EQ(entityIndexKey("web", ""), "web");
  EXPECT_EQ(recipeIdentityKey("helm", "web-chart", "1.0.0"), "helm/web-chart:1.0.0");
  EXPECT_EQ(recipeIdentityKey("helm:^3.0.0", "web-chart", "1.0.0"), "helm/web-chart:1.0.0");
  EXPECT_EQ(recipeIdentityKey("", "web", ""), "web");
  // Two capabilities, one name without a version: two identities.
  EXPECT_NE(entityBytesKey("Recipe", recipeIdentityKey("helm", "web", "")),
            entityBytesKey("Recipe", recipeIdentityKey("compose", "web", "")));
  EXPECT_EQ(entityBytesKey("Recipe", recipeIdentityKey("compose", "web", "")), "Recipe:compose/web");
  types::Plugin p;
  p.Metadata.Name = "helm";
  p.Metadata.Version = "1.0.0";
  EXPECT_EQ(pluginKey(p), "/helm:1.0.0");  // no plug-in type: the leading "/" stays
  p.Metadata.PluginType = "provider";
  EXPECT_EQ(pluginKey(p), "provider/helm:1.0.0");
  p.Metadata.Version.clear();
  EXPECT_EQ(pluginKey(p), "provider/helm");
  EXPECT_EQ(entityBytesKey("Component", "web:1.2.0"), "Component:web:1.2.0");
}

types::Component ckComponent(std::string name, std::string version) {
  types::Component c;
  c.Metadata.Name = std::move(name);
  c.Metadata.Version = std::move(version);
  return c;
}

Catalog ckCatalog() {
  Catalog cat;
  for (const char* v : {"1.0.0", "1.2.0"}) (*cat.Components)[entityIndexKey("web", v)] = ckComponent("web", v);
  (*cat.Components)["db"] = ckComponent("db", "");  // unversioned: keyed by its bare name
  (*cat.Components)["db:2.0.0"] = ckComponent("db", "2.0.0");
  types::Plugin p;
  p.Metadata.PluginType = "provider";
  p.Metadata.Name = "helm";
  p.Metadata.Version = "1.0.0";
  (*cat.Plugins)[pluginKey(p)] = p;
  types::Aggregate a;
  a.Metadata.Name = "shop";
  a.Metadata.Version = "1.0.0";
  (*cat.Aggregates)["shop:1.0.0"] = a;
  types::SchemaLibrary lib;
  lib.Metadata.Name = "base";
  lib.Metadata.Version = "1.4.0";
  (*cat.SchemaLibraryVersions)["base:1.4.0"] = lib;
  return cat;
}

std::string ckShow(const Selection& s) {
  if (s.Found) return s.Key;
  if (!s.Err) return "absent";
  if (Is(s.Err, types::ErrMalformedVersionPin())) return "E0311 " + As<types::VersionPinError>(s.Err)->Pin;
  if (Is(s.Err, ErrUnsatisfiableEntityVersion())) return "E0103";
  return s.Err.Text();
}

TEST(CatalogKeys, ResolversHaveFourOutcomes) {
  const Catalog cat = ckCatalog();
  struct Case {
    Selection (Catalog::*resolve)(std::string_view) const;
    std::string reference, want;
  } cases[] = {
      {&Catalog::resolveComponentKey, "web", "web:1.2.0"},
      {&Catalog::resolveComponentKey, "web:1.0.0", "web:1.0.0"},
      {&Catalog::resolveComponentKey, "web:^1.1.0", "web:1.2.0"},
      {&Catalog::resolveComponentKey, "web:^2.0.0", "E0103"},
      {&Catalog::resolveComponentKey, "web:1.x", "E0311 1.x"},
      {&Catalog::resolveComponentKey, "nothing", "absent"},
      {&Catalog::resolveComponentKey, "db", "db:2.0.0"},  // a parsed version above the unversioned one
      {&Catalog::resolveComponentKey, "db:", "db"},       // an empty pin matches the empty version
      {&Catalog::resolvePluginKey, "provider/helm", "provider/helm:1.0.0"},
      {&Catalog::resolvePluginKey, "provider/helm:1.0.0", "provider/helm:1.0.0"},
      {&Catalog::resolvePluginKey, "helm", "absent"},
      {&Catalog::resolveAggregateKey, "shop:^1", "shop:1.0.0"},
      {&Catalog::resolveFeatureKey, "web", "absent"},
  };
  for (const Case& c : cases) EXPECT_EQ(ckShow((cat.*c.resolve)(c.reference)), c.want) << c.reference;
}

TEST(CatalogKeys, IndexKeysAndAuthoredBytes) {
  Catalog cat = ckCatalog();
  (*cat.entityBytes)["Component:web:1.2.0"] = Bytes{'w', 'e', 'b'};
  (*cat.entityBytes)["Recipe:aws/web:1.0.0"] = Bytes{'r'};
  (*cat.entityBytes)["SchemaLibrary:base:1.4.0"] = Bytes{'l'};
  struct Case {
    std::string kind, reference, key;
    bool found;
  } keys[] = {
      {"Component", "web", "web:1.2.0", true},
      {"Component", "web:^9.0.0", "", false},  // the error is dropped
      {"Plugin", "provider/helm", "provider/helm:1.0.0", true},
      {"Aggregate", "shop", "shop:1.0.0", true},
      {"Feature", "web", "", false},
      {"SchemaLibrary", "base:1.2.0", "base:1.4.0", true},  // a floor
      {"MappingLibrary", "base:1.2.0", "", false},
      {"Recipe", "aws/web:1.0.0", "aws/web:1.0.0", true},  // taken literally
      {"Release", "anything", "anything", true},
  };
  for (const Case& c : keys) {
    auto [key, found] = cat.indexKeyFor(c.kind, c.reference);
    EXPECT_EQ(found, c.found) << c.kind << " " << c.reference;
    EXPECT_EQ(key, c.key) << c.kind << " " << c.reference;
  }
  EXPECT_EQ(cat.EntityBytes("Component", "web"), std::make_pair(Bytes{'w', 'e', 'b'}, true));
  EXPECT_EQ(cat.EntityBytes("Recipe", "aws/web:1.0.0"), std::make_pair(Bytes{'r'}, true));
  EXPECT_EQ(cat.EntityBytes("SchemaLibrary", "base:1.0.0"), std::make_pair(Bytes{'l'}, true));
  EXPECT_FALSE(cat.EntityBytes("Aggregate", "shop").second);  // selected, bytes never recorded
  EXPECT_FALSE(cat.EntityBytes("Component", "nothing").second);
}

TEST(CatalogKeys, WithoutComponentsAuthoredInSharesEverythingButComponents) {
  Catalog cat;
  for (const char* name : {"authored", "cached", "lazy", "unrecorded", "elsewhere", "emptysource"}) {
    (*cat.Components)[name] = ckComponent(name, "");
  }
  (*cat.pathByIdentity)["Component:authored"] = "cat/authored.yaml";
  (*cat.pathByIdentity)["Component:elsewhere"] = "keep/elsewhere.yaml";
  (*cat.pathByIdentity)["Component:cached"] = "cat/cached.yaml";  // the origin's slot wins
  (*cat.origins)["Component:cached"] = entityOrigin{"cat/cached.yaml", "slot-1", ""};
  (*cat.origins)["Component:lazy"] = entityOrigin{"cat/lazy.yaml", "", ""};
  (*cat.origins)["Component:emptysource"] = entityOrigin{"", "", ""};
  cat.workspaceRoot = "/ws";
  auto inCat = [](std::string_view path) { return path.substr(0, 4) == "cat/"; };
  Catalog without = cat.WithoutComponentsAuthoredIn(inCat);
  std::vector<std::string> kept;
  for (const auto& [key, c] : *without.Components) kept.push_back(key);
  EXPECT_EQ(kept, (std::vector<std::string>{"cached", "elsewhere", "emptysource", "unrecorded"}));
  EXPECT_EQ(cat.Components->size(), 6u);  // the original keeps all of them
  EXPECT_FALSE(without.Components.SameAs(cat.Components));
  EXPECT_TRUE(without.Features.SameAs(cat.Features));
  EXPECT_TRUE(without.entityBytes.SameAs(cat.entityBytes));
  EXPECT_TRUE(without.recordedPins.SameAs(cat.recordedPins));
  EXPECT_TRUE(without.importersWithoutModule.SameAs(cat.importersWithoutModule));
  EXPECT_EQ(without.workspaceRoot, "/ws");
  // A change through one shared map is seen by the other.
  (*without.Features)["tls"] = types::Feature();
  EXPECT_EQ(cat.Features->count("tls"), 1u);
  // Everything authored goes: only the cached and unrecorded ones stay.
  Catalog none = cat.WithoutComponentsAuthoredIn([](std::string_view) { return true; });
  kept.clear();
  for (const auto& [key, c] : *none.Components) kept.push_back(key);
  EXPECT_EQ(kept, (std::vector<std::string>{"cached", "emptysource", "unrecorded"}));
}

TEST(CatalogRecord, ANewCatalogHoldsEmptyMapsOfItsOwn) {
  Catalog a, b;
  EXPECT_TRUE(a.Components->empty());
  EXPECT_TRUE(a.origins->empty());
  EXPECT_TRUE(a.unwrittenLocks->empty());
  EXPECT_FALSE(a.recipeSetsFromPinsAlone);
  EXPECT_FALSE(a.resolveEmbeddedProviders);
  EXPECT_FALSE(a.Components.SameAs(b.Components));
  a.pillarLintWarnings = {"p"};
  a.narrowingWarnings = {"n1", "n2"};
  EXPECT_EQ(a.LintWarnings(), (std::vector<std::string>{"p", "n1", "n2"}));
}

TEST(CatalogRecord, SkippedEntitiesReadTheirHeaderLeniently) {
  auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  struct Case {
    std::string name;
    std::optional<Bytes> bytes;
    std::string kind, entity, version, capability;
  } cases[] = {
      {"no bytes", std::nullopt, "", "", "", ""},
      {"empty bytes", Bytes{}, "", "", "", ""},
      {"a recipe header",
       bytes("kind: Recipe\nmetadata: {name: web, version: 1.0.0, labels: {a: b}}\nspec: {capability: helm, x: 1}\n"),
       "Recipe", "web", "1.0.0", "helm"},
      {"not YAML", bytes("kind: [unclosed\n"), "", "", "", ""},
      {"a mismatch keeps the rest", bytes("kind: Component\nmetadata: {name: [a], version: 2.0.0}\n"), "Component",
       "", "2.0.0", ""},
  };
  for (const Case& c : cases) {
    SkippedEntity s = newSkippedEntity("c/x.yaml", c.bytes ? &*c.bytes : nullptr, New("boom"));
    EXPECT_EQ(s.Path, "c/x.yaml") << c.name;
    EXPECT_EQ(s.Kind, c.kind) << c.name;
    EXPECT_EQ(s.Name, c.entity) << c.name;
    EXPECT_EQ(s.Version, c.version) << c.name;
    EXPECT_EQ(s.Capability, c.capability) << c.name;
    EXPECT_EQ(s.Err.Text(), "boom");
    EXPECT_FALSE(s.KindNotHeld());
  }
  SkippedEntity unheld =
      newSkippedEntity("c/w.yaml", nullptr, Errorf("read: %w", Error(ErrUnknownCatalogDocumentKind())));
  EXPECT_TRUE(unheld.KindNotHeld());
}

}  // namespace
}  // namespace vorlane::catalog
