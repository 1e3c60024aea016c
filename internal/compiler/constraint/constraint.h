#pragma once

// The constraint framework: compile-stage rules are Check values over a stage view and one subject
// kind; a rule raises its findings through the subject it is given, so every objection is placed
// at the author's own text. This header also offers the locator functions that place a
// coordinate in its document, for every part of the compiler that reports at authored places.

#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/constraint/check.h"        // IWYU pragma: export
#include "internal/compiler/constraint/coordinates.h"  // IWYU pragma: export
#include "internal/compiler/constraint/documenttraversal.h"  // IWYU pragma: export
#include "internal/compiler/constraint/kinds.h"        // IWYU pragma: export
#include "internal/compiler/constraint/objection.h"    // IWYU pragma: export
#include "internal/compiler/constraint/subject.h"      // IWYU pragma: export
#include "internal/compiler/constraint/traversals.h"   // IWYU pragma: export
#include "internal/compiler/constraint/views.h"        // IWYU pragma: export

namespace vorlane::compiler::constraint {

// A file and a locator inside it.
struct FileLocator {
  std::string File;
  std::string Locator;

  friend bool operator==(const FileLocator&, const FileLocator&) = default;
};

// Where the connection of the node through socket and alias is written: in the component's own
// uses block, or where the attachment or the Release placement that drew it is written.
FileLocator ConnectionLocation(const NodeInstance& node, const ConnectionOrigin& origin, const std::string& socket,
                               const std::string& alias, bool synthesizedAlias);

// The node's component place, then the dotted sub-path.
std::string ComponentLocator(const NodeInstance& node, std::string_view subPath);

// The node's connection entry uses.socket.alias, then the dotted leaf path.
std::string ConnectionLeafLocator(const NodeInstance& node, const std::string& socket, const std::string& alias,
                                  std::string_view leafPath);

// The place of a scope or component entry in a "release" or "aggregate" document, then the keys
// and the dotted sub-path; empty for any other document word.
std::string SiteLocator(std::string_view document, const std::string& scopePath, const std::string& component,
                        const std::vector<std::string>& keys, std::string_view subPath);

// The site of an attachment written in a component's or a scope's own features block.
AttachmentSite AttachmentSiteInBlock(std::string document, std::string scopePath, std::string component,
                                     std::string name, std::string file);

// .spec.artifacts.<key> and .spec.boundary.artifacts.<key>.
std::string ArtifactEntryLocator(const std::string& key);
std::string BoundaryArtifactEntryLocator(const std::string& key);

// The boundary path of the boundary name inside the parent path.
std::string JoinBoundaryScope(std::string_view parent, std::string_view name);

// The part of a node identity after its last "."; the whole identity when it holds none.
std::string AuthoredComponentName(std::string_view identity);

// The scope and component entry the node's component is written under.
AuthoredSite ComponentSite(const NodeInstance& node);

// spec, mappings, tier, axis, key.
std::vector<std::string> MappingEntrySegments(const std::string& tier, const std::string& axis, const std::string& key);

// The component's own features block.
std::vector<std::string> AttachmentContainerSegments(const NodeInstance& node);

// The site of a connection entry in the component's own uses block of an Aggregate.
AttachmentSite ConnectionAttachmentSiteInAggregate(const NodeInstance& node, std::string socket, std::string alias);

// The site of the connection entry a Release writes.
AttachmentSite ConnectionAttachmentSiteInRelease(const ReleaseEdgeConfigurationInstance& instance);

// The connection entry of the site, and that entry's features block.
std::vector<std::string> ConnectionEntrySegments(const AttachmentSite& site);
std::vector<std::string> ConnectionAttachmentContainerSegments(const AttachmentSite& site);

}  // namespace vorlane::compiler::constraint
