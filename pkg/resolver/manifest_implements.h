#pragma once

// Implements matching: whether the type a recipe declares in `spec.implements` covers a requested
// component or feature type (exactly, through a caret range, or as a bare type name; a component
// also through its extends ancestry), and which of a mapping key and an implements value carries
// a malformed version pin.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/resolver/catalog_lookup.h"
#include "platform/base/error.h"

namespace vorlane::resolver {

// Whether the implements value covers the requested type.
bool ImplementsSatisfies(const std::string& implements, const std::string& requested);

// Whether the implements value agrees with the mapping key; an unpinned key accepts any version
// or range of its own type.
bool manifestMappingConsistent(const std::string& implements, const std::string& key);

// A type's extends ancestors, nearest first, and whether the walk succeeded.
using AncestryWalk = std::function<std::pair<std::vector<std::string>, bool>(const std::string& type)>;

// Whether a mapping with this implements value refuses the request in the tier ("features" is
// matched without ancestry; any other tier through it). A failed walk refuses nothing.
bool mappingRefusesRequest(const std::string& implements, const std::string& requested, const std::string& tier,
                           const AncestryWalk& ancestry);

// The negation of mappingRefusesRequest in "features" or "components"; the ancestry is asked only
// for a component request and may be empty for a feature one.
bool ManifestMappingAccepts(const std::string& implements, const std::string& requested, bool feature,
                            const std::function<Result<std::vector<std::string>>(const std::string&)>& ancestry);

// The implements value of the recipe the tier's hook finds for the reference.
Flagged<std::string> mappedRecipeImplements(const std::string& tier, const std::string& reference,
                                            const CatalogLookup& catalog);

// The first malformed pin of the two: the key ("mapping key"), else the implements value
// ("spec.implements").
struct PinAtFault {
  std::string Text;
  std::string Side;
  bool Faulty = false;
  friend bool operator==(const PinAtFault&, const PinAtFault&) = default;
};
PinAtFault mappingPinAtFault(const std::string& key, const std::string& implements);

}  // namespace vorlane::resolver
