#pragma once

// The catalog's registry puller consults a retraction screen while it selects versions; the
// screen is implemented elsewhere (the local registry index), so only the interface lives here.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane::catalog {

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
