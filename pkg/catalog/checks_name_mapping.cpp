#include "pkg/catalog/checks_name_mapping.h"

#include <optional>

#include "pkg/catalog/conditions.h"
#include "pkg/catalog/init_internal.h"

namespace vorlane::catalog {

namespace {

// Filled once by start-up; constant-initialised empty until then.
constinit std::optional<MappingEntryCheck> componentNameMappingNamesAComponent;
constinit std::optional<MappingEntryCheck> featureNameMappingNamesAnAttachment;

const MappingEntryCheck& wiredEntryRule(const std::optional<MappingEntryCheck>& rule, const char* name) {
  if (!rule) Fatal(std::string("catalog: rule ") + name + " used before start-up wired it");
  return *rule;
}

}  // namespace

void detail::wireNameMappingRules() {
  MappingEntryCheck rule;
  rule.Sentinel = ErrNameMappingMatchedNothing();
  rule.Severity = compiler::constraint::kSeverityEmissionFatal;
  componentNameMappingNamesAComponent = rule;
  featureNameMappingNamesAnAttachment = std::move(rule);
}

const MappingEntryCheck& ComponentNameMappingNamesAComponent() {
  return wiredEntryRule(componentNameMappingNamesAComponent, "ComponentNameMappingNamesAComponent");
}
const MappingEntryCheck& FeatureNameMappingNamesAnAttachment() {
  return wiredEntryRule(featureNameMappingNamesAnAttachment, "FeatureNameMappingNamesAnAttachment");
}

}  // namespace vorlane::catalog
