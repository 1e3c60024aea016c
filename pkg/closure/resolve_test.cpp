// Resolution through the lookup double: the order of the requests, the versioned requests of
// selected instances, the lookup faults and the not-found wording.

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/closure/compute.h"
#include "pkg/closure/conditions.h"
#include "pkg/closure/lookup_double_test.h"
#include "pkg/closure/walkstate.h"
#include "pkg/types/conditions.h"
#include "pkg/types/reference.h"

namespace vorlane::closure {
namespace {

using testing::Answer;
using testing::Fixture;
using testing::LookupWith;
using testing::TableLookup;

struct resolveShop {
  types::Release release = types::NormalizeRelease(Fixture<types::Release>("shop-release.yaml"));
  types::Aggregate aggregate = Fixture<types::Aggregate>("shop-aggregate.yaml");
  types::Manifest manifest = Fixture<types::Manifest>("shop-manifest.yaml");

  Result<Closure> compute(Lookup& lookup, bool withManifest = true) {
    return ComputeClosure(os::Background(), &release, withManifest ? &manifest : nullptr, types::Normalize(aggregate),
                          lookup, {});
  }
};

const std::vector<std::string> kResolveRecipeCalls = {"entity api-recipe recipe", "entity tls-recipe feature_recipe",
                                                      "entity web-recipe recipe"};
// The rest in key order, with the instance types as written.
const std::vector<std::string> kResolveRestCalls = {
    "entity backup feature",  "entity base-manifest manifest",  "entity bus-auth feature",
    "entity conn-tls feature", "aggregate data-platform:1.2.0", "entity logging feature",
    "entity monitoring feature", "entity rate-limit feature",   "aggregate shop",
    "entity shop-manifest manifest", "entity tls feature",      "entity tracing feature",
    "entity waf feature",     "entity web-api component",       "entity worker-type component"};

std::vector<std::string> resolveConcat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ClosureResolve, RecipesFirstThenSelectionThenTheRest) {
  resolveShop shop;
  LookupWith<testing::SelectCap> lookup;
  ASSERT_TRUE(shop.compute(lookup));
  std::vector<std::string> want = kResolveRecipeCalls;
  want.push_back("select 12 instances");
  EXPECT_EQ(lookup.Calls, resolveConcat(want, kResolveRestCalls));
  // The selector sees the recipes resolved so far, and nothing else.
  EXPECT_EQ(lookup.SeenResolved, (std::vector<std::string>{"api-recipe", "tls-recipe", "web-recipe"}));

  // Without a Manifest, or without the capability, there is no selection.
  LookupWith<testing::SelectCap> noManifest;
  ASSERT_TRUE(shop.compute(noManifest, false));
  EXPECT_EQ(std::count(noManifest.Calls.begin(), noManifest.Calls.end(), "select 12 instances"), 0);
  TableLookup plain;
  ASSERT_TRUE(shop.compute(plain));
  EXPECT_EQ(plain.Calls, resolveConcat(kResolveRecipeCalls, kResolveRestCalls));
}

TEST(ClosureResolve, AFailingRecipeStopsBeforeAnyComponentIsAsked) {
  resolveShop shop;
  TableLookup lookup;
  const Error fault = New("catalog unreadable");
  lookup.Answers["tls-recipe"] = Answer::Faulty(fault);
  Result<Closure> c = shop.compute(lookup);
  ASSERT_FALSE(c);
  EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"entity api-recipe recipe", "entity tls-recipe feature_recipe"}));
  EXPECT_EQ(c.error().Text(), "resolve entity \"tls-recipe\": catalog unreadable");
  EXPECT_TRUE(Is(c.error(), fault));
  const auto* unresolved = As<UnresolvedEntityError>(c.error());
  ASSERT_NE(unresolved, nullptr);
  EXPECT_EQ(unresolved->URI, "tls-recipe");
  EXPECT_EQ(unresolved->KindHint, "feature_recipe");
}

