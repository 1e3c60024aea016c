#include "pkg/catalog/conditions.h"

#include <gtest/gtest.h>

#include "pkg/catalog/capability_diag.h"
#include "pkg/catalog/checks_name_mapping.h"
#include "pkg/catalog/checks_node_recipe_resolution.h"
#include "pkg/catalog/init_internal.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/types/conditions.h"
#include "platform/base/fmt.h"

namespace vorlane::catalog {
namespace {

TEST(CatalogConditions, TheTwentyOneAreRegisteredAsWritten) {
  struct Want {
    const char* code;
    const char* shortCode;
    const char* message;
    const errors::Identity& (*get)();
  } want[] = {
      {"no-importer-for-format", "E0097", "no importer plugin advertises the requested format", ErrNoImporterForFormat},
      {"ambiguous-importer-plugin", "E0090", "format is advertised by more than one importer plugin",
       ErrAmbiguousImporterPlugin},
      {"importer-version-unsatisfiable", "E0337",
       "no importer plugin version satisfies the plugins.importer entry's version pin",
       ErrImporterVersionUnsatisfiable},
      {"ambiguous-type-mapping", "E0093",
       "Manifest maps multiple version-distinct keys to the same base type; the type-to-recipe lookup is ambiguous",
       ErrAmbiguousTypeMapping},
      {"duplicate-entity-identity", "E0094", "duplicate entity identity within a single catalog directory",
       ErrDuplicateEntityIdentity},
      {"provider-version-unsatisfiable", "E0101",
       "no provider-rendering plugin version satisfies the recipe's provider version pin",
       ErrProviderVersionUnsatisfiable},
      {"ambiguous-provider-plugin", "E0092",
       "capability is served by more than one provider plugin; add a plugins.providers entry to select one",
       ErrAmbiguousProviderPlugin},
      {"provider-binding-unsatisfied", "E0100",
       "plugins.providers entry names a plugin no provider-rendering plugin serving the capability matches",
       ErrProviderBindingUnsatisfied},
      {"provider-binding-capability-unserved", "E0313",
       "plugins.providers entry names a capability no provider-rendering plugin the build reads serves",
       ErrProviderBindingCapabilityUnserved},
      {"no-recipe-resolved", "E0099",
       "no recipe resolved for component/feature instance: add an explicit Manifest mapping for its type",
       ErrNoRecipeResolved},
      {"name-mapping-matched-nothing", "E0357",
       "a Manifest name mapping's key names no component instance or attachment in this build, so the entry binds "
       "nothing",
       ErrNameMappingMatchedNothing},
      {"plugin-reference-must-not-be-registry-qualified", "E0102",
       "wasm plugin reference must be the plugin coordinate identity (<pluginType>/<name>:<version>), not a "
       "registry-qualified or artifact path",
       ErrQualifiedPluginReference},
      {"plugin-reference-must-be-scoped", "E0104",
       "wasm plugin reference must carry a pluginType scope (<pluginType>/<name>); an empty scope cannot bind to an "
       "OCI location",
       ErrUnscopedPluginReference},
      {"recipe-reference-must-be-scoped", "E0105",
       "recipe reference must be provider-scoped (<provider>/<name>); an empty provider cannot bind to an OCI "
       "location",
       ErrUnscopedRecipeReference},
      {"all-versions-retracted", "E0089", "every published version this reference could select has been withdrawn",
       ErrAllVersionsRetracted},
      {"no-parser-for-format", "E0098", "no parser plugin advertises the requested format", ErrNoParserForFormat},
      {"ambiguous-parser-plugin", "E0091", "format is advertised by more than one parser plugin",
       ErrAmbiguousParserPlugin},
      {"unusable-schema-import", "E0266", "a schema `$import:` could not be applied", ErrUnusableSchemaImport},
      {"unknown-catalog-document-kind", "E0371", "catalog document declares a kind a catalog does not hold",
       ErrUnknownCatalogDocumentKind},
      {"unsatisfiable-entity-version", "E0103", "no catalog version satisfies the referenced version constraint",
       ErrUnsatisfiableEntityVersion},
      {"conflicting-version-constraints", "E0382",
       "no version of a component or feature type satisfies every constraint declared on the instance",
       ErrConflictingVersionConstraints},
  };
  ASSERT_EQ(std::size(want), 21u);
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].code);
    auto registered = errors::ConditionByCode(want[i].code);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->ShortCode, want[i].shortCode);
    EXPECT_EQ(registered->Message, want[i].message);
    const errors::Identity& id = want[i].get();
    EXPECT_EQ(id.ErrorCode(), want[i].code);
    EXPECT_EQ(id.Text(), want[i].message);
    for (size_t j = 0; j < std::size(want); ++j) {
      if (j != i) {
        EXPECT_FALSE(Is(Error(id), want[j].get()));
      }
    }
  }
}

