#pragma once

// Three small readers of pillar declarations and inject payloads: the per-connection values of a
// uses socket, the declared top-level keys of a pillar, and the provides references of an inject
// payload.

#include <set>
#include <string>
#include <vector>

#include "pkg/compactform/compactform.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/uses.h"
#include "platform/yaml/node.h"

namespace vorlane::resolver {

// The authored values of one connection.
struct EdgeValues {
  // A verbose entry's alias, or a compact entry's target.
  std::string Alias;
  types::OrderedMap<types::Any> Values;
  friend bool operator==(const EdgeValues&, const EdgeValues&) = default;
};

// The compact list's non-empty entries when it has any (the verbose form is then not read), else
// every verbose alias in authored order with its values.
std::vector<EdgeValues> EdgeValuesOf(const std::vector<std::string>& compact,
                                     const types::OrderedMap<types::VerboseUsesEntry>& verbose);

// Every property name of the pillar's property maps, $ref chains followed, in the schema node the
// catalog declares (a component or feature schema holding the pillar under its name). The empty
// set when the node has no such pillar or the pillar does not compile.
std::set<std::string> pillarKeysFromSchema(const std::string& pillar, const compactform::Libraries* libraries,
                                           const yaml::Node& schema);

// One provides reference of an inject payload.
struct fromEntry {
  std::string deliveryKey;
  std::string providesKey;
  friend bool operator==(const fromEntry&, const fromEntry&) = default;
};

// The entries of a list payload that name a provides key with a non-empty text `from`, in order;
// none for a payload that is not a list.
std::vector<fromEntry> decodeFromEntries(const types::Any& payload);

}  // namespace vorlane::resolver
