#include "pkg/catalog/version_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>

#include "pkg/catalog/conditions.h"
#include "pkg/catalog/library_selection.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/component.h"
#include "pkg/types/conditions.h"
#include "pkg/types/importable.h"
#include "pkg/types/manifest.h"
#include "pkg/types/plugin.h"
#include "pkg/types/recipe.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/workload.h"

namespace vorlane::catalog {
namespace {

// What a selection ended in, in a form a table can hold.
enum class Outcome { kSelected, kAbsent, kE0103, kE0311, kE0382 };

struct vmWant {
  Outcome outcome;
  std::string key;  // when selected
};

vmWant vmOutcomeOf(const Selection& s) {
  if (s.Found) return {Outcome::kSelected, s.Key};
  if (!s.Err) return {Outcome::kAbsent, ""};
  if (Is(s.Err, ErrConflictingVersionConstraints())) return {Outcome::kE0382, ""};
  if (Is(s.Err, types::ErrMalformedVersionPin())) return {Outcome::kE0311, ""};
  if (Is(s.Err, ErrUnsatisfiableEntityVersion())) return {Outcome::kE0103, ""};
  ADD_FAILURE() << "unexpected error " << s.Err.Text();
  return {Outcome::kAbsent, ""};
}

std::string vmShow(const vmWant& w) {
  switch (w.outcome) {
    case Outcome::kSelected: return "selected " + w.key;
    case Outcome::kAbsent: return "absent";
    case Outcome::kE0103: return "E0103";
    case Outcome::kE0311: return "E0311";
    case Outcome::kE0382: return "E0382";
  }
  return "?";
}

// Version texts of the name "app", held under name:version keys.
using vmHeld = std::vector<std::pair<std::string, std::string>>;
vmHeld vmVersions(const std::vector<std::string>& versions) {
  vmHeld out;
  for (const auto& [k, v] : versionTextTable("app", versions)) out.emplace_back(k, v);
  return out;
}

VersionFilter vmOnly(std::vector<std::string> admitted) {
  return [admitted](std::string_view v) {
    return std::find(admitted.begin(), admitted.end(), v) != admitted.end();
  };
}

struct vmCase {
  std::string name;
  std::vector<std::string> held;
  std::string reference;
  VersionFilter filter;
  vmWant want;
};

// Every order of the held values gives the same result: the values are shuffled, and also held in
// a hash map, before each selection.
void vmCheckAllOrders(const vmCase& c) {
  SCOPED_TRACE(c.name + ": " + c.reference);
  vmHeld held = vmVersions(c.held);
  std::mt19937 rng(7);
  for (int round = 0; round < 6; round++) {
    std::shuffle(held.begin(), held.end(), rng);
    vmWant got = vmOutcomeOf(selectEntityVersionWhere(held, c.reference, versionTextMeta{"app"}, c.filter));
    EXPECT_EQ(vmShow(got), vmShow(c.want));
  }
  std::unordered_map<std::string, std::string> hashed(held.begin(), held.end());
  EXPECT_EQ(vmShow(vmOutcomeOf(selectEntityVersionWhere(hashed, c.reference, versionTextMeta{"app"}, c.filter))),
            vmShow(c.want));
}

TEST(EntityVersionSelection, DecidesEveryBranch) {
  const std::vector<std::string> mixed = {"1.0.0", "1.2.0", "2.0.0-rc.1"};
  const std::vector<vmCase> cases = {
      // Bare names: the highest stable version, prereleases only without any stable one.
      {"bare over stable", mixed, "app", {}, {Outcome::kSelected, "app:1.2.0"}},
      {"bare falls back to prereleases", {"1.0.0-alpha", "1.0.0-beta"}, "app", {},
       {Outcome::kSelected, "app:1.0.0-beta"}},
      {"bare over unparsable texts takes the smaller key", {"banana", "apple"}, "app", {},
       {Outcome::kSelected, "app:apple"}},
      {"bare with an empty version", {"", "word"}, "app", {}, {Outcome::kSelected, "app"}},
      {"parsed beats unparsed in the fallback", {"1.0.0-rc.1", "zzz"}, "app", {},
       {Outcome::kSelected, "app:1.0.0-rc.1"}},
      {"lenient held version", {"v1.2.0", "1.1.0"}, "app", {}, {Outcome::kSelected, "app:v1.2.0"}},
      {"build metadata ties go to the smaller key", {"1.0.0+b", "1.0.0+a"}, "app", {},
       {Outcome::kSelected, "app:1.0.0+a"}},
      {"name not held", mixed, "other", {}, {Outcome::kAbsent, ""}},
      {"name not held, malformed pin", mixed, "other:1.x", {}, {Outcome::kAbsent, ""}},
      // Exact pins compare the text byte for byte.
      {"exact prerelease", mixed, "app:2.0.0-rc.1", {}, {Outcome::kSelected, "app:2.0.0-rc.1"}},
      {"exact does not read v", {"v1.2.0"}, "app:1.2.0", {}, {Outcome::kE0103, ""}},
      {"exact v pin selects v text", {"v1.2.0"}, "app:v1.2.0", {}, {Outcome::kSelected, "app:v1.2.0"}},
      {"exact ignores nothing of build metadata", {"1.0.0+build"}, "app:1.0.0", {}, {Outcome::kE0103, ""}},
      {"exact build suffix", {"1.0.0+build", "1.0.0"}, "app:1.0.0+build", {},
       {Outcome::kSelected, "app:1.0.0+build"}},
      {"non-strict pin matched by text", {"1.0"}, "app:1.0", {}, {Outcome::kSelected, "app:1.0"}},
      {"non-strict pin without its text is malformed", {"1.0.0"}, "app:1.0", {}, {Outcome::kE0311, ""}},
      {"empty pin is malformed", {"1.0.0"}, "app:", {}, {Outcome::kE0311, ""}},
      {"empty pin matches an empty text", {""}, "app:", {}, {Outcome::kSelected, "app"}},
      {"well-formed pin, nothing matches", mixed, "app:3.0.0", {}, {Outcome::kE0103, ""}},
      {"pin with a slash carries no constraint", mixed, "app:5000/x", {}, {Outcome::kE0103, ""}},
      // Caret pins: stable versions inside the range.
      {"caret over stable", mixed, "app:^1.0.0", {}, {Outcome::kSelected, "app:1.2.0"}},
      {"caret never admits a prerelease", mixed, "app:^2.0.0", {}, {Outcome::kE0103, ""}},
      {"caret naming a prerelease admits none either", {"2.0.0-rc.2"}, "app:^2.0.0-rc.1", {},
       {Outcome::kE0103, ""}},
      {"caret over prereleases only", {"1.0.0-alpha", "1.0.0-beta"}, "app:^1.0.0", {}, {Outcome::kE0103, ""}},
      {"caret 0.x", {"0.2.5", "0.3.0", "0.0.3", "0.0.4"}, "app:^0.2.3", {}, {Outcome::kSelected, "app:0.2.5"}},
      {"caret 0.0.x is exact", {"0.2.5", "0.3.0", "0.0.3", "0.0.4"}, "app:^0.0.3", {},
       {Outcome::kSelected, "app:0.0.3"}},
      {"caret ^0 stays below 1.0.0", {"0.9.1", "1.0.0"}, "app:^0", {}, {Outcome::kSelected, "app:0.9.1"}},
      {"caret ^0.0 stays below 0.1.0", {"0.0.9", "0.1.0"}, "app:^0.0", {}, {Outcome::kSelected, "app:0.0.9"}},
      {"caret build metadata admitted", {"1.3.0+b"}, "app:^1.2", {}, {Outcome::kSelected, "app:1.3.0+b"}},
      {"caret over unparsable texts", {"word", ""}, "app:^1.0.0", {}, {Outcome::kE0103, ""}},
      {"caret word is malformed", mixed, "app:^abc", {}, {Outcome::kE0311, ""}},
      {"caret wildcard is malformed", mixed, "app:^1.x", {}, {Outcome::kE0311, ""}},
      {"caret alternatives are malformed", mixed, "app:^1 || ^2", {}, {Outcome::kE0311, ""}},
      {"caret alone is malformed", mixed, "app:^", {}, {Outcome::kE0311, ""}},
      {"caret blank is malformed", mixed, "app:^ 1.0.0", {}, {Outcome::kE0311, ""}},
      {"malformed caret matched by text", {"^1.x"}, "app:^1.x", {}, {Outcome::kE0311, ""}},
      // Filters: rejecting every match is E0382, never a fallback.
      {"filter rejects every match", mixed, "app:^1.0.0", vmOnly({}), {Outcome::kE0382, ""}},
      {"filter rejects every stable version", mixed, "app", vmOnly({"2.0.0-rc.1"}), {Outcome::kE0382, ""}},
      {"filter rejects the exact match", mixed, "app:1.0.0", vmOnly({"1.2.0"}), {Outcome::kE0382, ""}},
      {"filter narrows the bare name", {"1.0.0", "1.2.0"}, "app", vmOnly({"1.0.0"}),
       {Outcome::kSelected, "app:1.0.0"}},
      {"filter in the fallback", {"1.0.0-a", "1.0.0-b"}, "app", vmOnly({"1.0.0-a"}),
       {Outcome::kSelected, "app:1.0.0-a"}},
      {"filter rejects all of the fallback", {"1.0.0-a", "word"}, "app", vmOnly({}), {Outcome::kE0382, ""}},
      {"filter over no match leaves the pin's outcome", mixed, "app:^3.0.0", vmOnly({}), {Outcome::kE0103, ""}},
      {"filter over a malformed pin", mixed, "app:1.x", vmOnly({}), {Outcome::kE0311, ""}},
  };
  for (const vmCase& c : cases) vmCheckAllOrders(c);
}

TEST(EntityVersionSelection, ConditionsComeBackBareAndPinErrorsCarryThePin) {
  vmHeld held = vmVersions({"1.0.0"});
  Selection unsatisfied = selectEntityVersion(held, "app:2.0.0", versionTextMeta{"app"});
  EXPECT_EQ(unsatisfied.Err.Text(), "no catalog version satisfies the referenced version constraint");
  Selection malformed = selectEntityVersion(held, "app:^1.x", versionTextMeta{"app"});
  const auto* pinErr = As<types::VersionPinError>(malformed.Err);
  ASSERT_NE(pinErr, nullptr);
  EXPECT_EQ(pinErr->Reference, "app:^1.x");
  EXPECT_EQ(pinErr->Pin, "^1.x");
}

// The selection's order and the listing order of a failed floor, pinned by one table: a pair ranks
// one way in the selection and the other way in the listing.
TEST(EntityVersionSelection, CandidateOrders) {
  auto c = [](std::string key, std::string raw) { return makeVersionCandidate(std::move(key), std::move(raw)); };
  struct Case {
    versionCandidate a, b;
    bool aHigher;      // higherCandidate(a, b)
    bool aListedFirst; // inVersionOrder(a, b)
  } cases[] = {
      {c("k", "1.0.0"), c("a", "word"), true, false},         // parsed above unparsed, listed after
      {c("a", "word"), c("k", "1.0.0"), false, true},
      {c("a", "x"), c("b", "y"), true, false},                 // unparsed: smaller key ranks higher
      {c("b", "x"), c("a", "y"), false, true},                 // and the larger key is listed first
      {c("z", "1.2.0"), c("a", "1.1.9"), true, false},         // precedence before keys
      {c("a", "1.0.0"), c("b", "1.0.0-rc.1"), true, false},    // a release above its prerelease
      {c("a", "1.0.0-rc.10"), c("b", "1.0.0-rc.9"), true, false},
      {c("a", "1.0.0+b"), c("b", "1.0.0+a"), true, false},     // build metadata ignored: keys decide
      {c("b", "1.0.0+a"), c("a", "1.0.0+b"), false, true},
      {c("a", "v1.0"), c("b", "1.0.0"), true, false},          // equal precedence, lenient text
      {c("a", ""), c("b", "0.0.0"), false, true},              // an empty text is unparsed
  };
  for (const Case& t : cases) {
    const std::string pair = t.a.key + "=" + t.a.raw + " vs " + t.b.key + "=" + t.b.raw;
    EXPECT_EQ(higherCandidate(t.a, t.b), t.aHigher) << pair;
    EXPECT_EQ(inVersionOrder(t.a, t.b), t.aListedFirst) << pair;
  }
}

TEST(EntityVersionSelection, HostileTextsEndInAnOutcome) {
  const std::string longPre = "1.0.0-" + std::string(200000, 'a');
  const std::string hugeMajor = std::string(5000, '9') + ".0.0";
  vmHeld held = vmVersions({"1.0.0", longPre, hugeMajor});
  EXPECT_EQ(vmShow(vmOutcomeOf(selectEntityVersion(held, "app", versionTextMeta{"app"}))), "selected app:1.0.0");
  // A caret from a pre-release of 1.0.0 admits the release itself, never the pre-release.
  EXPECT_EQ(vmShow(vmOutcomeOf(selectEntityVersion(held, "app:^" + longPre, versionTextMeta{"app"}))),
            "selected app:1.0.0");
  EXPECT_EQ(vmShow(vmOutcomeOf(selectEntityVersion(held, "app:^" + hugeMajor, versionTextMeta{"app"}))), "E0311");
  EXPECT_EQ(vmShow(vmOutcomeOf(selectEntityVersion(held, "app:" + hugeMajor, versionTextMeta{"app"}))),
            "selected app:" + hugeMajor);
}

// Whether a table holding the one value under an unrelated key selects it for the reference.
template <class T, class Meta>
bool vmSelectsOne(const T& value, std::string_view reference, const Meta& meta) {
  const std::vector<std::pair<std::string, T>> held = {{"held-key", value}};
  return selectEntityVersion(held, reference, meta).Key == "held-key";
}

template <class T>
T vmNamed(std::string name, std::string version) {
  T v;
  v.Metadata.Name = std::move(name);
  v.Metadata.Version = std::move(version);
  return v;
}

// Each accessor reads the fields its instance names.
TEST(EntityVersionSelection, EveryInstanceReadsItsIdentity) {
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::Component>("web", "1.0.0"), "web:1.0.0", componentMeta));
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::Feature>("tls", ""), "tls", featureMeta));
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::Aggregate>("shop", "2.0.0"), "shop:^2", aggregateMeta));
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::SchemaLibrary>("base", "1.0.0"), "base", schemaLibraryMeta));
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::MappingLibrary>("m", "0.1.0"), "m:0.1.0", mappingLibraryMeta));
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::WorkloadLibrary>("w", ""), "w", workloadLibraryMeta));
  EXPECT_TRUE(vmSelectsOne(vmNamed<types::ArtifactLibrary>("art", "3.0.0"), "art:3.0.0", artifactLibraryMeta));
  types::Plugin p = vmNamed<types::Plugin>("helm", "1.0.0");
  p.Metadata.PluginType = "provider";
  EXPECT_TRUE(vmSelectsOne(p, "provider/helm", pluginMeta));
  EXPECT_TRUE(vmSelectsOne(p, "provider/helm:1.0.0", pluginMeta));
  EXPECT_FALSE(vmSelectsOne(p, "helm", pluginMeta));
  EXPECT_TRUE(vmSelectsOne(p, "helm:1.0.0", pluginNameMeta));  // a map narrowed to one capability
  std::map<std::string, indexedDocument> docs = {{"api:1.0.0", {"a.yaml", "api", "1.0.0"}},
                                                 {"api:1.1.0", {"b.yaml", "api", "1.1.0"}}};
  EXPECT_EQ(selectEntityVersion(docs, "api", indexedDocumentMeta).Key, "api:1.1.0");
}

