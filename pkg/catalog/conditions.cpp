#include "pkg/catalog/conditions.h"

#include "pkg/catalog/init_internal.h"
#include "pkg/errors/slot.h"

namespace vorlane::catalog {

namespace {

constinit errors::Slot errNoImporterForFormat("catalog", "no-importer-for-format");
constinit errors::Slot errAmbiguousImporterPlugin("catalog", "ambiguous-importer-plugin");
constinit errors::Slot errImporterVersionUnsatisfiable("catalog", "importer-version-unsatisfiable");
constinit errors::Slot errAmbiguousTypeMapping("catalog", "ambiguous-type-mapping");
constinit errors::Slot errDuplicateEntityIdentity("catalog", "duplicate-entity-identity");
constinit errors::Slot errProviderVersionUnsatisfiable("catalog", "provider-version-unsatisfiable");
constinit errors::Slot errAmbiguousProviderPlugin("catalog", "ambiguous-provider-plugin");
constinit errors::Slot errProviderBindingUnsatisfied("catalog", "provider-binding-unsatisfied");
constinit errors::Slot errProviderBindingCapabilityUnserved("catalog", "provider-binding-capability-unserved");
constinit errors::Slot errNoRecipeResolved("catalog", "no-recipe-resolved");
constinit errors::Slot errNameMappingMatchedNothing("catalog", "name-mapping-matched-nothing");
constinit errors::Slot errQualifiedPluginReference("catalog", "plugin-reference-must-not-be-registry-qualified");
constinit errors::Slot errUnscopedPluginReference("catalog", "plugin-reference-must-be-scoped");
constinit errors::Slot errUnscopedRecipeReference("catalog", "recipe-reference-must-be-scoped");
constinit errors::Slot errAllVersionsRetracted("catalog", "all-versions-retracted");
constinit errors::Slot errNoParserForFormat("catalog", "no-parser-for-format");
constinit errors::Slot errAmbiguousParserPlugin("catalog", "ambiguous-parser-plugin");
constinit errors::Slot errUnusableSchemaImport("catalog", "unusable-schema-import");
constinit errors::Slot errUnknownCatalogDocumentKind("catalog", "unknown-catalog-document-kind");
constinit errors::Slot errUnsatisfiableEntityVersion("catalog", "unsatisfiable-entity-version");
constinit errors::Slot errConflictingVersionConstraints("catalog", "conflicting-version-constraints");

struct conditionRow {
  errors::Slot* Slot;
  std::string_view ShortCode;
  std::string_view Message;
  errors::RulePlace Place;
  std::string_view Reason;  // empty at place 1
};

// In the order of registration.
const conditionRow kCatalogConditionRows[] = {
    {&errNoImporterForFormat, "E0097", "no importer plugin advertises the requested format", 3,
     "An import routes the source format it was asked for to the importer plugin that advertises it, and the "
     "catalog the import reads holds none. The routing runs when the import starts, before there is any document "
     "to compile, so no compile stage holds what it judges."},
    {&errAmbiguousImporterPlugin, "E0090", "format is advertised by more than one importer plugin", 3,
     "The same routing of an import's source format finds more than one importer plugin advertising it and "
     "nothing that chooses between them. The import has not produced a document yet, so no compile stage holds "
     "what it judges."},
    {&errImporterVersionUnsatisfiable, "E0337",
     "no importer plugin version satisfies the plugins.importer entry's version pin", 3,
     "The format is routed to the importer that a plugins.importer entry of the workspace configuration attaches, "
     "and that entry's version pin matches none of the importer's versions in the catalog. The entry lives in the "
     "workspace configuration and is judged when the import starts, outside every compile stage."},
    {&errAmbiguousTypeMapping, "E0093",
     "Manifest maps multiple version-distinct keys to the same base type; the type-to-recipe lookup is ambiguous",
     1, ""},
    {&errDuplicateEntityIdentity, "E0094", "duplicate entity identity within a single catalog directory", 3,
     "Loading a catalog directory claims each indexed entity's identity for the directory it was found in, and a "
     "second file of the same directory claims it again. The load builds the catalog that later builds resolve "
     "against, before any compile stage runs."},
    {&errProviderVersionUnsatisfiable, "E0101",
     "no provider-rendering plugin version satisfies the recipe's provider version pin", 1, ""},
    {&errAmbiguousProviderPlugin, "E0092",
     "capability is served by more than one provider plugin; add a plugins.providers entry to select one", 3,
     "A pull's descent over the recipes of a closure matches each recipe's capability against the "
     "provider-rendering plugins serving it and the workspace configuration's bindings, and records the binding it "
     "settles on for later builds. What decides is the absence of a binding, which lives in the workspace "
     "configuration, not in any compiled document."},
    {&errProviderBindingUnsatisfied, "E0100",
     "plugins.providers entry names a plugin no provider-rendering plugin serving the capability matches", 3,
     "The plugin identity the workspace configuration binds to a capability is matched against the catalog's "
     "provider-rendering plugins for it: during a pull's recipe descent, again in a later build against the "
     "recorded identity, and in every build and Release-scoped validation over each composed binding once the "
     "graph is built and before it is analysed. The binding belongs to the workspace configuration, which no "
     "compile stage holds."},
    {&errProviderBindingCapabilityUnserved, "E0313",
     "plugins.providers entry names a capability no provider-rendering plugin the build reads serves", 3,
     "Every build and Release-scoped validation checks each capability-only binding of the workspace "
     "configuration, once the graph is built and before it is analysed. The binding belongs to the workspace "
     "configuration, which no compile stage holds."},
    {&errNoRecipeResolved, "E0099",
     "no recipe resolved for component/feature instance: add an explicit Manifest mapping for its type", 1, ""},
    {&errNameMappingMatchedNothing, "E0357",
     "a Manifest name mapping's key names no component instance or attachment in this build, so the entry binds "
     "nothing",
     1, ""},
    {&errQualifiedPluginReference, "E0102",
     "wasm plugin reference must be the plugin coordinate identity (<pluginType>/<name>:<version>), not a "
     "registry-qualified or artifact path",
     3,
     "A pull binds a plugin reference to its registry location by putting the registry prefix ahead of the "
     "identity; an identity that already leads with a registry host would be prefixed a second time. The binding "
     "decides what to fetch, ahead of every compile stage."},
    {&errUnscopedPluginReference, "E0104",
     "wasm plugin reference must carry a pluginType scope (<pluginType>/<name>); an empty scope cannot bind to an "
     "OCI location",
     3,
     "The same binding of a plugin reference to its registry location: an identity without a plugin type scope "
     "forms a location no registry can serve. The binding decides what to fetch, ahead of every compile stage."},
    {&errUnscopedRecipeReference, "E0105",
     "recipe reference must be provider-scoped (<provider>/<name>); an empty provider cannot bind to an OCI "
     "location",
     3,
     "The same binding for a recipe identity without a provider scope, which forms a location no registry can "
     "serve. The binding decides what to fetch, ahead of every compile stage."},
    {&errAllVersionsRetracted, "E0089", "every published version this reference could select has been withdrawn", 3,
     "A pull discovers an entity's version from the registry's published tag list, less what the workspace's "
     "withdrawal screen removed, and nothing is left to select. The discovery reads the registry to decide what to "
     "fetch, ahead of every compile stage."},
    {&errNoParserForFormat, "E0098", "no parser plugin advertises the requested format", 3,
     "The parser socket routes a source document's declared format, and neither the catalog nor the parsers the "
     "program carries holds a parser advertising it. The routing runs ahead of every compile stage."},
    {&errAmbiguousParserPlugin, "E0091", "format is advertised by more than one parser plugin", 3,
     "The same routing of a source document's declared format finds more than one parser plugin advertising it. "
     "The routing runs ahead of every compile stage."},
    {&errUnusableSchemaImport, "E0266", "a schema `$import:` could not be applied", 3,
     "Parsing a catalog entity substitutes each schema surface's `$import:` directive and judges both the "
     "directive and the shape of what it yielded, once per entity. The parse reads the entity into the catalog "
     "before any compile stage runs."},
    {&errUnknownCatalogDocumentKind, "E0371", "catalog document declares a kind a catalog does not hold", 3,
     "A whole-catalog check reads each document under the catalog directories before loading them, and the "
     "tolerant load behind a build records the same finding while indexing. Both read the catalog before any "
     "compile stage runs."},
    {&errUnsatisfiableEntityVersion, "E0103", "no catalog version satisfies the referenced version constraint", 3,
     "Version selection matches a reference's constraint against the versions a loaded catalog holds under the "
     "name. It is reported by the whole-catalog extends resolution at load and, for a Release, by the closure "
     "walk, the closure's extends resolution and the mapping-consistency gate's ancestry; each of them reads the "
     "catalog to decide what a build will compile, not a compiled document."},
    {&errConflictingVersionConstraints, "E0382",
     "no version of a component or feature type satisfies every constraint declared on the instance", 3,
     "Version selection is asked with every constraint a Release declares on an instance: its Aggregate's type, "
     "the Manifest key that maps it and the mapped Recipe's implements. It is reported where a Release's closure "
     "is resolved for the lockfile and where a build settles each instance's version, both before the build "
     "compiles the versions it settled on."},
};

}  // namespace

void Init() {
  for (const conditionRow& row : kCatalogConditionRows) {
    row.Slot->Register(row.Message, row.ShortCode, "", row.Place, row.Reason);
  }
  detail::initKindConstants();
  detail::wireNodeRecipeRules();
  detail::wireNameMappingRules();
  detail::wireCapabilityDiags();
}

const errors::Identity& ErrNoImporterForFormat() { return errNoImporterForFormat.Get(); }
const errors::Identity& ErrAmbiguousImporterPlugin() { return errAmbiguousImporterPlugin.Get(); }
const errors::Identity& ErrImporterVersionUnsatisfiable() { return errImporterVersionUnsatisfiable.Get(); }
const errors::Identity& ErrAmbiguousTypeMapping() { return errAmbiguousTypeMapping.Get(); }
const errors::Identity& ErrDuplicateEntityIdentity() { return errDuplicateEntityIdentity.Get(); }
const errors::Identity& ErrProviderVersionUnsatisfiable() { return errProviderVersionUnsatisfiable.Get(); }
const errors::Identity& ErrAmbiguousProviderPlugin() { return errAmbiguousProviderPlugin.Get(); }
const errors::Identity& ErrProviderBindingUnsatisfied() { return errProviderBindingUnsatisfied.Get(); }
const errors::Identity& ErrProviderBindingCapabilityUnserved() { return errProviderBindingCapabilityUnserved.Get(); }
const errors::Identity& ErrNoRecipeResolved() { return errNoRecipeResolved.Get(); }
const errors::Identity& ErrNameMappingMatchedNothing() { return errNameMappingMatchedNothing.Get(); }
const errors::Identity& ErrQualifiedPluginReference() { return errQualifiedPluginReference.Get(); }
const errors::Identity& ErrUnscopedPluginReference() { return errUnscopedPluginReference.Get(); }
const errors::Identity& ErrUnscopedRecipeReference() { return errUnscopedRecipeReference.Get(); }
const errors::Identity& ErrAllVersionsRetracted() { return errAllVersionsRetracted.Get(); }
const errors::Identity& ErrNoParserForFormat() { return errNoParserForFormat.Get(); }
const errors::Identity& ErrAmbiguousParserPlugin() { return errAmbiguousParserPlugin.Get(); }
const errors::Identity& ErrUnusableSchemaImport() { return errUnusableSchemaImport.Get(); }
const errors::Identity& ErrUnknownCatalogDocumentKind() { return errUnknownCatalogDocumentKind.Get(); }
const errors::Identity& ErrUnsatisfiableEntityVersion() { return errUnsatisfiableEntityVersion.Get(); }
const errors::Identity& ErrConflictingVersionConstraints() { return errConflictingVersionConstraints.Get(); }

}  // namespace vorlane::catalog
