#pragma once

// Recipe and FeatureRecipe validation: the rules that tie a recipe's fields together beyond what
// its schema states, run in a fixed order over the document's one-document fact view. Only the
// first failure is returned; catalog loading refuses the document with it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/types/recipe.h"
#include "platform/base/error.h"

namespace vorlane::validator {

// The output-label, source-entry, values-mapping, input-kind, source-kind, source-URL and
// OCI-module-source rules, in that order; none for a missing record. The path is the one the
// catalog knows the document by.
Error ValidateRecipe(const types::Recipe* recipe, const std::string& path);
// The values-mapping, source-kind, source-URL and OCI-module-source rules.
Error ValidateFeatureRecipe(const types::FeatureRecipe* featureRecipe, const std::string& path);

// The faults of an OCI module source in order: its url, its version, chart:, ref:, and
// module_subdir: where the kind does not take it. The lookup answers a member of the source in
// text form and whether it is present.
std::vector<std::string> ociModuleSourceFaults(
    const std::string& url, bool takesModuleSubdir,
    const std::function<std::pair<std::string, bool>(const std::string&)>& field);

std::string sourceKindAdvice(const std::string& kind);
std::string sourceURLCredentialAdvice(const std::string& host, const std::string& url, bool mapping);

}  // namespace vorlane::validator