TEST(ClosureResolve, ASelectedInstanceIsAskedForByItsVersionedText) {
  resolveShop shop;
  LookupWith<testing::SelectCap> lookup;
  lookup.Selection[EntityKey{"component", "web-api"}] = "web-api:2.0.0";
  lookup.Answers["web-api:2.0.0"] = Answer::Found("2.0.0");
  Result<Closure> c = shop.compute(lookup);
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_NE(std::find(lookup.Calls.begin(), lookup.Calls.end(), "entity web-api:2.0.0 component"),
            lookup.Calls.end());
  auto web = std::find_if(c->Entities.begin(), c->Entities.end(), [](const ResolvedRef& r) { return r.URI == "web-api"; });
  ASSERT_NE(web, c->Entities.end());
  EXPECT_EQ(web->ResolvedVersion, "2.0.0");
  EXPECT_EQ(web->Digest, "sha256:2.0.0");

  // Not found: the message names the versioned text, the error's URI the reference as recorded.
  lookup.Answers["web-api:2.0.0"] = Answer::Missing();
  lookup.Calls.clear();
  c = shop.compute(lookup);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(),
            "resolve: no entity in the catalog matches this URI: entity \"web-api:2.0.0\" (referenced from "
            "aggregate.spec.subsystems.core.components.api.type, "
            "aggregate.spec.subsystems.core.subsystems.jobs.components.worker.type, "
            "manifest.spec.mappings.components.type.web-api)");
  ASSERT_NE(As<UnresolvedEntityError>(c.error()), nullptr);
  EXPECT_EQ(As<UnresolvedEntityError>(c.error())->URI, "web-api");

  // A lookup fault: the error's URI is the request that was sent.
  lookup.Answers["web-api:2.0.0"] = Answer::Faulty(New("registry timed out"));
  c = shop.compute(lookup);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "resolve entity \"web-api:2.0.0\": registry timed out");
  EXPECT_EQ(As<UnresolvedEntityError>(c.error())->URI, "web-api:2.0.0");
}

TEST(ClosureResolve, ASelectionFailureIsReturnedUnchanged) {
  resolveShop shop;
  LookupWith<testing::SelectCap> lookup;
  lookup.SelectFault = New("list versions of web-api: registry unreachable");
  Result<Closure> c = shop.compute(lookup);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), lookup.SelectFault);
  EXPECT_EQ(lookup.Calls.back(), "select 12 instances");
}

TEST(ClosureResolve, PrefetchDryRunBeforeEachGroup) {
  resolveShop shop;
  LookupWith<testing::PrefetchCap> lookup;
  ASSERT_TRUE(shop.compute(lookup));
  auto probed = [](std::vector<std::string> calls) {
    for (std::string& c : calls) c = "probe " + c;
    return calls;
  };
  std::vector<std::string> want = probed(kResolveRecipeCalls);
  want = resolveConcat(want, kResolveRecipeCalls);
  want = resolveConcat(want, probed(kResolveRestCalls));
  want = resolveConcat(want, kResolveRestCalls);
  EXPECT_EQ(lookup.Calls, want);
}

TEST(ClosureResolve, InstanceTypesHeldBack) {
  resolveShop shop;
  walkState state;
  state.walk(&shop.release, &shop.manifest, types::Normalize(shop.aggregate), {});
  TableLookup lookup;
  Result<std::vector<EntityKey>> held = state.resolveAllButInstanceTypes(os::Background(), lookup);
  ASSERT_TRUE(held);
  std::vector<std::string> heldURIs;
  for (const EntityKey& k : *held) heldURIs.push_back(k.URI);
  EXPECT_EQ(heldURIs, (std::vector<std::string>{"backup", "bus-auth", "conn-tls", "logging", "monitoring",
                                                 "rate-limit", "tls", "tracing", "waf", "web-api", "worker-type"}));
  EXPECT_EQ(lookup.Calls,
            resolveConcat(kResolveRecipeCalls, {"entity base-manifest manifest", "aggregate data-platform:1.2.0",
                                                 "aggregate shop", "entity shop-manifest manifest"}));
  lookup.Calls.clear();
  std::map<EntityKey, std::string> chosen{{EntityKey{"component", "web-api"}, "web-api:3.1.0"}};
  ASSERT_FALSE(state.resolveKeys(os::Background(), lookup, {EntityKey{"component", "web-api"}}, &chosen));
  EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"entity web-api:3.1.0 component"}));
  ASSERT_TRUE(state.entities.at(EntityKey{"component", "web-api"}).resolution);
}

// A reference no tier holds, met at the given places.
Error resolveGhost(std::string_view reference, const std::vector<std::string>& sites, Answer answer) {
  walkState state;
  for (const std::string& s : sites) state.addEntityKind(reference, s, "component");
  TableLookup lookup;
  lookup.Answers[std::string(reference)] = std::move(answer);
  return state.resolveEntities(os::Background(), lookup);
}