TEST(CatalogConditions, AConditionWrappedTwiceTestsAsItself) {
  Error raised = errors::Wrap(ErrDuplicateEntityIdentity(), errors::Category(errors::kCatalogError),
                              "catalog/web.yaml and catalog/web2.yaml both claim Component:web", {});
  Error twice = Errorf("catalog: load: %w", Errorf("index %s: %w", "catalog", raised));
  EXPECT_TRUE(Is(twice, ErrDuplicateEntityIdentity()));
  EXPECT_FALSE(Is(twice, ErrUnsatisfiableEntityVersion()));
  EXPECT_EQ(errors::ShortCodeOf(twice), "E0094");
}

TEST(CatalogConditions, StartUpWiresTheRulesAndRoutingDescriptions) {
  struct Rule {
    const char* name;
    Error sentinel;
    std::string severity;
    Error want;
  } rules[] = {
      {"NodeResolvesToARecipe", NodeResolvesToARecipe().Sentinel, NodeResolvesToARecipe().Severity.String(),
       ErrNoRecipeResolved()},
      {"NodeMappedRecipePinIsWellFormed", NodeMappedRecipePinIsWellFormed().Sentinel,
       NodeMappedRecipePinIsWellFormed().Severity.String(), types::ErrMalformedVersionPin()},
      {"NodeTypeMappingIsUnambiguous", NodeTypeMappingIsUnambiguous().Sentinel,
       NodeTypeMappingIsUnambiguous().Severity.String(), ErrAmbiguousTypeMapping()},
      {"ComponentNameMappingNamesAComponent", ComponentNameMappingNamesAComponent().Sentinel,
       ComponentNameMappingNamesAComponent().Severity.String(), ErrNameMappingMatchedNothing()},
      {"FeatureNameMappingNamesAnAttachment", FeatureNameMappingNamesAnAttachment().Sentinel,
       FeatureNameMappingNamesAnAttachment().Severity.String(), ErrNameMappingMatchedNothing()},
  };
  for (const Rule& r : rules) {
    EXPECT_TRUE(Is(r.sentinel, r.want)) << r.name;
    EXPECT_EQ(r.severity, "emission-fatal") << r.name;
  }

  const capabilityDiag& importer = importerCapabilityDiag();
  EXPECT_EQ(importer.Noun, "importer plugin");
  EXPECT_EQ(importer.NoMatch, ErrNoImporterForFormat());
  EXPECT_EQ(importer.VersionUnsatisfiable, ErrImporterVersionUnsatisfiable());
  Error ambiguousImporter = importer.Ambiguous("import:compose", {"importer/a", "importer/b"});
  EXPECT_EQ(ambiguousImporter.Text(),
            "format is advertised by more than one importer plugin: format \"compose\" is advertised by importer "
            "plugins [importer/a importer/b]");
  EXPECT_TRUE(Is(ambiguousImporter, ErrAmbiguousImporterPlugin()));

  const capabilityDiag& provider = providerCapabilityDiag();
  EXPECT_EQ(provider.Noun, "provider-rendering plugin");
  EXPECT_EQ(provider.NoMatch, ErrProviderBindingUnsatisfied());
  EXPECT_EQ(provider.VersionUnsatisfiable, ErrProviderVersionUnsatisfiable());
  Error ambiguousProvider = provider.Ambiguous("helm", {"provider/a", "provider/b"});
  EXPECT_EQ(ambiguousProvider.Text(),
            "capability is served by more than one provider plugin; add a plugins.providers entry to select one: "
            "capability \"helm\" is served by more than one provider plugin (provider/a, provider/b); add a "
            "plugins.providers entry for \"helm\" selecting one");
  EXPECT_TRUE(Is(ambiguousProvider, ErrAmbiguousProviderPlugin()));

  EXPECT_EQ(componentKind(), "Component");
  EXPECT_EQ(featureKind(), "Feature");
  EXPECT_EQ(aggregateKind(), "Aggregate");
  EXPECT_EQ(pluginKind(), "Plugin");
}

}  // namespace
}  // namespace vorlane::catalog
