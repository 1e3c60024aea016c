// Library discovery and consumer settlement: versions that lose in a later pass, unreadable
// bodies, long chains, empty consumer lists, held bodies and the axis a failure names.

#include <gtest/gtest.h>

#include "pkg/closure/augment.h"
#include "pkg/closure/conditions.h"
#include "pkg/closure/lookup_double_test.h"
#include "pkg/closure/source_double_test.h"
#include "pkg/closure/walkstate.h"
#include "pkg/types/conditions.h"

namespace vorlane::closure {
namespace {

using testing::Answer;
using testing::MemSource;
using testing::TableLookup;

// A lookup that finds every request at the version it names (a bare name at 1.0.0), and notes
// whether the watched closure was out of canonical order at any library request.
struct discoverLookup : TableLookup {
  const Closure* Watch = nullptr;
  bool Disorder = false;

  void watch() {
    if (Watch == nullptr) return;
    Closure sorted = *Watch;
    canonicaliseClosure(sorted);
    Disorder = Disorder || !(sorted == *Watch);
  }
  Result<LibraryResolution> ResolveLibrary(const os::Context& ctx, const LibraryAxis& axis,
                                           std::string_view request) override {
    watch();
    const size_t colon = request.find(':');
    std::string version = colon == std::string_view::npos ? "1.0.0" : std::string(request.substr(colon + 1));
    if (!Answers.contains(std::string(request))) Answers[std::string(request)] = Answer::Found(version);
    return TableLookup::ResolveLibrary(ctx, axis, request);
  }
};

ResolvedRef discoverMember(std::string uri, std::string hint) {
  return {std::move(uri), "1.0.0", "sha256:e", "", "tier-1-catalog", {"aggregate.x"}, std::move(hint)};
}

std::vector<std::string> discoverRequests(const TableLookup& l) {
  std::vector<std::string> out;
  for (const std::string& call : l.Calls) {
    if (call.starts_with("library ")) out.push_back(call);
  }
  return out;
}

TEST(ClosureDiscover, AVersionThatLosesLeavesNoConsumers) {
  MemSource src;
  src.AddComponent("web", "web", "1.0.0", R"({a: {$ref: "a:1.0.0#/schemas/x"}, b: {$ref: "b:1.0.0#/schemas/y"}})");
  // a at 1.0.0 reaches d; b asks for a at 1.1.0, which reaches nothing.
  src.AddSchemaLibrary("a:1.0.0", "1.0.0", {R"({$ref: "d:1.0.0#/schemas/d"})"});
  src.AddSchemaLibrary("a:1.1.0", "1.1.0", {"{type: object}"});
  src.AddSchemaLibrary("b:1.0.0", "1.0.0", {R"({$ref: "a:1.1.0#/schemas/x2"})"});
  src.AddSchemaLibrary("d:1.0.0", "1.0.0", {"{}"});
  Closure c;
  c.Entities = {discoverMember("web", "component")};
  discoverLookup lookup;
  ASSERT_FALSE(AugmentClosure(os::Background(), c, src, lookup));
  EXPECT_EQ(c.SchemaLibraries,
            (std::vector<ResolvedLibrary>{
                {"a", "1.1.0", "sha256:1.1.0", "", "tier-1-catalog", {{"b", {"#/schemas/x2"}}, {"web", {"#/schemas/x"}}}},
                {"b", "1.0.0", "sha256:1.0.0", "", "tier-1-catalog", {{"web", {"#/schemas/y"}}}},
            }));
  EXPECT_EQ(discoverRequests(lookup),
            (std::vector<std::string>{"library SchemaLibraries a:1.0.0", "library SchemaLibraries b:1.0.0",
                                      "library SchemaLibraries a:1.1.0", "library SchemaLibraries d:1.0.0"}));
  // Each version's bodies were read once, after it was held.
  EXPECT_EQ(src.Log, (std::vector<std::string>{"hold SchemaLibrary a:1.0.0", "read SchemaLibrary a:1.0.0",
                                               "hold SchemaLibrary b:1.0.0", "read SchemaLibrary b:1.0.0",
                                               "hold SchemaLibrary a:1.1.0", "read SchemaLibrary a:1.1.0",
                                               "hold SchemaLibrary d:1.0.0", "read SchemaLibrary d:1.0.0"}));
}

TEST(ClosureDiscover, UnreadableBodiesAreExaminedOnce) {
  Closure c;
  yaml::Node schema = testing::SourceYAML(R"({u: {$ref: "u:1.0.0#/schemas/u"}, v: {$ref: "v:1.0.0#/schemas/v"}})");
  std::map<std::string, int> reads;
  LibraryBodyFunc bodies = [&reads](const ResolvedLibrary& lib) -> Result<SchemaBodies> {
    ++reads[lib.Reference()];
    SchemaBodies out;
    if (lib.URI == "u") return out;  // unreadable, without an error
    out.Found = true;
    if (lib.URI == "v") {
      out.Bodies.push_back(std::make_shared<yaml::Node>(testing::SourceYAML(R"({$ref: "w:1.0.0#/schemas/w"})")));
    }
    return out;
  };
  discoverLookup lookup;
  ASSERT_FALSE(c.DiscoverSchemaLibraries(os::Background(), lookup, {{"web", "component", &schema}}, bodies));
  EXPECT_EQ(reads, (std::map<std::string, int>{{"u:1.0.0", 1}, {"v:1.0.0", 1}, {"w:1.0.0", 1}}));
  ASSERT_EQ(c.SchemaLibraries.size(), 3u);
  EXPECT_EQ(c.SchemaLibraries[0].Consumers, (std::vector<LibraryConsumer>{{"web", {"#/schemas/u"}}}));
  EXPECT_EQ(c.SchemaLibraries[2].Consumers, (std::vector<LibraryConsumer>{{"v", {"#/schemas/w"}}}));
}

TEST(ClosureDiscover, ChainsAreFollowedToTheirEnd) {
  MemSource src;
  auto recipe = std::make_shared<types::Recipe>();
  recipe->Spec.ValuesMapping.Import = "m1:1.0.0#/mappings/a";
  src.Recipes["api-recipe"] = recipe;
  for (int i = 1; i <= 4; ++i) {
    src.AddMappingLibrary(Sprintf("m%d:1.0.0", i), "1.0.0",
                          {"replicas: 1", Sprintf("  $import: m%d:1.0.0#/mappings/a\nrest ignored", i + 1)});
  }
  src.AddMappingLibrary("m5:1.0.0", "1.0.0", {});
  Closure c;
  c.Entities = {discoverMember("api-recipe", "recipe")};
  discoverLookup lookup;
  ASSERT_FALSE(AugmentClosure(os::Background(), c, src, lookup));
  ASSERT_EQ(c.MappingLibraries.size(), 5u);
  EXPECT_EQ(c.MappingLibraries[0].Consumers, (std::vector<LibraryConsumer>{{"api-recipe", {"#/mappings/a"}}}));
  EXPECT_EQ(c.MappingLibraries[4].Consumers, (std::vector<LibraryConsumer>{{"m4", {"#/mappings/a"}}}));
  EXPECT_EQ(discoverRequests(lookup).size(), 5u);
}

TEST(ClosureDiscover, NoConsumersLeaveTheAxisAlone) {
  // Out of canonical order on purpose: an untouched list keeps its order.
  Closure c;
  c.SchemaLibraries = {{"z", "1.0.0", "", "", "", {{"h", {}}}}, {"a", "1.0.0", "", "", "", {{"h", {}}}}};
  const Closure before = c;
  discoverLookup lookup;
  int reads = 0;
  LibraryBodyFunc bodies = [&reads](const ResolvedLibrary&) -> Result<SchemaBodies> {
    ++reads;
    return SchemaBodies{};
  };
  ASSERT_FALSE(c.DiscoverSchemaLibraries(os::Background(), lookup, {}, bodies));
  // A consumer without a schema is no consumer.
  ASSERT_FALSE(c.DiscoverSchemaLibraries(os::Background(), lookup, {{"web", "component", nullptr}}, bodies));
  EXPECT_EQ(c, before);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(lookup.Calls.empty());
  // A closure with no members leaves every list as it was (the descent only restores the order).
  canonicaliseClosure(c);
  const Closure sorted = c;
  MemSource src;
  ASSERT_FALSE(AugmentClosure(os::Background(), c, src, lookup));
  EXPECT_EQ(c, sorted);
  EXPECT_TRUE(lookup.Calls.empty());
}

TEST(ClosureDiscover, ASchemaFailureNamesItsAxisAndStops) {
  MemSource src;
  src.AddComponent("web", "web", "", R"({p: {$ref: "net@1.0.0#/schemas/p"}})");
  auto recipe = std::make_shared<types::Recipe>();
  recipe->Spec.ValuesMapping.Import = "maps:1.0.0#/mappings/a";
  src.Recipes["r"] = recipe;
  Closure c;
  c.Entities = {discoverMember("r", "recipe"), discoverMember("web", "component")};
  c.MappingLibraries = {{"held", "2.0.0", "sha256:h", "", "tier-2-cache", {{"x", {"#/mappings/q"}}}}};
  c.ArtifactLibraries = {{"files", "1.0.0", "sha256:f", "", "tier-2-cache", {{"x", {"#/artifacts/q"}}}}};
  const Closure before = c;
  discoverLookup lookup;
  Error err = AugmentClosure(os::Background(), c, src, lookup);
  EXPECT_TRUE(Is(err, ErrInvalidLibraryRef()));
  EXPECT_EQ(err.Text(),
            "schema-library discovery: resolve: invalid library reference URI: version separator is ':', not '@' — use "
            "\"net:1.0.0#/schemas/p\"");
  EXPECT_EQ(c.MappingLibraries, before.MappingLibraries);
  EXPECT_EQ(c.ArtifactLibraries, before.ArtifactLibraries);
  EXPECT_TRUE(lookup.Calls.empty());
  // On the mapping axis the same failure is labelled for it.
  src.Components.clear();
  recipe->Spec.ValuesMapping.Import = "maps:1.0.0 #/mappings/a";
  err = AugmentClosure(os::Background(), c, src, lookup);
  EXPECT_TRUE(Is(err, types::ErrLibraryReferenceWhitespace()));
  EXPECT_TRUE(err.Text().starts_with("mapping-library discovery: ")) << err.Text();
}

TEST(ClosureDiscover, HeldBodies) {
  struct {
    std::string label;
    std::string declared;  // the copy's metadata.version; no copy when "-"
    Error holdErr;
    bool readUnheld;
    std::string want;  // the error text; success when empty
  } cases[] = {
      {"the copy declares another version", "1.3.0", nullptr, false,
       "schema-library discovery: resolve: no entity in the catalog matches this URI: library \"net:1.2.0\": the copy "
       "held declares version 1.3.0"},
      {"no copy after a hold that worked", "-", nullptr, false,
       "schema-library discovery: resolve: no entity in the catalog matches this URI: library \"net:1.2.0\": no copy "
       "at that version could be held"},
      {"no copy after a hold that failed", "-", New("cache slot refused: digest mismatch"), false,
       "schema-library discovery: resolve: no entity in the catalog matches this URI: library \"net:1.2.0\": no copy "
       "at that version could be held: cache slot refused: digest mismatch"},
      {"a hold failure with the copy found anyway", "1.2.0", New("cache slot refused"), true, ""},
  };
  for (const auto& k : cases) {
    MemSource src;
    src.AddComponent("web", "web", "", R"({p: {$ref: "net:1.2.0#/schemas/p"}})");
    if (k.declared != "-") src.AddSchemaLibrary("net:1.2.0", k.declared, {"{}"});
    src.HoldErr = k.holdErr;
    src.ReadUnheld = k.readUnheld;
    Closure c;
    c.Entities = {discoverMember("web", "component")};
    discoverLookup lookup;
    Error err = AugmentClosure(os::Background(), c, src, lookup);
    EXPECT_EQ(err ? err.Text() : "", k.want) << k.label;
    if (err) {
      EXPECT_TRUE(Is(err, ErrUnresolvableURI())) << k.label;
    }
  }
  // A library resolved without a version skips the version test.
  MemSource src;
  src.AddComponent("web", "web", "", R"({p: {$ref: "net#/schemas/p"}})");
  src.AddSchemaLibrary("net", "7.0.0", {"{}"});
  Closure c;
  c.Entities = {discoverMember("web", "component")};
  TableLookup lookup;
  lookup.Answers["net"] = Answer::Found("");
  ASSERT_FALSE(AugmentClosure(os::Background(), c, src, lookup));
  EXPECT_EQ(c.SchemaLibraries.at(0).Reference(), "net");
}

TEST(ClosureDiscover, AugmentationFillsTheFourAxesOfTheFixtureWorkspace) {
  using testing::Fixture;
  MemSource src;
  auto put = [](auto& m, const std::string& key, auto value) {
    m[key] = std::make_shared<const decltype(value)>(std::move(value));
  };
  put(src.Components, "web-api", Fixture<types::Component>("augment/component-web.yaml"));
  put(src.Components, "base-service", Fixture<types::Component>("augment/component-base.yaml"));
  put(src.Features, "tls", Fixture<types::Feature>("augment/feature-tls.yaml"));
  put(src.Recipes, "web-recipe", Fixture<types::Recipe>("augment/recipe-web.yaml"));
  put(src.FeatureRecipes, "tls-recipe", Fixture<types::FeatureRecipe>("augment/featurerecipe-tls.yaml"));
  put(src.SchemaCopies, "net:1.1.0", Fixture<types::SchemaLibrary>("augment/schemalib-net.yaml"));
  put(src.SchemaCopies, "common:2.1.0", Fixture<types::SchemaLibrary>("augment/schemalib-common.yaml"));
  types::SchemaLibrary older = Fixture<types::SchemaLibrary>("augment/schemalib-common.yaml");
  older.Metadata.Version = "2.0.0";
  put(src.SchemaCopies, "common:2.0.0", std::move(older));
  put(src.SchemaCopies, "infra:3.0.0", Fixture<types::SchemaLibrary>("augment/schemalib-infra.yaml"));
  put(src.MappingCopies, "maps:1.0.0", Fixture<types::MappingLibrary>("augment/mappinglib-maps.yaml"));
  put(src.MappingCopies, "maps-base:1.0.0", Fixture<types::MappingLibrary>("augment/mappinglib-base.yaml"));
  put(src.WorkloadCopies, "loads:1.0.0", Fixture<types::WorkloadLibrary>("augment/workloadlib-loads.yaml"));
  put(src.ArtifactCopies, "files:1.1.0", Fixture<types::ArtifactLibrary>("augment/artifactlib-files.yaml"));
  put(src.ArtifactCopies, "files-extra:1.0.0", Fixture<types::ArtifactLibrary>("augment/artifactlib-extra.yaml"));

  Closure c;
  c.Entities = {discoverMember("web-recipe", "recipe"), discoverMember("tls", "feature"),
                discoverMember("web-api", "component"), discoverMember("tls-recipe", "feature_recipe")};
  discoverLookup lookup;
  lookup.Answers["infra"] = Answer::Found("3.0.0");
  lookup.Watch = &c;
  ASSERT_FALSE(AugmentClosure(os::Background(), c, src, lookup));
  EXPECT_FALSE(lookup.Disorder);
  Closure sorted = c;
  canonicaliseClosure(sorted);
  EXPECT_EQ(c, sorted);
  EXPECT_EQ(c.Entities.at(0).URI, "base-service");
  EXPECT_EQ(c.Entities.at(0).ReferencedFrom, (std::vector<std::string>{"component(web-api:1.2.0).spec.extends"}));
  auto lib = [](std::string uri, std::string v, std::vector<LibraryConsumer> consumers) {
    return ResolvedLibrary{std::move(uri), v, "sha256:" + v, "", "tier-1-catalog", std::move(consumers)};
  };
  EXPECT_EQ(c.SchemaLibraries,
            (std::vector<ResolvedLibrary>{
                lib("common", "2.1.0", {{"base-service", {"#/schemas/labels"}}, {"net", {"#/schemas/pem"}}}),
                lib("infra", "3.0.0", {{"web-api", {"#/schemas/quota"}}}),
                // web-api's last request, 1.1, equals tls's 1.1.0, which is written with more parts.
                lib("net", "1.1.0", {{"tls", {"#/schemas/cert"}}, {"web-api", {"#/schemas/dsn", "#/schemas/port"}}}),
            }));
  EXPECT_EQ(c.MappingLibraries, (std::vector<ResolvedLibrary>{
                                    lib("maps", "1.0.0", {{"web-recipe", {"#/mappings/web"}}}),
                                    lib("maps-base", "1.0.0", {{"maps", {"#/mappings/common"}}}),
                                }));
  EXPECT_EQ(c.WorkloadLibraries,
            (std::vector<ResolvedLibrary>{lib("loads", "1.0.0", {{"web-recipe", {"#/workloads/deploy"}}})}));
  EXPECT_EQ(c.ArtifactLibraries,
            (std::vector<ResolvedLibrary>{
                lib("files", "1.1.0", {{"tls-recipe", {"#/artifacts/cert"}}, {"web-recipe", {"#/artifacts/app", "#/artifacts/shared"}}}),
                lib("files-extra", "1.0.0", {{"files", {"#/artifacts/x"}}}),
            }));
  // Each library copy was held before it was read.
  for (size_t i = 0; i < src.Log.size(); ++i) {
    if (src.Log[i].starts_with("read ")) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(src.Log[i - 1], "hold " + src.Log[i].substr(5));
    }
  }
}

TEST(ClosureDiscover, TemplateConsumersOfRecipesAndFeatureRecipes) {
  using testing::Fixture;
  types::Recipe r = Fixture<types::Recipe>("augment/recipe-web.yaml");
  types::FeatureRecipe fr = Fixture<types::FeatureRecipe>("augment/featurerecipe-tls.yaml");
  auto tc = [](std::string ref) { return TemplateConsumer{"u", "", "", std::move(ref)}; };
  EXPECT_EQ(MappingConsumers("u", r.Spec), (std::vector<TemplateConsumer>{tc("maps:1.0.0#/mappings/web")}));
  EXPECT_TRUE(MappingConsumers("u", fr.Spec).empty());  // inline
  EXPECT_EQ(WorkloadConsumers("u", r.Spec), (std::vector<TemplateConsumer>{tc("loads:1.0.0#/workloads/deploy")}));
  EXPECT_TRUE(WorkloadConsumers("u", fr.Spec).empty());
  EXPECT_EQ(ArtifactConsumers("u", r.Spec), (std::vector<TemplateConsumer>{tc("files:1.0.0#/artifacts/app"),
                                                                            tc("files:1.0.0#/artifacts/shared")}));
  EXPECT_EQ(ArtifactConsumers("u", fr.Spec), (std::vector<TemplateConsumer>{tc("files:1.1.0#/artifacts/cert")}));
}

}  // namespace
}  // namespace vorlane::closure
