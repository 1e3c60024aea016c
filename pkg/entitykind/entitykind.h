#pragma once

// The thirteen entity kinds, in the order of every listing of kinds, with three properties each.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::entitykind {

using Kind = std::string;

struct Row {
  entitykind::Kind Kind;
  bool ConventionsLinted = false;  // covered by the publishing lint's conventions
  bool ReferencePage = false;      // has an entity page in the language reference
  bool SharesDirectory = false;    // may share its directory with other entities
  friend bool operator==(const Row&, const Row&) = default;
};

// Builds the table; part of the start-up list.
void Init();

std::vector<Kind> Kinds();
// Exact match.
std::optional<Row> Lookup(std::string_view kind);
bool IsKind(std::string_view text);
// The kind in lower case.
std::string Segment(std::string_view kind);
// The first kind whose lower-case name equals segment (which must already be lower case).
std::optional<Kind> BySegment(std::string_view segment);
std::vector<std::string> Segments();
bool IsConventionsLinted(std::string_view kind);
bool SharesDirectory(std::string_view kind);
// The kinds that may share a directory, in table order.
std::vector<Kind> DirectorySharing();

// The kinds the registry client publishes, and so the kinds a signature can be asked of, in the
// order of its kind-to-media-type table: the entity kinds without Workload, Manifest and Release.
const std::vector<Kind>& SignableKinds();

}  // namespace vorlane::entitykind
