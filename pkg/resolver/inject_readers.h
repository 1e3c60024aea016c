#pragma once

// The readers every rule takes an inject block through: the mechanism payload list (env, file,
// arg when set, then the further mechanisms in authored order), its names, and the delivery keys
// of one payload.

#include <map>
#include <string>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/uses.h"

namespace vorlane::resolver {

// Empty for a missing block.
types::OrderedMap<types::Any> InjectMechanismPayloads(const types::InjectBlock* block);
std::vector<std::string> InjectMechanismNames(const types::InjectBlock* block);

// For a list payload, the `in` of every element that reads as an entry, appended in list order to
// the mechanism's list, repeats kept; any other payload adds nothing.
void appendInjectDeliveryKeys(std::map<std::string, std::vector<std::string>>& keys, const std::string& mechanism,
                              const types::Any& payload);

}  // namespace vorlane::resolver
