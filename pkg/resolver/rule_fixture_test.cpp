#include "pkg/resolver/rule_fixture_test.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "pkg/types/component.h"
#include "pkg/types/recipe.h"
#include "platform/os/fs.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::resolver::rulefixture {

namespace {

// The entities of catalog/, by name and by name:version.
struct fixtureCatalog {
  std::map<std::string, types::Component> Components;
  std::map<std::string, types::Feature> Features;
  std::map<std::string, types::Recipe> Recipes;
  std::map<std::string, types::FeatureRecipe> FeatureRecipes;
};

Result<yaml::NodePtr> fixtureDocument(const std::string& path) {
  Result<Bytes> bytes = os::ReadFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  Result<yaml::NodePtr> doc = yaml::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!doc) return std::unexpected(Errorf("%s: %w", path, doc.error()));
  return doc;
}

template <class T>
Result<T> fixtureDecode(const std::string& path) {
  Result<yaml::NodePtr> doc = fixtureDocument(path);
  if (!doc) return std::unexpected(doc.error());
  T record;
  if (Error err = record::DecodeYAML(**doc, record)) return std::unexpected(Errorf("%s: %w", path, err));
  return record;
}

std::string fixtureKind(const yaml::Node& doc) {
  const yaml::Node* node = &doc;
  if (node->kind == yaml::Kind::kDocument && !node->content.empty()) node = node->content.front().get();
  if (node->kind != yaml::Kind::kMapping) return "";
  for (size_t i = 0; i + 1 < node->content.size(); i += 2) {
    if (node->content[i]->value == "kind") return node->content[i + 1]->value;
  }
  return "";
}

template <class T>
void fixtureIndex(std::map<std::string, T>& into, const T& entity) {
  into[entity.Metadata.Name] = entity;
  if (!entity.Metadata.Version.empty()) into[entity.Metadata.Name + ":" + entity.Metadata.Version] = entity;
}

Error fixtureLoadCatalog(const std::string& dir, fixtureCatalog& catalog) {
  Result<std::vector<os::DirEntry>> entries = os::ReadDir(dir);
  if (!entries) return nullptr;  // no catalog/: an empty catalog
  for (const os::DirEntry& entry : *entries) {
    if (entry.IsDir() || !entry.Name.ends_with(".yaml")) continue;
    std::string path = dir + "/" + entry.Name;
    Result<yaml::NodePtr> doc = fixtureDocument(path);
    if (!doc) return doc.error();
    std::string kind = fixtureKind(**doc);
    Error err;
    auto decodeInto = [&]<class T>(std::map<std::string, T>& into) {
      T record;
      if (Error e = record::DecodeYAML(**doc, record)) {
        err = Errorf("%s: %w", path, e);
        return;
      }
      fixtureIndex(into, record);
    };
    if (kind == "Component") {
      decodeInto(catalog.Components);
    } else if (kind == "Feature") {
      decodeInto(catalog.Features);
    } else if (kind == "Recipe") {
      decodeInto(catalog.Recipes);
    } else if (kind == "FeatureRecipe") {
      decodeInto(catalog.FeatureRecipes);
    } else {
      return Errorf("%s: a fixture catalog holds Component, Feature, Recipe and FeatureRecipe files, not %q", path,
                    kind);
    }
    if (err) return err;
  }
  return nullptr;
}

template <class T>
std::function<Flagged<T>(const std::string&)> fixtureHook(std::shared_ptr<const fixtureCatalog> catalog,
                                                          std::map<std::string, T> fixtureCatalog::*table) {
  return [catalog, table](const std::string& reference) {
    const std::map<std::string, T>& entries = (*catalog).*table;
    auto it = entries.find(reference);
    if (it == entries.end()) return Flagged<T>(T(), false);
    return Flagged<T>(it->second, true);
  };
}

std::vector<std::string> fixtureLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

bool fixtureExists(const std::string& path) { return static_cast<bool>(os::ReadFile(path)); }

}  // namespace

std::string RuleDir(const std::string& rule) { return "pkg/resolver/testdata/rules/" + rule; }

Result<Fixture> Load(const std::string& dir) {
  Fixture fixture;
  fixture.Dir = dir;
  fixture.AggregatePath = dir + "/aggregate.yaml";
  Result<types::Aggregate> aggregate = fixtureDecode<types::Aggregate>(fixture.AggregatePath);
  if (!aggregate) return std::unexpected(aggregate.error());
  fixture.Aggregate = *types::Normalize(*aggregate).Aggregate();
  if (std::string path = dir + "/release.yaml"; fixtureExists(path)) {
    Result<types::Release> release = fixtureDecode<types::Release>(path);
    if (!release) return std::unexpected(release.error());
    fixture.Release = types::NormalizeRelease(*release);
    fixture.ReleasePath = path;
  }
  if (std::string path = dir + "/manifest.yaml"; fixtureExists(path)) {
    Result<types::Manifest> manifest = fixtureDecode<types::Manifest>(path);
    if (!manifest) return std::unexpected(manifest.error());
    fixture.Manifest = std::move(*manifest);
    fixture.ManifestPath = path;
  }
  auto catalog = std::make_shared<fixtureCatalog>();
  if (Error err = fixtureLoadCatalog(dir + "/catalog", *catalog)) return std::unexpected(err);
  fixture.Catalog.Component = fixtureHook<types::Component>(catalog, &fixtureCatalog::Components);
  fixture.Catalog.Feature = fixtureHook<types::Feature>(catalog, &fixtureCatalog::Features);
  fixture.Catalog.Recipe = fixtureHook<types::Recipe>(catalog, &fixtureCatalog::Recipes);
  fixture.Catalog.FeatureRecipe = fixtureHook<types::FeatureRecipe>(catalog, &fixtureCatalog::FeatureRecipes);
  Result<Bytes> expected = os::ReadFile(dir + "/expected.txt");
  if (!expected) return std::unexpected(expected.error());
  fixture.Expected = fixtureLines(std::string(expected->begin(), expected->end()));
  return fixture;
}

void ExpectFixtures(const std::string& rule, const Driver& driver) {
  for (const char* kind : {"fires", "quiet"}) {
    std::string dir = RuleDir(rule) + "/" + kind;
    SCOPED_TRACE(dir);
    Result<Fixture> fixture = Load(dir);
    ASSERT_TRUE(fixture) << fixture.error().Text();
    if (std::string_view(kind) == "fires") {
      EXPECT_FALSE(fixture->Expected.empty()) << "a fires fixture expects at least one finding";
    } else {
      EXPECT_TRUE(fixture->Expected.empty()) << "a quiet fixture expects no finding";
    }
    EXPECT_EQ(driver(*fixture), fixture->Expected);
  }
}

}  // namespace vorlane::resolver::rulefixture
