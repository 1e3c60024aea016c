#pragma once

// The one walk over the two trees that hold component instances: an aggregate's subsystems and a
// release's boundaries. A shape says how to reach a container's children, its instances and its
// synthesized flag; a visitor computes paths, carries state down and visits instances. The order
// is depth first, pre-order: a container's Enter, its own instances, its Leave, then each child
// subtree in key order. Only Visit can fail, and its first error ends the walk.
//
// The walk keeps its own stack instead of recursing, so a deep tree cannot exhaust the call stack.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/types/aggregate.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/release.h"
#include "platform/base/error.h"

namespace vorlane::types {

template <class C, class I>
struct InstanceTreeShape {
  std::function<const OrderedMap<C>&(const C&)> Children;
  std::function<OrderedMap<I>(const C&)> Instances;
  std::function<bool(const C&)> Synthesized;
};

// Every step may be left empty. Containers and instances are handed over read-only.
template <class C, class I, class S>
struct InstanceTreeVisitor {
  // (parent path, container name, synthesized) → the container's path; absent: the parent's.
  std::function<std::string(std::string_view, std::string_view, bool)> Path;
  // (container, name, path, parent state) → the container's state; absent: the parent's.
  std::function<S(const C&, std::string_view, std::string_view, const S&)> Enter;
  // (instance, name, container path, container synthesized, container state).
  std::function<Error(const I&, std::string_view, std::string_view, bool, const S&)> Visit;
  // (container, name, path, state), after the container's instances, before its children.
  std::function<void(const C&, std::string_view, std::string_view, const S&)> Leave;
};

// Subsystems: children in `subsystems`, instances in `components`.
InstanceTreeShape<Subsystem, ComponentInstance> SubsystemTree();
// Boundaries: children in `boundaries`, instances as BoundaryComponents gives them.
InstanceTreeShape<Boundary, BoundaryComponent> BoundaryTree();

// "parent.name", or the name alone under an empty parent; the flag is not consulted.
std::string JoinSubsystemPath(std::string_view parent, std::string_view name, bool synthesized);

template <class C, class I, class S>
Error WalkInstanceTree(const OrderedMap<C>& roots, const InstanceTreeShape<C, I>& shape, std::string_view base,
                       S initial, const InstanceTreeVisitor<C, I, S>& visitor) {
  struct Frame {
    const C* container;
    const std::string* name;
    std::shared_ptr<const std::string> parentPath;
    std::shared_ptr<const S> parentState;
  };
  std::vector<Frame> stack;
  auto pushChildren = [&](const OrderedMap<C>& children, const std::shared_ptr<const std::string>& path,
                          const std::shared_ptr<const S>& state) {
    const std::vector<std::string>& keys = children.KeyList();
    for (size_t i = keys.size(); i-- > 0;) {
      if (const C* child = children.Find(keys[i])) stack.push_back({child, &keys[i], path, state});
    }
  };
  pushChildren(roots, std::make_shared<const std::string>(base), std::make_shared<const S>(std::move(initial)));
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    const C& c = *f.container;
    const bool synthesized = shape.Synthesized(c);
    auto path = visitor.Path ? std::make_shared<const std::string>(visitor.Path(*f.parentPath, *f.name, synthesized))
                             : f.parentPath;
    auto state = visitor.Enter ? std::make_shared<const S>(visitor.Enter(c, *f.name, *path, *f.parentState))
                               : f.parentState;
    if (visitor.Visit) {
      const OrderedMap<I> instances = shape.Instances(c);
      for (const std::string& key : instances.KeyList()) {
        if (Error err = visitor.Visit(*instances.Find(key), key, *path, synthesized, *state)) return err;
      }
    }
    if (visitor.Leave) visitor.Leave(c, *f.name, *path, *state);
    pushChildren(shape.Children(c), path, state);
  }
  return nullptr;
}

}  // namespace vorlane::types
