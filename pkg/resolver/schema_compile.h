#pragma once

// Pillar schemas compiled from the catalog's declarations: a component type's `spec.schema`, a
// feature's schema (its effective schema when the catalog has one) and one socket pillar
// (`valueSchema` for "values", `infraSchema` for "infra") wrapped under the pillar's name so that
// it has the shape of a component schema. Nothing is cached; a declaration that fails to compile
// is never an error to the exported callers, only the absence of a schema.

#include <optional>
#include <string>

#include "pkg/resolver/catalog_lookup.h"
#include "pkg/types/any.h"
#include "platform/base/error.h"

namespace vorlane::resolver {

// Nothing declared: no schema, not declared, no error. Compiled: the schema, declared. Declared
// but failed: no schema, declared, the compile error.
struct ContractCompileResult {
  std::optional<types::PlainMap> Schema;
  bool Declared = false;
  Error Err;
};

ContractCompileResult compileComponentSchema(const std::string& componentType, const CatalogLookup& catalog);
ContractCompileResult compileFeatureSchema(const std::string& featureType, const CatalogLookup& catalog);
ContractCompileResult compileSocketPillarSchema(const std::string& componentType, const std::string& socket,
                                                const std::string& pillar, const CatalogLookup& catalog);

// The schema when it compiled.
Flagged<types::PlainMap> CompileComponentSchema(const std::string& componentType, const CatalogLookup& catalog);
Flagged<types::PlainMap> CompileFeatureSchema(const std::string& featureType, const CatalogLookup& catalog);
Flagged<types::PlainMap> CompileSocketPillarSchema(const std::string& componentType, const std::string& socket,
                                                   const std::string& pillar, const CatalogLookup& catalog);

// A compile error of a socket pillar with its path made relative to the socket's schema (the
// leading pillar name and "." cut); any other error unchanged.
Error socketPillarCompileError(const Error& err, const std::string& pillar);

}  // namespace vorlane::resolver
