#pragma once

// The property maps of one pillar of a compiled schema: its own `properties`, then those of each
// schema its `$ref` chain reaches, a pointer already followed ending the chain. Pointers are local
// JSON Pointers resolved against the nearest enclosing schema that holds them.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"

namespace vorlane::resolver {

// The schema nodes from the root down to the node being read, $ref targets included.
using SchemaScope = std::vector<const types::PlainMap*>;

// One property map with the scope it was found in and the pointers followed to reach it.
struct PillarPropertyMap {
  const types::PlainMap* Properties = nullptr;
  SchemaScope Scope;
  std::vector<std::string> Followed;
};

// The maps point into the schema, which must outlive them.
std::vector<PillarPropertyMap> pillarPropertyMaps(const types::PlainMap& pillar, const SchemaScope& scope);

// The map the pointer names, tried from the innermost node of the scope out to the root; nullptr
// when no node of the scope holds it, or the pointer is not a local one.
const types::PlainMap* resolvePointer(std::string_view pointer, const SchemaScope& scope);

// The member's value when it is a map.
const types::PlainMap* schemaMember(const types::PlainMap& node, std::string_view key);

}  // namespace vorlane::resolver
