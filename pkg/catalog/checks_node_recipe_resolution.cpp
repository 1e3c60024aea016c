#include "pkg/catalog/checks_node_recipe_resolution.h"

#include <optional>

#include "pkg/catalog/conditions.h"
#include "pkg/catalog/init_internal.h"
#include "pkg/types/conditions.h"

namespace vorlane::catalog {

namespace {

// Filled once by start-up; constant-initialised empty until then.
constinit std::optional<NodeCheck> nodeResolvesToARecipe;
constinit std::optional<NodeCheck> nodeMappedRecipePinIsWellFormed;
constinit std::optional<NodeCheck> nodeTypeMappingIsUnambiguous;

const NodeCheck& wired(const std::optional<NodeCheck>& rule, const char* name) {
  if (!rule) Fatal(std::string("catalog: rule ") + name + " used before start-up wired it");
  return *rule;
}

NodeCheck emissionFatal(Error condition) {
  NodeCheck out;
  out.Sentinel = std::move(condition);
  out.Severity = compiler::constraint::kSeverityEmissionFatal;
  return out;
}

}  // namespace

void detail::wireNodeRecipeRules() {
  nodeResolvesToARecipe = emissionFatal(ErrNoRecipeResolved());
  nodeMappedRecipePinIsWellFormed = emissionFatal(types::ErrMalformedVersionPin());
  nodeTypeMappingIsUnambiguous = emissionFatal(ErrAmbiguousTypeMapping());
}

const NodeCheck& NodeResolvesToARecipe() { return wired(nodeResolvesToARecipe, "NodeResolvesToARecipe"); }
const NodeCheck& NodeMappedRecipePinIsWellFormed() {
  return wired(nodeMappedRecipePinIsWellFormed, "NodeMappedRecipePinIsWellFormed");
}
const NodeCheck& NodeTypeMappingIsUnambiguous() {
  return wired(nodeTypeMappingIsUnambiguous, "NodeTypeMappingIsUnambiguous");
}

}  // namespace vorlane::catalog