// ---- capability-scoped selection ----

types::Recipe vmRecipe(std::string capability, std::string name, std::string version) {
  types::Recipe r;
  r.Spec.Capability = std::move(capability);
  r.Metadata.Name = std::move(name);
  r.Metadata.Version = std::move(version);
  return r;
}

TEST(CapabilityScopedSelection, ScopesThenGroups) {
  using Held = std::vector<std::pair<std::string, types::Recipe>>;
  const Held helmRedis = {{"helm/redis:1.0.0", vmRecipe("helm", "redis", "1.0.0")},
                          {"helm/redis:1.1.0", vmRecipe("helm", "redis", "1.1.0")}};
  Held twoProviders = helmRedis;
  twoProviders.push_back({"compose/redis:1.0.0", vmRecipe("compose", "redis", "1.0.0")});
  const Held pinnedCapability = {{"helm/redis:1.0.0", vmRecipe("helm:^3.0.0", "redis", "1.0.0")}};
  const Held slashName = {{"helm/core/redis", vmRecipe("helm", "core/redis", "")}};
  Held withOtherName = helmRedis;
  withOtherName.push_back({"compose/web:1.0.0", vmRecipe("compose", "web", "1.0.0")});
  struct Case {
    std::string name;
    Held held;
    std::string reference;
    vmWant want;
  };
  const std::vector<Case> cases = {
      {"a key is returned unparsed", helmRedis, "helm/redis:1.0.0", {Outcome::kSelected, "helm/redis:1.0.0"}},
      {"scoped highest", helmRedis, "helm/redis", {Outcome::kSelected, "helm/redis:1.1.0"}},
      {"scoped caret", helmRedis, "helm/redis:^1.0.0", {Outcome::kSelected, "helm/redis:1.1.0"}},
      {"scoped failure is not retried", twoProviders, "helm/redis:^2.0.0", {Outcome::kE0103, ""}},
      {"scoped malformed pin", helmRedis, "helm/redis:1.x", {Outcome::kE0311, ""}},
      {"capability with a pin is scoped bare", pinnedCapability, "helm/redis",
       {Outcome::kSelected, "helm/redis:1.0.0"}},
      {"unscoped and ambiguous is a plain miss", twoProviders, "redis", {Outcome::kAbsent, ""}},
      {"unscoped and unique", helmRedis, "redis", {Outcome::kSelected, "helm/redis:1.1.0"}},
      {"unscoped failure of the one group", withOtherName, "redis:^2.0.0", {Outcome::kE0103, ""}},
      {"a slash in the name reached by grouping", slashName, "core/redis", {Outcome::kSelected, "helm/core/redis"}},
      {"unknown scope, unknown name", helmRedis, "nope/redis", {Outcome::kAbsent, ""}},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held held = c.held;
    for (int round = 0; round < 4; round++) {
      std::shuffle(held.begin(), held.end(), rng);
      EXPECT_EQ(vmShow(vmOutcomeOf(selectCapabilityScopedVersion(held, c.reference, recipeVersionMeta))),
                vmShow(c.want));
    }
  }
}

TEST(CapabilityScopedSelection, FeatureRecipesToo) {
  types::FeatureRecipe r;
  r.Spec.Capability = "compose";
  r.Metadata.Name = "tls";
  r.Metadata.Version = "0.1.0";
  std::map<std::string, types::FeatureRecipe> held = {{"compose/tls:0.1.0", r}};
  EXPECT_EQ(selectCapabilityScopedVersion(held, "compose/tls:^0.1", featureRecipeVersionMeta).Key, "compose/tls:0.1.0");
}

}  // namespace
}  // namespace vorlane::catalog
