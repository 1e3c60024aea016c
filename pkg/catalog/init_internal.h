#pragma once

// The start-up steps of the package beyond its conditions, run by Init once the conditions are
// registered. Package-internal.

#include <string>

namespace vorlane::catalog::detail {

void wireNodeRecipeRules();
void wireNameMappingRules();
void wireCapabilityDiags();
void initKindConstants();

}  // namespace vorlane::catalog::detail

namespace vorlane::catalog {

// The document kinds the registry's kind hints "component", "feature", "aggregate" and "plugin"
// name; read from the entity-kind table at start-up so that both always agree.
const std::string& componentKind();
const std::string& featureKind();
const std::string& aggregateKind();
const std::string& pluginKind();

}  // namespace vorlane::catalog
