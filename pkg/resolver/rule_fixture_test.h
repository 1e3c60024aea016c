#pragma once

// The rule fixture harness: a fixture is a small workspace under testdata/rules/<rule>/fires/ and
// testdata/rules/<rule>/quiet/ holding aggregate.yaml, optionally release.yaml and manifest.yaml,
// a catalog/ of Component, Feature, Recipe and FeatureRecipe files, and expected.txt with the
// exact finding texts in order (empty for quiet). A family's test drives its rule over a loaded
// fixture and the harness holds the texts to expected.txt.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pkg/resolver/catalog_lookup.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/manifest.h"
#include "pkg/types/release.h"
#include "platform/base/error.h"

namespace vorlane::resolver::rulefixture {

struct Fixture {
  std::string Dir;
  // Normalized, as the runners receive it.
  types::Aggregate Aggregate;
  std::string AggregatePath;
  // Normalized, when release.yaml is there.
  std::optional<types::Release> Release;
  std::string ReleasePath;
  std::optional<types::Manifest> Manifest;
  std::string ManifestPath;
  // Component, Feature, Recipe and FeatureRecipe hooks over catalog/, each entity found by its
  // name and by its name, ":" and its version.
  CatalogLookup Catalog;
  std::vector<std::string> Expected;
};

// The directory of a rule's fixtures, relative to the source root the tests run in.
std::string RuleDir(const std::string& rule);

// Reads one fixture directory.
Result<Fixture> Load(const std::string& dir);

// What a rule finds in a fixture, as finding texts in order.
using Driver = std::function<std::vector<std::string>(const Fixture&)>;

// Loads fires/ and quiet/ of the rule and holds the driver's texts to each expected.txt; fires/
// must expect at least one finding and quiet/ none. Reports through the test's assertions.
void ExpectFixtures(const std::string& rule, const Driver& driver);

}  // namespace vorlane::resolver::rulefixture
