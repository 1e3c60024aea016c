#pragma once

// The catalog's twenty-one conditions: the failures its loading, indexing, version selection,
// registry binding and plug-in routing raise, and that other packages test errors against by
// identity. Init registers them in the order below, then wires the package's declared rules and
// its two plug-in routing descriptions to them.

#include "pkg/errors/condition.h"

namespace vorlane::catalog {

// Registers the conditions and builds the package's start-up tables; part of the start-up list,
// after the entity data model (whose malformed-version-pin a rule takes) and the entity kinds.
void Init();

const errors::Identity& ErrNoImporterForFormat();                // no-importer-for-format, E0097
const errors::Identity& ErrAmbiguousImporterPlugin();            // ambiguous-importer-plugin, E0090
const errors::Identity& ErrImporterVersionUnsatisfiable();       // importer-version-unsatisfiable, E0337
const errors::Identity& ErrAmbiguousTypeMapping();               // ambiguous-type-mapping, E0093
const errors::Identity& ErrDuplicateEntityIdentity();            // duplicate-entity-identity, E0094
const errors::Identity& ErrProviderVersionUnsatisfiable();       // provider-version-unsatisfiable, E0101
const errors::Identity& ErrAmbiguousProviderPlugin();            // ambiguous-provider-plugin, E0092
const errors::Identity& ErrProviderBindingUnsatisfied();         // provider-binding-unsatisfied, E0100
const errors::Identity& ErrProviderBindingCapabilityUnserved();  // provider-binding-capability-unserved, E0313
const errors::Identity& ErrNoRecipeResolved();                   // no-recipe-resolved, E0099
const errors::Identity& ErrNameMappingMatchedNothing();          // name-mapping-matched-nothing, E0357
const errors::Identity& ErrQualifiedPluginReference();  // plugin-reference-must-not-be-registry-qualified, E0102
const errors::Identity& ErrUnscopedPluginReference();   // plugin-reference-must-be-scoped, E0104
const errors::Identity& ErrUnscopedRecipeReference();   // recipe-reference-must-be-scoped, E0105
const errors::Identity& ErrAllVersionsRetracted();               // all-versions-retracted, E0089
const errors::Identity& ErrNoParserForFormat();                  // no-parser-for-format, E0098
const errors::Identity& ErrAmbiguousParserPlugin();              // ambiguous-parser-plugin, E0091
const errors::Identity& ErrUnusableSchemaImport();               // unusable-schema-import, E0266
const errors::Identity& ErrUnknownCatalogDocumentKind();         // unknown-catalog-document-kind, E0371
const errors::Identity& ErrUnsatisfiableEntityVersion();         // unsatisfiable-entity-version, E0103
const errors::Identity& ErrConflictingVersionConstraints();      // conflicting-version-constraints, E0382

}  // namespace vorlane::catalog
