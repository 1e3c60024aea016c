#include "pkg/types/entity.h"

#include <optional>

#include "platform/regex/regex.h"

namespace vorlane::types {

namespace {
// Start-up tables: written once by Init, read-only afterwards.
std::set<ComponentType>* componentTypes = nullptr;
std::optional<regex::Regexp>* featureNameShape = nullptr;
}  // namespace

namespace detail {

void initEntityTables() {
  if (componentTypes != nullptr) return;
  componentTypes = new std::set<ComponentType>{"server", "worker", "task", "function", "stateful-server", "resource"};
  auto re = regex::Regexp::Compile(kFeatureNameShape);
  if (!re) Fatal("types: the Feature name shape does not compile: " + re.error().Text());
  featureNameShape = new std::optional<regex::Regexp>(std::move(*re));
}

}  // namespace detail

const std::set<ComponentType>& ValidComponentTypes() {
  if (componentTypes == nullptr) Fatal("types: ValidComponentTypes used before start-up built it");
  return *componentTypes;
}

const regex::Regexp& FeatureNameShapeRe() {
  if (featureNameShape == nullptr) Fatal("types: FeatureNameShapeRe used before start-up compiled it");
  return **featureNameShape;
}

}  // namespace vorlane::types
