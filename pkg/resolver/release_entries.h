#pragma once

// What a normalized Release writes for its components, in one fixed order: the component entries
// (per top-level boundary, a boundary's own components before those of its nested boundaries,
// depth first), their connection entries, and whether an entry draws an edge by itself. And the
// check that an attachment's uses name only sockets its feature type declares.

#include <functional>
#include <string>
#include <vector>

#include "pkg/resolver/catalog_lookup.h"
#include "pkg/resolver/errors.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/release.h"
#include "pkg/types/uses.h"

namespace vorlane::resolver {

struct ReleaseComponentEntry {
  std::string NodeID;
  // Empty for a synthesized boundary; else the keys from the nearest synthesized (or top) boundary
  // down, joined by "/".
  std::string BoundaryScopePath;
  // The key path of the entry inside its boundary.
  std::vector<std::string> ComponentKeys;
  types::BoundaryComponent Component;
};

struct ReleaseEdgeEntry {
  std::string NodeID;
  std::string Socket;
  std::string Alias;
  std::string BoundaryScopePath;
  std::vector<std::string> ComponentKeys;
  types::ReleaseUsesEntry Entry;
};

std::vector<ReleaseComponentEntry> ReleaseComponentEntries(const types::Release* release);
std::vector<ReleaseEdgeEntry> ReleaseEdgeEntries(const types::Release* release);
// An entry without a target adds no edge by itself.
bool ReleaseEntryCreatesEdge(const types::ReleaseUsesEntry& entry);

// Where an attachment's uses are written.
struct FeatureUsesSite {
  std::string File;
  // The field locator of one socket's uses entry.
  std::function<std::string(const std::string& socket)> Field;
  // The node the attachment is on; empty for an attachment on no component.
  std::string Component;
  std::string Attachment;

  // The message prefix: empty without a component; else names the component, the attachment and,
  // when given, the socket.
  std::string subject(const std::string& socket) const;
};

// One unknown-uses-socket finding per socket the feature type's usesSchema does not declare, or
// per socket at all when it declares none; none when the feature type is not found. The catalog's
// Feature hook must be set.
std::vector<ResolverErrorRef> ValidateFeatureUsesAgainstSchema(
    const std::string& entity, const FeatureUsesSite& site,
    const types::OrderedMap<types::FeatureUsesSocketValue>& uses, const std::string& featureType,
    const CatalogLookup& catalog);

}  // namespace vorlane::resolver
