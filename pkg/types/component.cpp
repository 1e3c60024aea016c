#include "pkg/types/component.h"

namespace vorlane::types {

yaml::Node* UsesSchemaEntry::PillarNode(std::string_view pillar) {
  if (pillar == "values") return &ValueSchema;
  if (pillar == "infra") return &InfraSchema;
  return nullptr;
}

const yaml::Node* UsesSchemaEntry::PillarNode(std::string_view pillar) const {
  return const_cast<UsesSchemaEntry*>(this)->PillarNode(pillar);
}

std::vector<yaml::Node*> UsesSchemaEntry::ContractNodes() { return {&ValueSchema, &InfraSchema}; }

}  // namespace vorlane::types
