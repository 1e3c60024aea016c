#include "pkg/types/walk.h"

#include <variant>

namespace vorlane::types {

InstanceTreeShape<Subsystem, ComponentInstance> SubsystemTree() {
  return {
      [](const Subsystem& s) -> const OrderedMap<Subsystem>& { return s.Subsystems; },
      [](const Subsystem& s) { return s.Components; },
      [](const Subsystem& s) { return s.Synthesized; },
  };
}

InstanceTreeShape<Boundary, BoundaryComponent> BoundaryTree() {
  return {
      [](const Boundary& b) -> const OrderedMap<Boundary>& { return b.Boundaries; },
      [](const Boundary& b) { return BoundaryComponents(b); },
      [](const Boundary& b) { return b.Synthesized; },
  };
}

std::string JoinSubsystemPath(std::string_view parent, std::string_view name, bool) {
  if (parent.empty()) return std::string(name);
  std::string out;
  out.reserve(parent.size() + 1 + name.size());
  out.append(parent);
  out.push_back('.');
  out.append(name);
  return out;
}

std::vector<ComponentInstanceRef> NormalizedAggregate::ComponentInstances() const {
  std::vector<ComponentInstanceRef> out;
  const types::Aggregate* a = Aggregate();
  if (a == nullptr) return out;
  InstanceTreeVisitor<Subsystem, ComponentInstance, std::monostate> v;
  v.Path = JoinSubsystemPath;
  v.Visit = [&](const ComponentInstance& inst, std::string_view name, std::string_view path, bool synthesized,
                const std::monostate&) -> Error {
    out.push_back({std::string(name), inst, std::string(path), synthesized});
    return nullptr;
  };
  (void)WalkInstanceTree(a->Spec.Subsystems, SubsystemTree(), "", std::monostate{}, v);
  return out;
}

}  // namespace vorlane::types
