#include "pkg/types/release.h"

#include <utility>

namespace vorlane::types {

Release NormalizeRelease(const Release& r) {
  if (!r.Spec.Boundaries.IsZero() || r.Spec.Components.IsZero()) return r;
  Release out = r;
  Boundary synthesized;
  synthesized.Components = std::move(out.Spec.Components);
  synthesized.Synthesized = true;
  out.Spec.Components = {};
  out.Spec.Boundaries = {};
  out.Spec.Boundaries.Set("default", std::move(synthesized));
  return out;
}

std::optional<Release> NormalizeRelease(const Release* r) {
  if (r == nullptr) return std::nullopt;
  return NormalizeRelease(*r);
}

std::string JoinQualifiedID(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string out;
  out.reserve(prefix.size() + 1 + name.size());
  out.append(prefix);
  out.push_back('.');
  out.append(name);
  return out;
}

QualifiedIDCut CutQualifiedID(std::string_view id) {
  const size_t dot = id.find('.');
  if (dot == std::string_view::npos) return {std::string(id), "", false};
  return {std::string(id.substr(0, dot)), std::string(id.substr(dot + 1)), true};
}

namespace {

void collectRoutedDeclarations(std::vector<BoundaryComponentDeclaration>& out,
                               const OrderedMap<AggregateRouting>& routing, const std::string& prefix,
                               const std::vector<std::string>& locator) {
  routing.All([&](const std::string& a, const AggregateRouting& entry) {
    const std::string q = JoinQualifiedID(prefix, a);
    // A list of its own per entry: siblings never share one.
    std::vector<std::string> here = locator;
    here.push_back("aggregates");
    here.push_back(a);
    entry.Components.All([&](const std::string& c, const BoundaryComponent& comp) {
      std::vector<std::string> at = here;
      at.push_back("components");
      at.push_back(c);
      out.push_back({JoinQualifiedID(q, c), std::move(at), comp});
      return true;
    });
    collectRoutedDeclarations(out, entry.Aggregates, q, here);
    return true;
  });
}

void collectRoutedModules(std::vector<std::string>& out, const OrderedMap<AggregateRouting>& routing,
                          const std::string& prefix) {
  routing.All([&](const std::string& a, const AggregateRouting& entry) {
    std::string q = JoinQualifiedID(prefix, a);
    out.push_back(q);
    collectRoutedModules(out, entry.Aggregates, q);
    return true;
  });
}

bool setRoutedComponent(OrderedMap<AggregateRouting>& routing, const std::string& prefix, std::string_view id,
                        BoundaryComponent& c) {
  for (const std::string& a : routing.KeyList()) {
    AggregateRouting* entry = routing.Find(a);
    const std::string q = JoinQualifiedID(prefix, a);
    for (const std::string& name : entry->Components.KeyList()) {
      if (JoinQualifiedID(q, name) == id) {
        *entry->Components.Find(name) = std::move(c);
        return true;
      }
    }
    if (setRoutedComponent(entry->Aggregates, q, id, c)) return true;
  }
  return false;
}

}  // namespace

std::vector<BoundaryComponentDeclaration> BoundaryComponentDeclarations(const Boundary& b) {
  std::vector<BoundaryComponentDeclaration> out;
  b.Components.All([&](const std::string& k, const BoundaryComponent& comp) {
    out.push_back({k, {"components", k}, comp});
    return true;
  });
  collectRoutedDeclarations(out, b.Aggregates, "", {});
  return out;
}

OrderedMap<BoundaryComponent> BoundaryComponents(const Boundary& b) {
  if (b.Aggregates.IsZero()) return b.Components;
  OrderedMap<BoundaryComponent> out;
  for (auto& d : BoundaryComponentDeclarations(b)) out.Set(std::move(d.ID), std::move(d.Component));
  return out;
}

std::vector<std::string> BoundaryRoutedModules(const Boundary& b) {
  std::vector<std::string> out;
  collectRoutedModules(out, b.Aggregates, "");
  return out;
}

std::vector<std::string> BoundaryComponentLocator(std::string_view id, const Boundary& b) {
  if (!b.Aggregates.IsZero() && !b.Components.Has(id)) {
    for (auto& d : BoundaryComponentDeclarations(b)) {
      if (d.ID == id) return std::move(d.Locator);
    }
  }
  return {"components", std::string(id)};
}

void SetBoundaryComponent(Boundary* b, std::string_view id, BoundaryComponent c) {
  if (b == nullptr) return;
  if (BoundaryComponent* own = b->Components.Find(id)) {
    *own = std::move(c);
    return;
  }
  if (setRoutedComponent(b->Aggregates, "", id, c)) return;
  b->Components.Set(std::string(id), std::move(c));
}

}  // namespace vorlane::types