TEST(ClosureResolve, NotFoundWording) {
  const Error pin = New("pin web-api@sha256:aa is not held by the cache");
  struct {
    std::string name, reference;
    std::vector<std::string> sites;
    Answer answer;
    std::string text;
    Error is;
  } cases[] = {
      {"five places: three and an ellipsis", "ghost", {"e", "c", "a", "d", "b"}, Answer::Missing(),
       "resolve: no entity in the catalog matches this URI: entity \"ghost\" (referenced from a, b, c, ...)",
       ErrUnresolvableURI()},
      {"exactly three places", "ghost", {"c", "a", "b"}, Answer::Missing(),
       "resolve: no entity in the catalog matches this URI: entity \"ghost\" (referenced from a, b, c)",
       ErrUnresolvableURI()},
      {"an unsatisfied pin, wrapped", "ghost", {"a"}, Answer::Missing(pin),
       "pin web-api@sha256:aa is not held by the cache: entity \"ghost\" (referenced from a)", pin},
      {"a malformed pin", "ghost:1.0", {"b", "a"}, Answer::Missing(),
       "reference carries a malformed version pin (reference \"ghost:1.0\", pin \"1.0\", an exact pin must be a "
       "semantic version, referenced from a, b). " + std::string(types::kPinRemedy),
       types::ErrMalformedVersionPin()},
      {"a malformed pin wins over an unsatisfied one", "ghost:^banana", {"a"}, Answer::Missing(pin), "",
       types::ErrMalformedVersionPin()},
  };
  for (auto& c : cases) {
    Error err = resolveGhost(c.reference, c.sites, c.answer);
    ASSERT_TRUE(err) << c.name;
    if (!c.text.empty()) {
      EXPECT_EQ(err.Text(), c.text) << c.name;
    }
    EXPECT_TRUE(Is(err, c.is)) << c.name;
    const auto* unresolved = As<UnresolvedEntityError>(err);
    ASSERT_NE(unresolved, nullptr) << c.name;
    EXPECT_EQ(unresolved->URI, c.reference) << c.name;
    EXPECT_EQ(unresolved->KindHint, "component") << c.name;
  }
  // The malformed pin is not reported as an unresolvable URI, and carries its place.
  Error malformed = resolveGhost("ghost:1.0", {"x"}, Answer::Missing());
  EXPECT_FALSE(Is(malformed, ErrUnresolvableURI()));
  const auto* pinErr = As<types::VersionPinError>(malformed);
  ASSERT_NE(pinErr, nullptr);
  EXPECT_EQ(pinErr->Where, "referenced from x");
  EXPECT_EQ(pinErr->Reference, "ghost:1.0");
}

struct resolveNoBodies : RecipeLoader {
  Result<types::FeatureRecipe> LoadFeatureRecipe(std::string_view) override { return types::FeatureRecipe{}; }
  Result<types::Plugin> LoadPlugin(std::string_view) override { return types::Plugin{}; }
  Result<types::Recipe> LoadRecipe(std::string_view) override { return types::Recipe{}; }
};

TEST(ClosureResolve, RecipeLoaderRequirement) {
  TableLookup plain;
  Result<std::shared_ptr<RecipeLoader>> none = RequireRecipeLoader(plain);
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrCatalogCannotLoadRecipeBodies()));
  EXPECT_EQ(none.error().Text(), "resolve: catalog lookup cannot load resolved recipe and plugin bodies");
  LookupWith<testing::RecipeCap> capable;
  Result<std::shared_ptr<RecipeLoader>> empty = RequireRecipeLoader(capable);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(Is(empty.error(), ErrCatalogCannotLoadRecipeBodies()));
  capable.Loader = std::make_shared<resolveNoBodies>();
  Result<std::shared_ptr<RecipeLoader>> loader = RequireRecipeLoader(capable);
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->get(), capable.Loader.get());
}

TEST(ClosureResolve, PinnedSocketEntityFallsBackToACatalogPlugin) {
  TableLookup plain;
  ASSERT_TRUE(ResolvePinnedSocketEntity(os::Background(), plain, "label-pl"));
  LookupWith<testing::PinnedCap> pinned;
  pinned.Answers["label-pl"] = Answer::Missing();
  Result<Resolution> r = ResolvePinnedSocketEntity(os::Background(), pinned, "label-pl");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->NotFound);
  EXPECT_EQ(plain.Calls, (std::vector<std::string>{"entity label-pl plugin"}));
  EXPECT_EQ(pinned.Calls, (std::vector<std::string>{"pinned label-pl"}));
}

}  // namespace
}  // namespace vorlane::closure
