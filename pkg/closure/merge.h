#pragma once

// How a descent adds a member to a closure or enriches the one already there. Members stay unique
// by key through an index from key to position, valid until the list is reordered.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/closure/closure.h"

namespace vorlane::closure {

using entityIndex = std::map<EntityKey, size_t>;

// The index of the closure's entity list; a later position of an equal key replaces an earlier one.
entityIndex indexEntities(const std::vector<ResolvedRef>& entities);

// The given hint when it is not empty and the present one is empty or "release_aggregate";
// else the present one.
std::string keptKindHint(std::string_view present, std::string_view given);

// present followed by given, each text at its first occurrence only.
void mergeReferencedFrom(std::vector<std::string>& present, const std::vector<std::string>& given);

// Enriches the member of the same key (its sites and its hint; its resolution is never changed),
// or appends a new one with exactly the given fields. Does not sort.
void mergeEntity(Closure& c, entityIndex& index, std::string_view uri, std::string_view version,
                 std::string_view digest, std::string_view manifestDigest, std::string_view resolutionPath,
                 const std::vector<std::string>& referencedFrom, std::string_view kindHint);

}  // namespace vorlane::closure
