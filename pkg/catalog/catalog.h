#pragma once

// The catalog's registry puller consults a retraction screen while it selects versions; the
// screen is implemented elsewhere (the local registry index), so only the interface lives here.
// The repository layout below a registry prefix is the catalog's too.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane::catalog {

// The repository path of an entity below the registry prefix; scope and name lower-cased.
// Plug-ins (and their modules) sit under their type, recipes under their provider without its
// version; every other kind under the kind alone, the scope ignored.
std::string OCILocation(std::string_view kind, std::string_view scope, std::string_view name);

// A version that selection passed over, with the marker's reason (may be empty).
struct VersionExclusion {
  std::string Version;
  std::string Reason;
  friend bool operator==(const VersionExclusion&, const VersionExclusion&) = default;
};

class RetractionScreen {
 public:
  virtual ~RetractionScreen();
  // An explicitly named version is resolved whatever its state; the screen may only tell.
  virtual void ReportPinned(std::string_view reference, std::string_view version) = 0;
  virtual void ReportSelection(std::string_view reference, std::string_view chosen,
                               const std::vector<VersionExclusion>& exclusions) = 0;
  // The versions kept, in their given order, and what was passed over.
  virtual std::pair<std::vector<std::string>, std::vector<VersionExclusion>> ScreenVersions(
      std::string_view reference, const std::vector<std::string>& versions) = 0;
};

}  // namespace vorlane::catalog
